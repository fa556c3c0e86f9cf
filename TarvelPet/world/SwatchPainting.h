#pragma once

// What the sky, weather and material swatches draw alike: the rounded outline that clips them
// (the software renderer clips items to rectangles only, so each swatch clips its own painting),
// the white icon with its soft shadow, and the bar along the bottom. Main thread.

#include <QPainter>
#include <QString>

namespace SwatchPainting {

// Clips the painter to the swatch's outline: a rounded rectangle of `radius` (none at 0).
void clipToOutline(QPainter& painter, const QSizeF& size, double radius);

// The white icon `name`, `side` points square, centred on `centre`, over a shadow of black at
// opacity 0.25 blurred by 3 points, not offset. Pictures are made once per name, size and ratio.
void paintIcon(QPainter& painter, const QString& name, double side, const QPointF& centre);

// The bar: a capsule 3 points high, white at `opacity`, 8 points in from the sides, its bottom 8
// points above the bottom edge.
void paintBottomBar(QPainter& painter, const QSizeF& size, double opacity);

} // namespace SwatchPainting
