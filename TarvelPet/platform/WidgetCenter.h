#pragma once

// The app's side of the desktop widget: asks a running widget of a kind to paint its room afresh
// by calling its `Reload` on the session bus (TarvelRoom's RoomWidgetKind.h names the kind,
// object and interface, shared with the widget program). A widget that is not running is not started, and
// without a session bus nothing happens. Main thread.

#include <QDBusConnection>
#include <QString>

class WidgetCenter {
public:
    static WidgetCenter& shared(); // on the session bus

    explicit WidgetCenter(QDBusConnection bus);

    // Calls `Reload` on the owner of the bus name `kind`, only when the name has one; the call
    // is sent and not waited for.
    void reloadTimelines(const QString& kind);

private:
    QDBusConnection m_bus;
};
