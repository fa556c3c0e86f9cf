#pragma once

// The widget on the session bus: it owns the kind's name and serves `Reload` there, so the app
// (or a second start of the widget) can have the room painted afresh.

#include <QDBusConnection>
#include <QObject>

class RoomBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.mivato.tarvel.room")

public:
    enum class Claim { owned, takenByAnother, noBus };

    explicit RoomBus(QDBusConnection connection, QObject* parent = nullptr);

    // Serves `Reload` and takes the kind's name, unless another widget holds it.
    Claim claim();
    // Asks the widget that holds the name to reload; false if it could not be asked.
    bool reloadOther();

public slots:
    Q_SCRIPTABLE void Reload();

signals:
    void reloadAsked();

private:
    QDBusConnection m_connection;
};
