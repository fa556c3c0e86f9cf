/*
 * Builds a blurred-looking shadow from overlapping translucent strokes along the outline, widest
 * first, and then fills the shape.
 */
#include "ui/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

void paintSoftShadow(QPainter* p, const QPainterPath& shape, double opacity, double radius, double dy)
{
    if (radius <= 0 || opacity <= 0)
        return;
    p->save();
    p->translate(0, dy);
    p->setBrush(Qt::NoBrush);
    const int rings = int(std::ceil(radius));
    for (int i = rings; i >= 1; --i) {
        // A pen of width 2i reaches i outwards. With radius 4 and opacity 0.4, alpha grows from 2
        // at the widest ring (share 0.2) to 32 at the narrowest (share 0.8), and overlaps darken
        // the edge further.
        const double share = 1.0 - double(i) / (rings + 1);
        p->setPen(QPen(QColor(0, 0, 0, int(255 * opacity * share * share / rings * 2)), 2.0 * i, Qt::SolidLine,
                       Qt::RoundCap, Qt::RoundJoin));
        p->drawPath(shape);
    }
    p->fillPath(shape, QColor(0, 0, 0, int(255 * opacity)));
    p->restore();
}
