/*
 * Turns Qt's mouse and hover events into calls on m_input, and answers Qt's hit test from the same
 * scene that m_input reads. Control runs both ways: events go in through press, drag, release,
 * cancel and hover, while m_input calls back for the target under a point, the geometry and the
 * cursor to show. The scene and geometry providers are asked at each use, so they may be set after
 * construction. The rest paints the open-hand cursor from an outline icon.
 */
#include "StageInputItem.h"

#include "ui/TarvelIcon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cmath>
#include <vector>

namespace {

// Asks the application's state because a hit test receives only a point, with no event to read the
// button or modifiers from.
bool applicationContextPress()
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    return (buttons & Qt::RightButton)
           || ((buttons & Qt::LeftButton) && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier));
}

} // namespace

StageInputItem::StageInputItem(QQuickItem* parent) : StageInputItem(StageInput::Environment::app(), parent) {}

StageInputItem::StageInputItem(StageInput::Environment services, QQuickItem* parent)
    : QQuickItem(parent), m_input(std::move(services))
{
    setUp();
}

void StageInputItem::setUp()
{
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    // These two replace whatever the given environment held. They capture this, which is sound
    // because m_input is a member and goes with the item.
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
    // Without a scene there is no target, so contains() claims nothing unless a press is in
    // progress.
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
    // A plain hover has no button down, so by default it passes through to the control as well.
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
    // A left press with Control still goes to press(), which is told of the modifier; only the
    // right button goes straight to contextClick().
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
    // Moves with only the right button held are no drag.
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
    // When the grab is lost, the release may never arrive, so the press has to end here or
    // contains() would go on claiming every point.
    m_input.cancel();
}

void StageInputItem::hoverEnterEvent(QHoverEvent* event)
{
    // The hover is passed on first, so onHoverEnter runs after m_input has seen the new position.
    m_input.hover(event->position());
    if (onHoverEnter)
        onHoverEnter();
}

void StageInputItem::hoverMoveEvent(QHoverEvent* event)
{
    m_input.hover(event->position());
}

QPixmap StageInputItem::openHandPixmap(qreal devicePixelRatio)
{
    constexpr double side = 28, icon = 17, offset = 1.3;
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Sized in device pixels: at ratio 1.5 the 28 points become 42 pixels.
    QPixmap pixmap(qRound(side * ratio), qRound(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled; this clear picture is also the result
    // when the icon is missing.
    pixmap.fill(Qt::transparent);
    // The "hand" icon is an outline. Its silhouette is the strokes with everything they enclose
    // (what the clear border cannot reach); the white fill is that enclosed part, fading where the
    // strokes' inner edges are soft, so the lines between the fingers stay dark.
    const std::optional<QPixmap> shape = TarvelIcon::templateImage(QStringLiteral("hand"), icon, ratio);
    if (!shape)
        return pixmap;
    const QImage strokes = shape->toImage().convertToFormat(QImage::Format_ARGB32);
    const int w = strokes.width(), h = strokes.height();
    std::vector<char> outside(size_t(w) * size_t(h), 0);
    const auto isOutside = [&](int x, int y) {
        // Points off the image count as outside, which also keeps the array index in range.
        return x < 0 || y < 0 || x >= w || y >= h || outside[size_t(y) * w + x];
    };
    std::vector<QPoint> todo;
    const auto visit = [&](int x, int y) {
        // Alpha 64 and above stops the flood; fainter edge pixels let it through.
        if (isOutside(x, y) || qAlpha(strokes.pixel(x, y)) >= 64)
            return;
        // Marked before it is queued, so no pixel enters the list twice and the loop ends.
        outside[size_t(y) * w + x] = 1;
        todo.push_back({x, y});
    };
    for (int x = 0; x < w; ++x)
        visit(x, 0), visit(x, h - 1);
    for (int y = 0; y < h; ++y)
        visit(0, y), visit(w - 1, y);
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        // Four neighbours only: with diagonal steps the flood could slip between stroke pixels
        // that touch at their corners.
        visit(p.x() + 1, p.y()), visit(p.x() - 1, p.y()), visit(p.x(), p.y() + 1), visit(p.x(), p.y() - 1);
    }
    QImage silhouette(w, h, QImage::Format_ARGB32), fill(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int stroke = qAlpha(strokes.pixel(x, y));
            const bool rim = isOutside(x, y);
            // A pixel beside the outside gets no white, which keeps the hand's outer edge dark.
            const bool inside = !rim && !isOutside(x + 1, y) && !isOutside(x - 1, y) && !isOutside(x, y + 1)
                                && !isOutside(x, y - 1);
            silhouette.setPixel(x, y, qRgba(0, 0, 0, rim ? stroke : 255));
            // White is the stroke's complement: an inside pixel of stroke alpha 200 gets white at
            // 55, a fully opaque one gets none.
            fill.setPixel(x, y, qRgba(255, 255, 255, inside ? 255 - stroke : 0));
        }
    silhouette.setDevicePixelRatio(ratio);
    fill.setDevicePixelRatio(ratio);

    QPainter painter(&pixmap);
    // Centred, on whole device pixels so the strokes stay sharp.
    const qreal inset = std::floor((side - icon) / 2 * ratio) / ratio;
    const QPointF origin(inset, inset);
    // A dark outline (the silhouette drawn around its place), the dark hand, then its white fill.
    const QImage outline = TarvelIcon::tinted(silhouette, QColor(0, 0, 0, qRound(0.8 * 255)));
    const QPointF offsets[] = {{-offset, -offset}, {-offset, 0}, {-offset, offset}, {0, -offset},
                               {0, offset},        {offset, -offset}, {offset, 0},   {offset, offset}};
    // Eight shifted copies overlap into a border around the hand, so they must be painted before
    // the hand itself.
    for (const QPointF& d : offsets)
        painter.drawImage(origin + d, outline);
    painter.drawImage(origin, silhouette);
    painter.drawImage(origin, fill);
    return pixmap;
}

const QCursor& StageInputItem::openHandCursor()
{
    // The ratio is read at the first call and kept from then on; that call needs the application
    // object to exist. The hot spot 14, 14 is half of the 28-point side.
    static const QCursor cursor = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return QCursor(openHandPixmap(screen ? screen->devicePixelRatio() : 1), 14, 14);
    }();
    return cursor;
}

#include "moc_StageInputItem.cpp"
