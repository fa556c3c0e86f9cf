#pragma once

// What the Studio's landing page decides, for the page to lay out: whether the unfinished pet
// creation card and the search field show, and the page's actions on the Studio: the three doors,
// the card's Continue and Discard, and the drop on the pet door. It reads the Studio and the Shelf
// of StudioPageEnvironment and keeps nothing of its own. A drop is taken in on the next turn of the
// event loop, never while the drag is being delivered. Main thread.

#include "ui/Note.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Shelf;
class Studio;

class StudioHomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The unfinished pet creation card shows: the creation has photos.
    Q_PROPERTY(bool showsCreation READ showsCreation NOTIFY creationChanged)
    // The header's search field shows: the user has pieces of their own.
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY piecesChanged)

public:
    explicit StudioHomeModel(QObject* parent = nullptr);

    bool showsCreation() const;
    bool showsSearch() const;

    // Door 1 and the card's Continue: the make-a-pet flow where it stands.
    Q_INVOKABLE void openPetFlow();
    // Door 2: the tool workbench with no tool and no placed instance.
    Q_INVOKABLE void openTools();
    // The pet discard dialog's Discard; when the creation cannot be cleared, the Studio's reason
    // is said as a problem note.
    Q_INVOKABLE void discardCreation(const QJSValue& say);
    // The drop on door 1: false for no item; else the first item is taken in on the next turn of
    // the event loop (a note when it is not a file) and true is answered at once.
    Q_INVOKABLE bool acceptDrop(const QList<QUrl>& urls, const QJSValue& say);

    static QString unreadableDropSentence();

signals:
    void creationChanged();
    void piecesChanged();

private:
    std::function<void(const Note&)> sayer(const QJSValue& say);

    Studio& m_studio;
    Shelf& m_shelf;
};
