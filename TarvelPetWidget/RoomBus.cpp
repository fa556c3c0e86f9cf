/*
 * Holds the widget's name on the session bus and carries repaint requests: claim() takes the name,
 * reloadOther() calls whoever holds it, and the holder's Reload slot passes the request on as a
 * signal.
 */
#include "RoomBus.h"

#include <RoomWidgetKind.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <string_view>

static_assert(std::string_view(room::widgetInterface) == "com.mivato.tarvel.room",
              "the interface named in Q_CLASSINFO above is the shared one");

RoomBus::RoomBus(QDBusConnection connection, QObject* parent) : QObject(parent), m_connection(std::move(connection)) {}

RoomBus::Claim RoomBus::claim()
{
    if (!m_connection.isConnected())
        return Claim::noBus;
    // The object is registered before the name, so a caller that finds the name also finds Reload
    // behind it; if the name is refused, the object is withdrawn again.
    m_connection.registerObject(QString::fromLatin1(room::widgetObjectPath), this, QDBusConnection::ExportScriptableSlots);
    if (m_connection.registerService(QString::fromLatin1(room::widgetKind)))
        return Claim::owned;
    m_connection.unregisterObject(QString::fromLatin1(room::widgetObjectPath));
    return Claim::takenByAnother;
}

bool RoomBus::reloadOther()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(room::widgetKind),
                                                             QString::fromLatin1(room::widgetObjectPath),
                                                             QString::fromLatin1(room::widgetInterface),
                                                             QString::fromLatin1(room::widgetReload));
    // Blocks for up to 5 seconds; an error reply or a timeout gives false.
    return m_connection.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

void RoomBus::Reload()
{
    emit reloadAsked();
}
