#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <utility>
#include <vector>

namespace TarvelKit {
class Instance;
class ObjectPackage;
}

// The ledge as a shallow slab lying on the dock, seen slightly from above: the dock's rounded
// outline is the slab's front edge and its top face recedes toward a vanishing point high above the
// dock. Every position on the stage is derived from these six fields by pure functions.
//
// Stage coordinates: logical pixels, origin at the top-left corner of the ledge panel's content,
// x to the right, y downward. The canvas is dock.width + 2 × margin wide and
// dock.height + headroom + lip tall.
struct StageGeometry {
    QSizeF dock{800, 84};          // the dock's resting size
    double vanishingOffsetX = 0;   // from the dock's centre to the vanishing point
    double vanishingHeight = 480;  // how far the vanishing point lies above the dock's top edge
    double margin = 0;             // extra canvas width on each side of the dock
    double headroomUnits = 1.55;   // room above the ledge in dock heights; at least 1.55 counts
    bool flat = false;             // no receding top face ("tarvel.stage.flat")

    // The corner radius of the dock's outline, in dock heights. Docks on this desktop have no
    // system-wide shape; one constant keeps the ledge's run predictable.
    static constexpr double cornerRadiusFactor = 0.2;
    // The smallest headroom, in dock heights.
    static constexpr double minimumHeadroomUnits = 1.55;

    // A point of the dock's outline with its outward unit normal.
    struct Sample {
        QPointF point;
        QPointF normal;
    };
    // The top face laid out along the front outline (the ledge material is drawn along it).
    struct SurfaceStrip {
        std::vector<QPointF> near;
        std::vector<QPointF> far;
        std::vector<double> angles;
        std::vector<double> arc;
        double length = 0;
    };
    // The three paths the ledge is painted with.
    struct Outlines {
        QPainterPath face;
        QPainterPath rim;
        QPainterPath seam;
    };

    bool operator==(const StageGeometry&) const = default;

    double lip() const;
    double headroom() const;
    // The y of the dock's top edge, which is the ledge's front edge.
    double top() const { return headroom() + lip(); }
    QSizeF canvasSize() const;
    QRectF dockRect() const;
    double cornerRadius() const;
    QPointF vanishingPoint() const;
    // lip / vanishingHeight (0 when flat).
    double depthRatio() const;
    // The stretch along which pieces stand: (lower, upper).
    std::pair<double, double> run() const;
    // The corners of the dock rectangle inset by the corner radius: top-left, top-right,
    // bottom-right, bottom-left.
    std::vector<QPointF> cornerCentres() const;

    // A point of the top face: `at` a (not clamped) fraction of the run, `depth` 0 (front) to 1 (back).
    QPointF surfacePoint(double at, double depth) const;
    // The outward normal of the rounded outline at a point near it.
    QPointF outlineNormal(const QPointF& p) const;
    // Where lines from the vanishing point touch the rounded outline: (left-most angle, right-most).
    std::pair<QPointF, QPointF> silhouetteTangents() const;
    // The part of the outline that faces the vanishing point, no two neighbours more than 5 apart.
    std::vector<Sample> frontOutline(int samples) const;
    SurfaceStrip surfaceStrip(int samples) const;
    // The front outline pulled inward by up to 2.
    std::vector<QPointF> seamLine(int samples) const;
    Outlines outlines(int samples) const;

    // The rectangle of a placed piece's picture. `aspectRatio` is its still picture's width over
    // height; `x` (a run fraction) replaces the placement's x when given.
    QRectF pieceFrame(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package,
                      double aspectRatio, std::optional<double> x, double depth) const;

    // The run fractions a piece's drawn ink covers, whichever way it faces. `heightUnits` is the
    // piece's height and `shelfUnits` the run's length, both in dock heights; `ink` is the ink box in
    // picture fractions (y from the top), none for the default middle half.
    static std::pair<double, double> inkSpan(double heightUnits, double shelfUnits, double aspectRatio,
                                             std::optional<QRectF> ink, double x);
};

// A shape that draws a precomputed path, unchanged for any rectangle.
struct ResolvedShape {
    QPainterPath path;

    QPainterPath pathIn(const QRectF&) const { return path; }
    bool operator==(const ResolvedShape& other) const { return path == other.path; }
};
