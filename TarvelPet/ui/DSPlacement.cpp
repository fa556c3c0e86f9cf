/*
 * Works out where a pop-up goes and the rectangles needed for that. The namespace functions hold
 * the arithmetic and the screen-coordinate lookups; the method QML calls gathers its inputs in
 * scene coordinates and runs the same arithmetic. A caller must keep to one space per call, since
 * the arithmetic cannot tell them apart.
 */
#include "ui/DSPlacement.h"

#include "ui/DS.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <algorithm>

QPointF placement::under(const QRectF& anchor, const QSizeF& size, const QRectF& bounds, double gapBelow)
{
    // The size test must come first: std::clamp is undefined when its upper limit falls below its
    // lower one.
    const auto inside = [](double at, double length, double low, double high) {
        // Larger than the room: start at its beginning.
        return length >= high - low ? low : std::clamp(at, low, high - length);
    };
    double x = anchor.left();
    if (x + size.width() > bounds.right())
        x = anchor.right() - size.width();
    double y = anchor.bottom() + gapBelow;
    if (y + size.height() > bounds.bottom()) {
        // With bounds 0 to 300, a button from 250 to 280 and a pop-up 200 high, 284 + 200 passes
        // 300, so it opens at 250 - 4 - 200 = 46. At 280 high, above would be -34, so y stays 284
        // and is then pulled up to 20, over the button.
        const double above = anchor.top() - gapBelow - size.height();
        if (above >= bounds.top())
            y = above;
    }
    return {inside(x, size.width(), bounds.left(), bounds.right()),
            inside(y, size.height(), bounds.top(), bounds.bottom())};
}

QRectF placement::globalRect(const QQuickItem* item)
{
    if (!item || !item->window())
        return {};
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return scene.translated(item->window()->mapToGlobal(QPoint(0, 0)));
}

QRectF placement::globalBounds(const QQuickItem* item)
{
    if (!item || !item->window())
        return {};
    const QQuickWindow* window = item->window();
    QRectF bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (const QScreen* screen = window->screen())
        bounds = bounds.intersected(screen->availableGeometry());
    return bounds;
}

QPointF DSPlacement::under(QQuickItem* anchor, double width, double height) const
{
    if (!anchor || !anchor->window())
        return {};
    const QRectF rect = anchor->mapRectToScene(QRectF(0, 0, anchor->width(), anchor->height()));
    const QQuickItem* content = anchor->window()->contentItem();
    const QRectF bounds(0, 0, content->width(), content->height());
    // Clear of the window's edges by the menus' own margin.
    const double margin = ds::space::sm;
    return placement::under(rect, QSizeF(width, height), bounds.adjusted(margin, margin, -margin, -margin));
}

#include "moc_DSPlacement.cpp"
