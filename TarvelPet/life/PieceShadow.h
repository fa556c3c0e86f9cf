#pragma once

#include <QPointF>

// The light that shapes a piece's contact shadow.
struct StageLight {
    double azimuth = 0;   // sideways direction, about −1…1; the shadow slides the opposite way
    double elevation = 1; // 0 at the horizon, 1 overhead
    double strength = 1;  // 0…1, how dark the shadow is overall

    bool operator==(const StageLight&) const = default;
};

// The soft contact shadow under a piece standing on a surface: a wide, faint penumbra that stretches
// and slides as the light gets lower and more sideways, and a small darker core at the contact point.
// Both are blurred black ellipses drawn with the multiply blend mode, centred on `contact`, taking no
// pointer events.
struct PieceShadow {
    QPointF contact;        // where the piece touches the ground, in the parent's coordinates
    double footprint = 0;   // width of the piece's foot on the ground
    double height = 0;      // height of the piece
    double flatten = 1;     // height-per-width factor of the ellipses
    StageLight light;
    double absorption = 0;  // how much the ground darkens, 0…1

    // One blurred ellipse, centred on the contact point and moved sideways by `offsetX`.
    struct Layer {
        double width = 0;
        double height = 0;
        double blurRadius = 0;
        double opacity = 0;
        double offsetX = 0;
    };

    double stretch() const;
    double shift() const;
    double coreFactor() const;
    Layer penumbra() const;
    Layer core() const;
    // The opacity of the pair as a whole.
    double opacity() const;
};
