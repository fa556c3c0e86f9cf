#include "RoomMenuStyle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The app's measures for menus.
constexpr double panelRadius = 8;
constexpr double rowRadius = 6;
constexpr int rowMargin = 4;
constexpr int bodyPixels = 13;
constexpr double hairline = 1;
// The medium shadow: blur 8, 3 down, at 23 (light) or 51 (dark) of 255.
constexpr double shadowBlur = 8;
constexpr double shadowDown = 3;
constexpr int shadowLight = 23;
constexpr int shadowDark = 51;

QRectF panelRect(const QRect& rect, int margin)
{
    return QRectF(rect).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5);
}

// A translucent colour laid over an opaque one.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

void paintShadow(QPainter* painter, const QRectF& panel, bool dark)
{
    const int alpha = dark ? shadowDark : shadowLight;
    painter->setPen(Qt::NoPen);
    const int steps = int(shadowBlur);
    for (int i = steps; i >= 1; --i) {
        const double grow = i;
        const double share = 1.0 - double(i) / (steps + 1);
        painter->setBrush(QColor(0, 0, 0, int(alpha * share * share * 2 / steps + 0.5)));
        painter->drawRoundedRect(panel.translated(0, shadowDown).adjusted(-grow, -grow, grow, grow), panelRadius + grow,
                                 panelRadius + grow);
    }
}

} // namespace

RoomMenuStyle::RoomMenuStyle(bool compositing) : m_compositing(compositing) {}

QPalette RoomMenuStyle::menuPalette(bool dark)
{
    const QColor raised = dark ? QColor(0x1C, 0x1D, 0x1F) : QColor(0xFF, 0xFF, 0xFF);
    const QColor text = dark ? QColor(0xF7, 0xF8, 0xF8) : QColor(0x1C, 0x1D, 0x20);
    const QColor faint = dark ? QColor(0x62, 0x66, 0x6D) : QColor(0xA0, 0xA3, 0xAA);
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
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, faint);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, border);
    return palette;
}

int RoomMenuStyle::shadowMargin() const
{
    return m_compositing ? int(shadowBlur + shadowDown) : 0;
}

void RoomMenuStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(bodyPixels);
        menu->setFont(font);
        if (m_compositing && !menu->testAttribute(Qt::WA_WState_Created))
            menu->setAttribute(Qt::WA_TranslucentBackground);
        else if (!m_compositing)
            menu->installEventFilter(this);
    }
}

void RoomMenuStyle::unpolish(QWidget* widget)
{
    if (qobject_cast<QMenu*>(widget) && !m_compositing) {
        widget->removeEventFilter(this);
        widget->clearMask();
    }
    QProxyStyle::unpolish(widget);
}

bool RoomMenuStyle::eventFilter(QObject* watched, QEvent* event)
{
    // No compositor: the window itself takes the rounded shape.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(menu->rect()), panelRadius, panelRadius);
            menu->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

int RoomMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
        return int(hairline) + shadowMargin();
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return rowMargin;
    case PM_SubMenuOverlap:
        return -shadowMargin();
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void RoomMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (element == PE_FrameMenu)
        return; // the panel draws its own border
    if (element == PE_PanelMenu) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool dark = option->palette.color(QPalette::Window).lightness() < 128;
        if (m_compositing) {
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->fillRect(option->rect, Qt::transparent);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        const QRectF panel = panelRect(option->rect, shadowMargin());
        if (m_compositing)
            paintShadow(painter, panel, dark);
        painter->setBrush(option->palette.color(QPalette::Window));
        painter->setPen(QPen(option->palette.color(QPalette::Mid), hairline));
        painter->drawRoundedRect(panel, panelRadius, panelRadius);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void RoomMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element == CE_MenuEmptyArea)
        return; // the panel is already painted; the base style would square it off
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            QStyleOptionMenuItem row(*item);
            const bool lit = (row.state & State_Selected) && (row.state & State_Enabled)
                             && row.menuItemType != QStyleOptionMenuItem::Separator;
            if (lit) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(row.palette.color(QPalette::Highlight));
                painter->drawRoundedRect(QRectF(row.rect).adjusted(0.5, 0.5, -0.5, -0.5), rowRadius, rowRadius);
                painter->restore();
                row.palette.setColor(QPalette::Highlight, Qt::transparent);
            }
            // No square background under the row: the panel shows through.
            row.palette.setBrush(QPalette::Window, Qt::transparent);
            row.palette.setBrush(QPalette::Button, Qt::transparent);
            QProxyStyle::drawControl(element, &row, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

bool RoomMenuStyle::compositorRuns()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        if (xcb_get_selection_owner_reply_t* owner =
                xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr)) {
            owned = owner->owner != XCB_WINDOW_NONE;
            free(owner);
        }
    }
    free(atom);
    return owned;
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
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << schemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            take(reply.value().variant());
        call->deleteLater();
    });
}

void DesktopScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == appearanceGroup && key == schemeKey)
        take(value.variant());
}

void DesktopScheme::take(const QVariant& value)
{
    // 1: prefers dark; 0 (no preference) and 2 (prefers light) are light.
    m_dark = unwrap(value).toUInt() == 1;
}

#include "moc_RoomMenuStyle.cpp"
