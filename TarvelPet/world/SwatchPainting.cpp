/*
 * Supplies the painting steps the swatches share, each working on the caller's painter in the
 * swatch's own coordinates. The clip has to be set before anything is drawn, as it affects later
 * painting only. An icon is built pixel by pixel with its shadow once, kept in a static table, and
 * after that only drawn from there.
 */
#include "world/SwatchPainting.h"

#include "ui/TarvelIcon.h"

#include <QHash>
#include <QPainterPath>
#include <cmath>

namespace SwatchPainting {

void clipToOutline(QPainter& painter, const QSizeF& size, double radius)
{
    if (radius <= 0)
        return;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    // Intersecting keeps a clip the painter already has; replacing it could let the swatch paint
    // outside that area.
    painter.setClipPath(outline, Qt::IntersectClip);
}

namespace {

// The white icon on its shadow, as one picture with a margin of the blur around the icon.
QImage iconWithShadow(const QString& name, double side, double ratio)
{
    constexpr double blur = 3;
    const QImage shape = TarvelIcon::render(name, side, Qt::black, ratio);
    const QImage white = TarvelIcon::render(name, side, Qt::white, ratio);
    if (shape.isNull() || white.isNull())
        return {};
    // The margin counts in pixels and rounds up, so the blur is not cut off: ratio 2 gives 6,
    // ratio 1.25 gives 4.
    const int margin = int(std::ceil(blur * ratio));
    QImage picture(shape.width() + 2 * margin, shape.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    // A soft shadow: the black shape stamped over a disc of offsets, weighted towards the middle,
    // adding up to opacity 0.25 where the shape is solid.
    struct Stamp {
        QPoint at;
        double weight;
    };
    std::vector<Stamp> stamps;
    double total = 0;
    for (int dy = -margin; dy <= margin; ++dy)
        for (int dx = -margin; dx <= margin; ++dx) {
            const double d = std::hypot(dx, dy);
            if (d > margin)
                continue;
            // Dividing by margin + 1 keeps the rim's weight above zero: with a margin of 3 it
            // falls from 1 in the middle to 0.25 at distance 3.
            const double w = 1 - d / (margin + 1);
            stamps.push_back({QPoint(dx, dy), w});
            total += w;
        }
    for (const Stamp& s : stamps) {
        p.setOpacity(0.25 * s.weight / total * 2.2);
        p.drawImage(QPoint(margin, margin) + s.at, shape);
    }
    p.setOpacity(1);
    p.drawImage(QPoint(margin, margin), white);
    p.end();
    // Set only after painting, so that the offsets above count in pixels.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace

void paintIcon(QPainter& painter, const QString& name, double side, const QPointF& centre)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QImage> made;
    const QString key = name + u'@' + QString::number(side) + u'x' + QString::number(ratio);
    auto it = made.find(key);
    // A failed rendering is stored too, as a null picture, so it is not tried again on every
    // repaint.
    if (it == made.end())
        it = made.insert(key, iconWithShadow(name, side, ratio));
    if (it->isNull())
        return;
    const QSizeF drawn = it->deviceIndependentSize();
    painter.drawImage(QPointF(centre.x() - drawn.width() / 2, centre.y() - drawn.height() / 2), *it);
}

void paintBottomBar(QPainter& painter, const QSizeF& size, double opacity)
{
    constexpr double inset = 8, height = 3;
    // On a swatch of 100 × 60 the bar starts at (8, 49) and is 84 wide; a swatch 16 or less wide
    // gets none.
    const QRectF bar(inset, size.height() - inset - height, size.width() - 2 * inset, height);
    if (bar.width() <= 0)
        return;
    QPainterPath capsule;
    capsule.addRoundedRect(bar, height / 2, height / 2);
    painter.fillPath(capsule, QColor::fromRgbF(1, 1, 1, float(opacity)));
}

} // namespace SwatchPainting
