/*
 * Mirrors two desktop settings from the settings portal into the reduceMotion and prefersDark
 * flags. Construction with readDesktop subscribes to the portal's change signal and sends two
 * asynchronous reads; the answers and the later signals both end in takePortalSetting, which
 * checks group, key and type before it calls a setter. A setter emits its signal only on a real
 * change, so a read that repeats a known value is silent.
 */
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
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants.
QVariant unwrap(QVariant v)
{
    // The exact type is compared as well, so the loop stops at the first value that is not a
    // QDBusVariant; a plain value passes through untouched.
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
    // Made on the first call and owned by qApp, so the application object must exist by then, and
    // the reference holds only as long as it does.
    static auto* display = new AccessibilityDisplay(true, qApp);
    return *display;
}

void AccessibilityDisplay::setReduceMotion(bool on)
{
    if (m_reduceMotion == on)
        return;
    // Stored before the signal, so a slot that reads the property gets the new value.
    m_reduceMotion = on;
    emit displayOptionsChanged();
}

void AccessibilityDisplay::setPrefersDark(bool dark)
{
    if (m_prefersDark == dark)
        return;
    m_prefersDark = dark;
    emit colorSchemeChanged();
}

void AccessibilityDisplay::takePortalSetting(const QString& group, const QString& key, const QVariant& value)
{
    const QVariant v = unwrap(value);
    if (group == interfaceGroup && key == animationsKey) {
        // The switch has the opposite sense: enable-animations false gives reduceMotion true. A
        // value that is not a bool leaves the flag alone.
        if (v.userType() == QMetaType::Bool)
            setReduceMotion(!v.toBool());
    } else if (group == appearanceGroup && key == colorSchemeKey) {
        // 0: no preference, 1: prefer dark, 2: prefer light (an unsigned 32-bit number).
        switch (v.userType()) {
        case QMetaType::UInt:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::LongLong:
        case QMetaType::UShort:
        case QMetaType::Short:
        case QMetaType::UChar:
            // Only 1 means dark: 0 and 2 both set prefersDark to false.
            setPrefersDark(v.toLongLong() == 1);
            break;
        default:
            break;
        }
    }
}

void AccessibilityDisplay::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the reads are sent, so a change made while they are under way is not
    // missed. The slot is found by its signature string, which has to match portalSettingChanged.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    readSetting(interfaceGroup, animationsKey);
    readSetting(appearanceGroup, colorSchemeKey);
}

void AccessibilityDisplay::readSetting(const QString& group, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    // Waits at most 2000 ms without blocking. The watcher is a child of this object, so no answer
    // arrives after its destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        // A portal that is absent, too slow or without this setting leaves the current value in
        // place.
        if (reply.isError())
            return;
        takePortalSetting(group, key, QVariant::fromValue(reply.value()));
    });
}

void AccessibilityDisplay::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    takePortalSetting(group, key, value.variant());
}

#include "moc_AccessibilityDisplay.cpp"
