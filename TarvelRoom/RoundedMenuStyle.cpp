/*
 * Draws rounded menus on top of the base style in one of two ways, fixed when the style is
 * constructed. With a compositor, polish makes the menu window translucent, pixelMetric widens the
 * frame by shadowMargin, and drawPrimitive paints shadow and panel inside that space. Without one,
 * the margin is 0 and an event filter masks the window to the panel's curve. Callers can ask
 * compositorRuns for the flag before they build the style. Layout and painting both rely on
 * shadowMargin, so the two must go on using the same value.
 */
#include "RoundedMenuStyle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace {

// The extra half pixel puts the middle of a one-pixel border on pixel centres, which keeps its
// straight sides sharp. With a margin of 11, a 100-pixel-wide rect gives a panel from 11.5 to
// 88.5.
QRectF panelRect(const QRect& rect, int margin)
{
    return QRectF(rect).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5);
}

// The shadow drawn as rings of falling alpha: painted once per menu, not per frame, so a loop of
// rounded rectangles costs nothing worth a blur.
void paintShadow(QPainter* painter, const QRectF& panel, const MenuLook& look, bool dark)
{
    const int alpha = dark ? look.shadowDarkAlpha : look.shadowLightAlpha;
    painter->setPen(Qt::NoPen);
    const int steps = int(look.shadowBlur);
    // Goes from the widest ring to the narrowest. Each is a filled shape, so the layers add up and
    // the shadow darkens towards the panel. With 8 steps and alpha 51 the outermost ring rounds to
    // alpha 0 and the innermost to 10.
    for (int i = steps; i >= 1; --i) {
        const double grow = i;
        const double share = 1.0 - double(i) / (steps + 1);
        painter->setBrush(QColor(0, 0, 0, int(alpha * share * share * 2 / steps + 0.5)));
        painter->drawRoundedRect(panel.translated(0, look.shadowDown).adjusted(-grow, -grow, grow, grow),
                                 look.panelRadius + grow, look.panelRadius + grow);
    }
}

} // namespace

RoundedMenuStyle::RoundedMenuStyle(bool compositing, MenuLook look) : m_compositing(compositing), m_look(std::move(look)) {}

int RoundedMenuStyle::shadowMargin() const
{
    // The shadow reaches furthest below the panel, by blur plus fall, 8 + 3 = 11 with the default
    // look; the same margin is kept on every side.
    return m_compositing ? int(m_look.shadowBlur + m_look.shadowDown) : 0;
}

void RoundedMenuStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        menu->setFont(m_look.font);
        // Translucency has to be asked for before the native window exists, so a menu that already
        // has one is left as it is.
        if (m_compositing && !menu->testAttribute(Qt::WA_WState_Created))
            menu->setAttribute(Qt::WA_TranslucentBackground);
        else if (!m_compositing)
            menu->installEventFilter(this);
    }
}

void RoundedMenuStyle::unpolish(QWidget* widget)
{
    // Takes back the filter and the mask, so a menu that moves to another style is not left with
    // this one's shape.
    if (qobject_cast<QMenu*>(widget) && !m_compositing) {
        widget->removeEventFilter(this);
        widget->clearMask();
    }
    QProxyStyle::unpolish(widget);
}

bool RoundedMenuStyle::eventFilter(QObject* watched, QEvent* event)
{
    // No compositor: the window itself takes the rounded shape.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(menu->rect()), m_look.panelRadius, m_look.panelRadius);
            // The mask is made of whole pixels, so this edge is not smoothed. It is worked out
            // anew on each resize, as an old mask would cut the menu at its former size.
            menu->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

int RoundedMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
        // Keeps the rows clear of both border and shadow: 1 + 11 = 12 pixels with the default
        // look, 1 without a compositor.
        return int(m_look.hairline) + shadowMargin();
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return m_look.rowMargin;
    case PM_SubMenuOverlap:
        return -shadowMargin();
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void RoundedMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (element == PE_FrameMenu)
        return; // the panel draws its own border
    if (element == PE_PanelMenu) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The menu's own palette decides between the two shadow strengths, so no separate dark
        // setting has to be kept in step.
        const bool dark = option->palette.color(QPalette::Window).lightness() < 128;
        if (m_compositing) {
            // Painting a transparent colour in the normal mode would change nothing; Source
            // replaces the pixels and really clears them. The normal mode must be back before the
            // shadow's rings are blended.
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->fillRect(option->rect, Qt::transparent);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        const QRectF panel = panelRect(option->rect, shadowMargin());
        if (m_compositing)
            paintShadow(painter, panel, m_look, dark);
        // Painted after the shadow, so the panel covers the part of the rings that lies beneath
        // it.
        painter->setBrush(option->palette.color(QPalette::Window));
        painter->setPen(QPen(option->palette.color(QPalette::Mid), m_look.hairline));
        painter->drawRoundedRect(panel, m_look.panelRadius, m_look.panelRadius);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void RoundedMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element == CE_MenuEmptyArea)
        return; // the panel is already painted; the base style would square it off
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // The option is const and belongs to the caller, so the palette is changed on a copy.
            QStyleOptionMenuItem row(*item);
            // Separators and disabled rows get no highlight, even when the menu marks them as
            // selected.
            const bool lit = (row.state & State_Selected) && (row.state & State_Enabled)
                             && row.menuItemType != QStyleOptionMenuItem::Separator;
            if (lit) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(row.palette.color(QPalette::Highlight));
                painter->drawRoundedRect(QRectF(row.rect).adjusted(0.5, 0.5, -0.5, -0.5), m_look.rowRadius, m_look.rowRadius);
                painter->restore();
                // The base style still sees a selected row; a clear Highlight keeps its square
                // fill from covering the rounded one.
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

bool RoundedMenuStyle::compositorRuns()
{
    // Null without an application object or on a platform other than X11, and the answer is then
    // false.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // The selection's name ends in the screen number, so this asks about screen 0.
    const QByteArray name = "_NET_WM_CM_S0";
    // The 1 means "only if it exists": the server makes no new atom and answers NONE when nobody
    // has used the name, which also means no compositor. Each reply is waited for, so this costs
    // up to two round trips.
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
    // xcb hands its replies over as malloc'ed memory, so each one received is released with
    // free().
    free(atom);
    return owned;
}

#include "moc_RoundedMenuStyle.cpp"
