#pragma once

// Tells that a moment was written into a pet's history ("Got a new ID card", "Learned …", a new
// look), so that a story on screen shows it at once. Sent by PetFiles once the history file is
// written; pet stories listen. Main thread.

#include <QObject>
#include <QString>

class PetHistoryNews : public QObject {
    Q_OBJECT
public:
    static PetHistoryNews& shared()
    {
        static PetHistoryNews* news = new PetHistoryNews;
        return *news;
    }

signals:
    // The history of the pet whose template id is `pet` has a new moment.
    void recorded(const QString& pet);
};
