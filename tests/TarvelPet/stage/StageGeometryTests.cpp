/*
 * Checks the stage's arithmetic against values worked out by hand: sizes derived from the dock,
 * points set back toward the vanishing point, the outline with its seam and strip, the frames of
 * pieces, and their shadows. Lip and headroom are rounded shares of the dock's height, and the lip
 * divided by the vanishing height gives the depth ratio k, on which surface points and piece sizes
 * both depend. Most tests start from a dock 800 by 84 with k = 17 / 480 and y growing downward
 * from the top of the canvas. No window or file is involved: packages and instances are built in
 * memory.
 */
#include "life/PieceShadow.h"
#include "stage/StageGeometry.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// The defaults are those of a default StageGeometry, which the equality test relies on; changing
// one here breaks it.
StageGeometry geometry(double width = 800, double height = 84, double offset = 0, double vanishing = 480,
                       double margin = 0, double units = 1.55, bool flat = false)
{
    StageGeometry g;
    g.dock = {width, height};
    g.vanishingOffsetX = offset;
    g.vanishingHeight = vanishing;
    g.margin = margin;
    g.headroomUnits = units;
    g.flat = flat;
    return g;
}

// Only the manifest counts for the geometry, so the package can point at a folder that does not
// exist.
ObjectPackage package(double height, double foot)
{
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("local/cat")), LocalizedText{{QStringLiteral("en"), QStringLiteral("Cat")}},
                                                  QStringLiteral("idle"), height, foot);
    return ObjectPackage(QStringLiteral("/nowhere"), manifest);
}

Instance instance(double x, double scale = 1)
{
    return Instance(QUuid::createUuid(), ObjectID(QStringLiteral("local/cat")), Placement(x, Placement::Layer::ledge, scale, false),
                    {}, {}, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
}

} // namespace

// The lip is round(16.8) = 17 and the headroom round(130.2) = 130, and top() is their sum, 147.
// The canvas adds the dock: 147 + 84 = 231. The corner radius is a fifth of the height as well but
// stays unrounded, and with no margin the run begins and ends that far from the dock's sides.
TEST(StageGeometry, DerivedValuesOfAnEightyFourHighDock)
{
    const StageGeometry g = geometry(800, 84);
    EXPECT_EQ(g.lip(), 17);
    EXPECT_EQ(g.headroom(), 130);
    EXPECT_EQ(g.top(), 147);
    EXPECT_EQ(g.canvasSize(), QSizeF(800, 231));
    EXPECT_DOUBLE_EQ(g.cornerRadius(), 16.8);
    EXPECT_EQ(g.dockRect(), QRectF(0, 147, 800, 84));
    EXPECT_DOUBLE_EQ(g.run().first, 16.8);
    EXPECT_DOUBLE_EQ(g.run().second, 800 - 16.8);
    EXPECT_EQ(g.vanishingPoint(), QPointF(400, 147 - 480));
}

TEST(StageGeometry, HeadroomAndLipTable)
{
    // The headroom is the height times the units, which count as at least 1.55, rounded: 84 * 1.2
    // would be 101 but gives round(84 * 1.55) = 130, while 84 * 2 gives 168. The flat row loses
    // the lip and keeps its headroom.
    struct Case {
        double height, units;
        bool flat;
        double lip, headroom;
    } cases[] = {
        {84, 1.2, false, 17, 130},  // below the minimum counts as 1.55
        {84, 2.0, false, 17, 168},
        {84, 1.55, true, 0, 130},   // flat: no lip
        {50, 1.55, false, 10, 78},  // 77.5 rounds away from zero
        {62.5, 1.55, false, 13, 97}, // 12.5 → 13, 96.875 → 97
    };
    for (const Case& c : cases) {
        const StageGeometry g = geometry(600, c.height, 0, 480, 0, c.units, c.flat);
        EXPECT_EQ(g.lip(), c.lip) << c.height << " " << c.units;
        EXPECT_EQ(g.headroom(), c.headroom) << c.height << " " << c.units;
    }
}

