/*
 * Supplies the measures and colours of the room's menu and follows the desktop's light or dark
 * preference. The style hands fixed measures to the shared rounded menu style, while the palette
 * is built separately for the appearance asked for. DesktopScheme subscribes to the portal's
 * changes, then asks for the present value without blocking; both answers end in take(), which
 * sets the flag that dark() returns. It sends no signal, so a user asks dark() whenever colours
 * are needed.
 */
#include "RoomMenuStyle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFontDatabase>

namespace {

// A translucent colour laid over an opaque one.
QColor over(const QColor& top, const QColor& bottom)
{
    // Each channel is top × a + bottom × (1 − a), and the result is opaque. Black at alpha 23 over
    // white gives 255 × (1 − 23/255) = 232, a light grey.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The app's measures for menus (its design system's radius md and sm, body font, medium shadow).
MenuLook appLook()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Replaces the system font's own size but keeps its family, so the menu's text follows the
    // desktop's typeface and not its text size.
    font.setPixelSize(13);
    return MenuLook{.panelRadius = 8,
                    .rowRadius = 6,
                    .rowMargin = 4,
                    .hairline = 1,
                    .shadowBlur = 8,
                    .shadowDown = 3,
                    .shadowLightAlpha = 23,
                    .shadowDarkAlpha = 51,
                    .font = font};
}

} // namespace

RoomMenuStyle::RoomMenuStyle(bool compositing) : RoundedMenuStyle(compositing, appLook()) {}

QPalette RoomMenuStyle::menuPalette(bool dark)
{
    const QColor raised = dark ? QColor(0x1C, 0x1D, 0x1F) : QColor(0xFF, 0xFF, 0xFF);
    const QColor text = dark ? QColor(0xF7, 0xF8, 0xF8) : QColor(0x1C, 0x1D, 0x20);
    const QColor faint = dark ? QColor(0x62, 0x66, 0x6D) : QColor(0xA0, 0xA3, 0xAA);
    // Border and separator are flattened onto the raised surface here, so they come out the same
    // whatever lies beneath them when drawn.
    const QColor border = over(dark ? QColor(0xFF, 0xFF, 0xFF, 26) : QColor(0, 0, 0, 23), raised);
    const QColor separator = over(dark ? QColor(0xFF, 0xFF, 0xFF, 13) : QColor(0, 0, 0, 10), raised);
    const QColor accent(0x5A, 0x66, 0xCF);
    QPalette palette;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, raised);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Mid, border);
    palette.setColor(QPalette::Midlight, separator);
    palette.setColor(QPalette::Light, dark ? border : QColor(Qt::white));
    palette.setColor(QPalette::Dark, border);
    // Setting a role without a group, as above, sets it for all groups. The disabled colours must
    // therefore come last, or those calls would overwrite them.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, faint);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, border);
    return palette;
}

// ---- the desktop's colour scheme ----

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants.
QVariant unwrap(QVariant v)
{
    // A loop, since the depth differs: a value still wrapped once after the caller took off the
    // outer variant loses that layer too, and a bare number passes through unchanged.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

DesktopScheme::DesktopScheme(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the reply is on its way is not
    // missed.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << schemeKey;
    // Until the reply comes, for at most 2 seconds, dark() answers false. An error or a timeout
    // leaves the flag as it is.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            take(reply.value().variant());
        // The watcher is still emitting its signal here, so it may only be deleted later, from the
        // event loop.
        call->deleteLater();
    });
}

void DesktopScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The portal sends this signal for its other settings as well; only the colour scheme counts.
    if (group == appearanceGroup && key == schemeKey)
        take(value.variant());
}

// A value that cannot be read as a number becomes 0 in toUInt() and so counts as light.
void DesktopScheme::take(const QVariant& value)
{
    // 1: prefers dark; 0 (no preference) and 2 (prefers light) are light.
    m_dark = unwrap(value).toUInt() == 1;
}

#include "moc_RoomMenuStyle.cpp"
