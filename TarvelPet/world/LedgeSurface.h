#pragma once

#include "world/LedgeMaterial.h"
#include "world/LedgePhoto.h"

#include <QGradientStops>
#include <QPainterPath>

class QPainter;

// Paints the ledge's top face in its material: the glass look, or the base gradient with the
// photo laid over the face in perspective (and a shade over it), then the lighting: a glow and a
// line along the rim, a sheen over the face, a contact shadow along the seam. The glass ledge fades
// out at both ends of the Dock. There is no behind-window blur on X11: glass is a translucent fill.
// Painted into the same painter as the daylight wash and the weather, before them.
class LedgeSurface {
public:
    // The stage's three outlines in the ledge panel's coordinates.
    struct Paths {
        QPainterPath face;  // closed outline of the top face
        QPainterPath rim;   // open line along the back edge and both ends
        QPainterPath seam;  // open line along the front edge
    };

    // The Dock's corner radius in Dock heights, the same for the stage's outline and the end fade.
    static constexpr double cornerRadiusFactor = 0.2;
    // The translucent fill that stands in for the system's ultra-thin material.
    static QColor glassFill();

    // Edge width: the lip height, at least one point.
    static double edgeWidth(const LedgeGeometry& geometry);

    // The horizontal alpha mask of the glass ledge over the whole panel width: clear outside the
    // Dock's span, opaque inside, fading in over f of the width at each end.
    static QGradientStops endFadeStops(const LedgeGeometry& geometry);

    // The lighting values of a material as drawn.
    struct Lighting {
        double rimGlowOpacity;
        double rimGlowWidth;
        double rimGlowBlur;
        double rimLineOpacity;
        std::optional<double> sheenOpacity;   // none when fresnel ≤ 0.01
        std::optional<double> shadowOpacity;  // none when occlusion ≤ 0.01
        double shadowWidth;
        double shadowBlur;
        double shadeOpacity;  // the middle colour of the shade over the photo
    };
    static Lighting lighting(const LedgeMaterial& material, const LedgeGeometry& geometry);

    // Paints the surface; `strip` gives the stage's strip for the photo (asked for only when a new
    // picture is made).
    static void paint(QPainter& painter, const LedgeMaterial& material, const Paths& paths,
                      const LedgeGeometry& geometry, const LedgePhoto::StripSource& strip);

    // The glass look in a rounded rectangle (the settings preview of the ledge).
    static void paintGlassBackground(QPainter& painter, const QRectF& rect, double radius);
};