TEST(StageGeometry, EqualityComparesEveryFieldIncludingFlat)
{
    EXPECT_EQ(geometry(), StageGeometry());
    EXPECT_NE(geometry(800, 84, 0, 480, 0, 1.55, true), StageGeometry());
    EXPECT_NE(geometry(800, 84, 0, 480, 1), StageGeometry());
}

TEST(StageGeometry, SurfacePointRisesByTheLipAtFullDepth)
{
    // Here k = 17 / 480, so a point at full depth rises by 480 * k = 17, from 147 to 130, and one
    // half way back stands at 138.5. The sideways offset and the margin are set so that x has to
    // move as well.
    const StageGeometry g = geometry(800, 84, 120, 480, 10);
    EXPECT_DOUBLE_EQ(g.surfacePoint(0.3, 0).y(), g.top());
    EXPECT_NEAR(g.surfacePoint(0.3, 1).y(), g.headroom(), 1e-9);
    EXPECT_NEAR(g.surfacePoint(0.3, 0.5).y(), (g.top() + g.headroom()) / 2, 1e-9);
    // At depth 1 the point has moved toward the vanishing point by the fraction k.
    const QPointF near = g.surfacePoint(0.3, 0);
    const QPointF far = g.surfacePoint(0.3, 1);
    const double k = g.depthRatio();
    EXPECT_NEAR(far.x(), near.x() + (g.vanishingPoint().x() - near.x()) * k, 1e-9);

    // Flat means no lip, so k is 0 and depth moves nothing, neither up nor sideways.
    const StageGeometry flat = geometry(800, 84, 120, 480, 10, 1.55, true);
    EXPECT_EQ(flat.surfacePoint(0.3, 1), flat.surfacePoint(0.3, 0));
}

TEST(StageGeometry, FrontOutlineSamplesPerCornerAndDensity)
{
    // With a vanishing point far above, the facing run is the top of the outline: two quarter arcs
    // of m + 1 samples each meet the tangents at the sides.
    for (int samples : {10, 120}) {
        // The samples asked for do not limit the spacing by themselves: the straight part is 766.4
        // long and takes at least 154 steps to keep neighbours within 5. That has to hold for 10
        // samples as for 120.
        const StageGeometry g = geometry(800, 84);
        const auto outline = g.frontOutline(samples);
        // The checks below read front(), back() and pairs of neighbours, which need two points.
        ASSERT_GE(outline.size(), 2u);
        for (size_t i = 1; i < outline.size(); ++i)
            EXPECT_LE(std::hypot(outline[i].point.x() - outline[i - 1].point.x(),
                                 outline[i].point.y() - outline[i - 1].point.y()),
                      5.0 + 1e-9);
        // Starts at the left tangent, ends at the right one, each on the outline's left and right side.
        EXPECT_LT(outline.front().point.x(), g.run().first);
        EXPECT_GT(outline.back().point.x(), g.run().second);
        for (const auto& s : outline)
            EXPECT_NEAR(std::hypot(s.normal.x(), s.normal.y()), 1.0, 1e-9);
    }
}

TEST(StageGeometry, TangentsWithoutAnyTangentPointFallBackToTheRunEnds)
{
    // A vanishing point inside the dock's outline: no corner gives a tangent point.
    const StageGeometry g = geometry(800, 84, 0, -40);
    const auto [left, right] = g.silhouetteTangents();
    EXPECT_EQ(left, QPointF(g.run().first, g.top()));
    EXPECT_EQ(right, QPointF(g.run().second, g.top()));
}

TEST(StageGeometry, TangentsTouchTheOutlineSymmetrically)
{
    const StageGeometry g = geometry(800, 84);
    const auto [left, right] = g.silhouetteTangents();
    const double r = g.cornerRadius();
    const auto centres = g.cornerCentres();
    // Seen from high above the middle, the outermost lines graze the top corners.
    EXPECT_NEAR(std::hypot(left.x() - centres[0].x(), left.y() - centres[0].y()), r, 1e-6);
    EXPECT_NEAR(std::hypot(right.x() - centres[1].x(), right.y() - centres[1].y()), r, 1e-6);
    EXPECT_LT(left.x(), centres[0].x());
    EXPECT_GT(right.x(), centres[1].x());
    // The vanishing point is over the middle, x 400, so the two sides mirror each other and their
    // x values add up to the width.
    EXPECT_NEAR(left.x() + right.x(), 800, 1e-6);
}

