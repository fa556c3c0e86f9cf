#include "StageInputItem.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTransform>

namespace {

// An open hand, palm toward the viewer, in a 17 × 17 box: four fingers and a thumb on a palm.
QPainterPath handShape()
{
    QPainterPath hand;
    hand.setFillRule(Qt::WindingFill);
    hand.addRoundedRect(QRectF(3.2, 7.5, 11.3, 9.0), 3.6, 3.6);
    const struct {
        double x, top;
    } fingers[] = {{3.2, 2.6}, {6.1, 0.8}, {9.0, 1.5}, {11.9, 3.8}};
    for (const auto& f : fingers)
        hand.addRoundedRect(QRectF(f.x, f.top, 2.6, 11.0 - f.top), 1.3, 1.3);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-1.3, -6.2, 2.6, 7.0), 1.3, 1.3);
    hand.addPath(QTransform().translate(4.4, 12.6).rotate(-48).map(thumb));
    return hand.simplified();
}

bool applicationContextPress()
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    return (buttons & Qt::RightButton)
           || ((buttons & Qt::LeftButton) && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier));
}

} // namespace

StageInputItem::StageInputItem(QQuickItem* parent) : StageInputItem(StageInput::Services::app(), parent) {}

StageInputItem::StageInputItem(StageInput::Services services, QQuickItem* parent)
    : QQuickItem(parent), m_input(std::move(services))
{
    setUp();
}

void StageInputItem::setUp()
{
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    m_input.services().targetAt = [this](const QPointF& p) { return targetAt(p); };
    m_input.services().geometry = [this] { return m_geometry ? m_geometry() : StageGeometry{}; };
    m_input.onCursor = [this](StageCursor cursor) { show(cursor); };
}

void StageInputItem::setGeometry(std::function<StageGeometry()> geometry)
{
    m_geometry = std::move(geometry);
}

std::optional<StageTarget> StageInputItem::targetAt(const QPointF& point) const
{
    if (!m_scene)
        return std::nullopt;
    return stageTarget(m_scene(), point);
}

bool StageInputItem::contains(const QPointF& point) const
{
    // While a press lasts the item keeps the pointer, so that the hand stays closed wherever the
    // carry goes.
    if (m_input.pressed())
        return true;
    const auto target = targetAt(point);
    if (!target)
        return false;
    switch (target->kind) {
    case StageTarget::Kind::object:
        return true;
    case StageTarget::Kind::screen:
        // A tool's control takes its own clicks; only its context menu is ours.
        return m_contextPress ? m_contextPress() : applicationContextPress();
    case StageTarget::Kind::bubble:
        return false;
    }
    return false;
}

void StageInputItem::updateStageCursor(const std::optional<StageTarget>& target, bool closed)
{
    m_input.updateStageCursor(target, closed);
}

void StageInputItem::show(StageCursor cursor)
{
    switch (cursor) {
    case StageCursor::arrow:
        setCursor(Qt::ArrowCursor);
        break;
    case StageCursor::openHand:
        setCursor(openHandCursor());
        break;
    case StageCursor::closedHand:
        setCursor(Qt::ClosedHandCursor);
        break;
    }
}

void StageInputItem::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (event->button() == Qt::RightButton)
        m_input.contextClick(at, event->globalPosition());
    else if (event->button() == Qt::LeftButton)
        m_input.press(at, event->modifiers() & Qt::ControlModifier, event->globalPosition());
    else {
        event->ignore();
        return;
    }
    event->accept();
}

void StageInputItem::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        m_input.drag(event->position());
}

void StageInputItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_input.release(event->position());
}

void StageInputItem::mouseUngrabEvent()
{
    m_input.cancel();
}

void StageInputItem::hoverEnterEvent(QHoverEvent* event)
{
    m_input.hover(event->position());
}

void StageInputItem::hoverMoveEvent(QHoverEvent* event)
{
    m_input.hover(event->position());
}

QPixmap StageInputItem::openHandPixmap(qreal devicePixelRatio)
{
    constexpr double side = 28, icon = 17, offset = 1.3;
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    QPixmap pixmap(qRound(side * ratio), qRound(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath hand = handShape().translated((side - icon) / 2, (side - icon) / 2);
    // A dark outline (the shape drawn around its place), then the white hand on top.
    const QColor outline(0, 0, 0, qRound(0.8 * 255));
    const QPointF offsets[] = {{-offset, -offset}, {-offset, 0}, {-offset, offset}, {0, -offset},
                               {0, offset},        {offset, -offset}, {offset, 0},   {offset, offset}};
    for (const QPointF& d : offsets)
        painter.fillPath(hand.translated(d), outline);
    painter.fillPath(hand, Qt::white);
    return pixmap;
}

const QCursor& StageInputItem::openHandCursor()
{
    static const QCursor cursor = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return QCursor(openHandPixmap(screen ? screen->devicePixelRatio() : 1), 14, 14);
    }();
    return cursor;
}
