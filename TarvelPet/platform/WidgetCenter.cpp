/*
 * Sends a reload call over D-Bus to the widget that owns a given bus name, without waiting for a
 * reply.
 */
#include "platform/WidgetCenter.h"

#include <RoomWidgetKind.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>

WidgetCenter& WidgetCenter::shared()
{
    static WidgetCenter center(QDBusConnection::sessionBus());
    return center;
}

WidgetCenter::WidgetCenter(QDBusConnection bus) : m_bus(std::move(bus)) {}

void WidgetCenter::reloadTimelines(const QString& kind)
{
    if (!m_bus.isConnected())
        return;
    QDBusConnectionInterface* names = m_bus.interface();
    // A failed query yields false, so it is treated like a widget that is not running.
    if (!names || !names->isServiceRegistered(kind).value())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kind, QString::fromLatin1(room::widgetObjectPath),
                                                       QString::fromLatin1(room::widgetInterface),
                                                       QString::fromLatin1(room::widgetReload));
    // The widget may quit after the check above; this keeps the call from starting it again.
    call.setAutoStartService(false);
    m_bus.send(call);
}