TEST(StageGeometry, SeamTapersToTheEndsAndOutlinesFollowTheStrip)
{
    const StageGeometry g = geometry(800, 84);
    const auto outline = g.frontOutline(120);
    const auto seam = g.seamLine(120);
    // Seam and outline are compared point by point below, so they need the same number of points;
    // that is also why each call asks for 120 samples.
    ASSERT_EQ(seam.size(), outline.size());
    EXPECT_EQ(seam.front(), outline.front().point);
    EXPECT_EQ(seam.back(), outline.back().point);
    const size_t middle = seam.size() / 2;
    // The seam meets the outline at both ends and is 2 away from it in the middle.
    EXPECT_NEAR(std::hypot(seam[middle].x() - outline[middle].point.x(), seam[middle].y() - outline[middle].point.y()),
                2.0, 1e-9);

    const auto strip = g.surfaceStrip(120);
    // arc holds the distance run along the strip up to each point, so its last entry is the whole
    // length.
    EXPECT_NEAR(strip.length, strip.arc.back(), 1e-12);
    const auto paths = g.outlines(120);
    // The rim starts on the near edge and crosses to the far one at the same end of the strip.
    EXPECT_EQ(paths.rim.elementAt(0), strip.near.front());
    EXPECT_EQ(QPointF(paths.rim.elementAt(1)), strip.far.front());
    EXPECT_EQ(paths.seam.elementCount(), int(seam.size()));

    // Flat: far points equal near points, so the rim runs along the front edge.
    const auto flat = geometry(800, 84, 0, 480, 0, 1.55, true).surfaceStrip(120);
    EXPECT_EQ(flat.far, flat.near);
}

TEST(StageGeometry, PieceFrameTable)
{
    const StageGeometry g = geometry(800, 84);
    const double k = g.depthRatio();
    const double r = g.cornerRadius();
    const auto [lower, upper] = g.run();
    struct Case {
        double x, scale, aspect, height, foot;
        // The position before the piece is set back. The rows with NAN expect no correction, so
        // the loop works out the run position for them.
        double centreX; // NaN: the run position
    } cases[] = {
        {0.5, 1, 1, 1, 0, 400},
        {0, 1, 0.1, 1, 0, NAN},                                   // small piece: the run's end
        {1, 1, 0.1, 1, 0.1, NAN},
        {0, 1, 3, 1, 0, 0 + 0.35 * r + 0.45 * (1.5 * 84 * (1 - 0.5 * k) * 3)}, // wide: pulled in
        {0.1, 2, 10, 2, 0, 400},                                   // wider than the dock: centred
    };
    for (const Case& c : cases) {
        // The last argument is the depth, half way back, which shrinks a piece by k / 2. Scale 1
        // and height 1 give 84 * 1.5 * 0.98229 = 123.77.
        const QRectF frame = g.pieceFrame(instance(c.x, c.scale), package(c.height, c.foot), c.aspect, std::nullopt, 0.5);
        const double height = c.scale * c.height * 84 * (1 - 0.5 * k) * 1.5;
        EXPECT_NEAR(frame.height(), height, 1e-9);
        EXPECT_NEAR(frame.width(), height * c.aspect, 1e-9);
        // The row with aspect 3 is 371.31 wide, and 0.45 of that plus 0.35 * 16.8 keeps its centre
        // at 172.97 or more, where x 0 alone would give 16.8. For aspect 0.1 the same sum is just
        // 11.45, so the run's end stands.
        const double cx = std::isnan(c.centreX) ? lower + c.x * (upper - lower) : c.centreX;
        // Half way back, the centre has moved toward the vanishing point by k / 2.
        const double expectedX = cx + 0.5 * k * (g.vanishingPoint().x() - cx);
        // For the wide row the step back adds 0.0177 * (400 - 172.97) = 4.02, which puts the
        // centre at 176.99.
        EXPECT_NEAR(frame.center().x(), expectedX, 1e-6) << c.x << " " << c.aspect;
        const double surfaceY = (g.top() + g.headroom()) / 2;
        // The foot is the share of the height that reaches below the surface: 0.1 of 123.77 puts
        // the bottom 12.38 under 138.5.
        EXPECT_NEAR(frame.bottom() - surfaceY, c.foot * height, 1e-6);
    }
    // A given x replaces the placement's.
    EXPECT_NEAR(g.pieceFrame(instance(0.9), package(1, 0), 1, 0.5, 0.5).center().x(), 400, 1e-9);
}

