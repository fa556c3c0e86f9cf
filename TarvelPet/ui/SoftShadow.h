#pragma once

// The one way the app paints a soft drop shadow under a shape with a QPainter (the software scene
// graph draws no shader effects): rings of fading black `radius` wide around the shape, the shape
// itself filled at `opacity`, all moved down by `dy`. Whatever is drawn on top must cover the shape.

class QPainter;
class QPainterPath;

void paintSoftShadow(QPainter* painter, const QPainterPath& shape, double opacity, double radius, double dy);
