/*
 * Draws two items from the values their setters store. A setter keeps the value, emits its signal
 * and calls update(), which only schedules paint(). Painting works out its geometry from the
 * item's current size each time, so no layout is stored.
 */
#include "StudioPaintedItems.h"

#include <QPainter>
#include <QPen>

StudioPictureItem::StudioPictureItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void StudioPictureItem::setImage(const QImage& image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void StudioPictureItem::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 400x200 picture in a 100x100 item becomes 100x50, drawn 25 down; smaller pictures are
    // enlarged.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

StudioDashedOutline::StudioDashedOutline(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// Shared by the four numeric setters; `field` is the member itself. An equal value neither signals
// nor repaints.
void StudioDashedOutline::change(double& field, double value)
{
    if (field == value)
        return;
    field = value;
    emit shapeChanged();
    update();
}

void StudioDashedOutline::setRadius(double radius)
{
    change(m_radius, radius);
}

void StudioDashedOutline::setLineWidth(double width)
{
    change(m_lineWidth, width);
}

void StudioDashedOutline::setDash(double dash)
{
    change(m_dash, dash);
}

void StudioDashedOutline::setGap(double gap)
{
    change(m_gap, gap);
}

void StudioDashedOutline::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit shapeChanged();
    update();
}

void StudioDashedOutline::paint(QPainter* painter)
{
    // Keeps the divisions below from a zero width, and the inset rectangle from being empty.
    if (m_lineWidth <= 0 || width() <= m_lineWidth || height() <= m_lineWidth)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_lineWidth);
    // Qt counts dashes in pen widths.
    pen.setDashPattern({m_dash / m_lineWidth, m_gap / m_lineWidth});
    // The default square cap would lengthen each dash by a line width, narrowing a gap of 5 to 3
    // at width 2.
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Inside the edge: the stroke's middle runs half its width in.
    const double inset = m_lineWidth / 2;
    const QRectF path = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    // The stroke's middle needs a smaller radius than the outer edge: 8 becomes 7 at width 2, and
    // 0 stays 0.
    const double corner = std::max(0.0, m_radius - inset);
    painter->drawRoundedRect(path, corner, corner);
}