TEST(StageGeometry, InkSpan)
{
    // No ink bounds: x ± 0.25 W.
    auto [lo, hi] = StageGeometry::inkSpan(2, 10, 1, std::nullopt, 0.5);
    EXPECT_NEAR(lo, 0.5 - 0.25 * 0.2, 1e-12);
    EXPECT_NEAR(hi, 0.5 + 0.25 * 0.2, 1e-12);
    // Ink on the left covers the mirrored side too; shelfUnits below 1 count as 1.
    auto [lo2, hi2] = StageGeometry::inkSpan(1, 0.5, 1, QRectF(0.1, 0, 0.3, 1), 0.5);
    EXPECT_NEAR(lo2, 0.5 - 0.4, 1e-12);
    EXPECT_NEAR(hi2, 0.5 + 0.4, 1e-12);
}

TEST(PieceShadow, LightTable)
{
    // A light at elevation 1 throws no offset, whatever its azimuth. At elevation 0 the shadow is
    // 2.3 times as wide and shifts against the sign of the azimuth, the core by a fifth of what
    // the penumbra does: 9.9 to 49.5. Opacity grows from 0.55 at strength 0 to 1 at full strength,
    // so 0.5 gives 0.775.
    struct Case {
        double elevation, azimuth, height, footprint, strength, absorption;
        double penumbraWidth, penumbraOffset, coreOffset, coreFactor, opacity;
    } cases[] = {
        {1, 0.7, 50, 40, 1, 0.5, 1.45 * 40, 0, 0, 0.9, 1.0},
        {0, 1, 100, 40, 0, 0, 2.3 * 1.45 * 40, -49.5, -9.9, 0.8, 0.55},
        {1, 0, 80, 4, 0.5, 0, 1.45 * 4, 0, 0, 0.35, 0.775},
    };
    for (const Case& c : cases) {
        PieceShadow s;
        s.footprint = c.footprint;
        s.height = c.height;
        s.flatten = 0.5;
        // The light takes azimuth first, while the table lists elevation first; mixing them up
        // would still compile.
        s.light = {c.azimuth, c.elevation, c.strength};
        s.absorption = c.absorption;
        EXPECT_NEAR(s.penumbra().width, c.penumbraWidth, 1e-9);
        EXPECT_NEAR(s.penumbra().offsetX, c.penumbraOffset, 1e-9);
        EXPECT_NEAR(s.core().offsetX, c.coreOffset, 1e-9);
        EXPECT_NEAR(s.coreFactor(), c.coreFactor, 1e-9);
        EXPECT_NEAR(s.opacity(), c.opacity, 1e-12);
    }
    // A small piece, with light and absorption left at their defaults, pins the heights and blur
    // radii at this size.
    PieceShadow tiny;
    tiny.footprint = 4;
    tiny.height = 4;
    tiny.flatten = 0.5;
    EXPECT_DOUBLE_EQ(tiny.penumbra().height, 2);
    EXPECT_DOUBLE_EQ(tiny.core().height, 1.5);
    EXPECT_DOUBLE_EQ(tiny.penumbra().blurRadius, 2.5);
    EXPECT_DOUBLE_EQ(tiny.core().blurRadius, 0.8);
    EXPECT_DOUBLE_EQ(tiny.penumbra().opacity, 0.1);
    // Compared with the piece's own core factor, so this checks the share of 0.3 and not the
    // factor itself.
    EXPECT_NEAR(tiny.core().opacity, 0.3 * tiny.coreFactor(), 1e-12);
}
