#include "platform/AccessibilityDisplay.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants.
QVariant unwrap(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

AccessibilityDisplay::AccessibilityDisplay(bool readDesktop, QObject* parent) : QObject(parent)
{
    if (readDesktop)
        readPortal();
}

AccessibilityDisplay& AccessibilityDisplay::shared()
{
    static auto* display = new AccessibilityDisplay(true, qApp);
    return *display;
}

void AccessibilityDisplay::setReduceMotion(bool on)
{
    if (m_reduceMotion == on)
        return;
    m_reduceMotion = on;
    emit displayOptionsChanged();
}

void AccessibilityDisplay::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << interfaceGroup << animationsKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError())
            return;
        const QVariant value = unwrap(QVariant::fromValue(reply.value()));
        if (value.userType() == QMetaType::Bool)
            setReduceMotion(!value.toBool());
    });
}

void AccessibilityDisplay::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != interfaceGroup || key != animationsKey)
        return;
    const QVariant v = unwrap(value.variant());
    if (v.userType() == QMetaType::Bool)
        setReduceMotion(!v.toBool());
}
