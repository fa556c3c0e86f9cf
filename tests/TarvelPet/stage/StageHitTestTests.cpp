#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "life/Life.h"
#include "life/ObjectArt.h"
#include "stage/StageGeometry.h"
#include "stage/StageHitTest.h"
#include "stage/StageInteraction.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <functional>
#include "Stills.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// A 64 × 64 silhouette with the cells of `solid` (columns, rows) drawn.
Silhouette block(const QRect& solid)
{
    std::vector<quint8> alpha(64 * 64, 0);
    for (int row = solid.top(); row <= solid.bottom(); ++row)
        for (int column = solid.left(); column <= solid.right(); ++column)
            alpha[size_t(row * 64 + column)] = 255;
    return Silhouette(64, 64, std::move(alpha));
}

const QUuid back = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000a1}"));
const QUuid front = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000b2}"));
const QUuid toolID = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000c3}"));

// A piece drawn one point per silhouette cell at (100, 20), its lower left quarter inked.
StageHitPiece quarterPiece(const QUuid& id, double left = 100)
{
    StageHitPiece piece;
    piece.id = id;
    piece.frame = QRectF(left, 20, 64, 64);
    piece.silhouette = block(QRect(0, 32, 32, 32));
    return piece;
}

std::string describe(const std::optional<StageTarget>& t)
{
    if (!t)
        return "none";
    const char* kind = t->kind == StageTarget::Kind::object ? "object" : t->kind == StageTarget::Kind::screen ? "screen" : "bubble";
    return std::string(kind) + " " + t->id.toString().toStdString();
}

} // namespace

TEST(StageHitTest, PointsOnOnePieceTable)
{
    StageHitPiece plain = quarterPiece(back);
    StageHitPiece mirrored = quarterPiece(back);
    mirrored.mirrored = true;
    const auto hit = std::optional<StageTarget>(StageTarget::object(back));
    const std::optional<StageTarget> miss;
    struct Case {
        const char* what;
        const StageHitPiece* piece;
        QPointF point;
        std::optional<StageTarget> expected;
    } cases[] = {
        {"on the ink", &plain, {110.5, 70.5}, hit},
        {"in the frame, far from the ink", &plain, {150.5, 30.5}, miss},
        {"2 points right of the ink's edge", &plain, {134.5, 70.5}, hit},
        {"5 points right of the ink's edge", &plain, {137.5, 70.5}, miss},
        {"2 points outside the frame beside the ink", &plain, {98.5, 70.5}, hit},
        {"4 points outside the frame beside the ink", &plain, {96, 70.5}, miss},
        {"2 points below the frame under the ink", &plain, {110.5, 85.5}, hit},
        {"the grown frame's right/bottom edges are outside", &plain, {110.5, 87}, miss},
        {"mirrored: the ink is on the right", &mirrored, {150.5, 70.5}, hit},
        {"mirrored: nothing left where it was drawn unmirrored", &mirrored, {110.5, 70.5}, miss},
    };
    for (const Case& c : cases) {
        StageHitScene scene;
        scene.pieces.push_back(*c.piece);
        EXPECT_EQ(describe(stageTarget(scene, c.point)), describe(c.expected)) << c.what;
    }
}

TEST(StageHitTest, FrontMostPieceAndDrawnBubblesWin)
{
    // Two pieces whose ink overlaps: the later one in drawing order is in front.
    StageHitScene scene;
    scene.pieces.push_back(quarterPiece(back, 100));
    scene.pieces.push_back(quarterPiece(front, 110));
    // The back piece's alert bubble as its view is drawn: clamped toward the panel's middle, so it
    // does not sit centred over its owner, and taller than a fixed box would be.
    scene.alerts.push_back({back, QRectF(120, -150, 180, 210)});

    struct Case {
        const char* what;
        QPointF point;
        std::optional<StageTarget> expected;
    } cases[] = {
        {"where both inks overlap", {125.5, 70.5}, StageTarget::object(front)},
        {"only the back piece's ink", {104.5, 70.5}, StageTarget::object(back)},
        {"the bubble drawn over both inks", {125.5, 55.5}, StageTarget::bubble(back)},
        {"the bubble's far side, away from its owner", {290, -140}, StageTarget::bubble(back)},
        {"left of the drawn bubble, where a box centred on the owner would be", {60, -10}, std::nullopt},
        {"the bubble's right edge is outside", {300, -100}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(stageTarget(scene, c.point)), describe(c.expected)) << c.what;

    // Between two bubbles the later drawn one is on top.
    scene.alerts.push_back({front, QRectF(200, -120, 150, 60)});
    EXPECT_EQ(stageTarget(scene, QPointF(250, -100)), StageTarget::bubble(front));
    EXPECT_EQ(stageTarget(scene, QPointF(150, -100)), StageTarget::bubble(back));
}

TEST(StageHitTest, ToolScreensAndTheirControls)
{
    // A tool drawn 1 point per cell with no silhouette: only its screen can be hit.
    StageHitPiece piece;
    piece.id = toolID;
    piece.frame = QRectF(0, 0, 100, 100);
    piece.toolScreen = QRectF(0.2, 0.1, 0.6, 0.5); // x 20…80, y 10…60
    piece.controls = QList<QRectF>{QRectF(0.5, 0.0, 0.5, 0.2)}; // x 50…80, y 10…20

    StageHitPiece noWindow = piece;
    noWindow.controls.reset();
    StageHitPiece mirrored = piece;
    mirrored.mirrored = true;

    struct Case {
        const char* what;
        const StageHitPiece* piece;
        QPointF point;
        std::optional<StageTarget> expected;
    } cases[] = {
        {"on a control", &piece, {60, 15}, StageTarget::screen(toolID)},
        {"on the screen off the controls", &piece, {30, 40}, StageTarget::object(toolID)},
        {"without a window number the control is the object", &noWindow, {60, 15}, StageTarget::object(toolID)},
        {"off the screen, no silhouette", &piece, {10, 80}, std::nullopt},
        {"mirrored: the control is on the left", &mirrored, {40, 15}, StageTarget::screen(toolID)},
        {"mirrored: the right is plain screen", &mirrored, {60, 15}, StageTarget::object(toolID)},
    };
    for (const Case& c : cases) {
        StageHitScene scene;
        scene.pieces.push_back(*c.piece);
        EXPECT_EQ(describe(stageTarget(scene, c.point)), describe(c.expected)) << c.what;
    }
    EXPECT_EQ(stageTarget(StageHitScene{}, QPointF(50, 50)), std::nullopt);
}

// The window's input region is the pixels whose points the hit test lands on a target: no press is
// taken that the stage would not handle (not one pixel), and none it handles goes to the window below
// except on a target's very edge (a pixel whose point lies exactly on an edge may be left out).
// Checked pixel by pixel over a scene with irregular ink, a mirrored piece at a fractional place, a
// tool with a screen and no silhouette, and an alert bubble, at three device pixel ratios.
TEST(StageHitRegion, EveryPixelAgreesWithTheHitTest)
{
    // A ragged silhouette: a ring with a hole, a diagonal and lone cells (24 × 20 cells).
    std::vector<quint8> alpha(24 * 20, 0);
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 24; ++column) {
            const double dx = column - 8, dy = row - 9;
            const bool ring = dx * dx + dy * dy < 49 && dx * dx + dy * dy > 9;
            const bool diagonal = column - 12 == row / 2;
            const bool lone = (row * 7 + column * 3) % 23 == 0;
            alpha[size_t(row * 24 + column)] = ring || diagonal || lone ? 200 : (column == 20 ? 127 : 0);
        }
    StageHitPiece ragged;
    ragged.id = back;
    ragged.frame = QRectF(40.3, 30.7, 97.6, 81.3);
    ragged.silhouette = Silhouette(24, 20, alpha);
    StageHitPiece mirrored = ragged;
    mirrored.id = front;
    mirrored.frame = QRectF(150.45, 12.2, 61.1, 90.9);
    mirrored.mirrored = true;
    StageHitPiece screen;
    screen.id = toolID;
    screen.frame = QRectF(230.25, 40, 70.5, 50);
    screen.mirrored = true;
    screen.toolScreen = QRectF(0.15, 0.2, 0.6, 0.55);
    screen.controls = QList<QRectF>{QRectF(0.5, 0.0, 0.5, 0.2)};

    StageHitScene scene;
    scene.pieces = {ragged, mirrored, screen};
    scene.alerts.push_back({front, QRectF(120.5, -70.25, 150.3, 60)});

    for (const double ratio : {1.0, 1.5, 2.0}) {
        const QPointF origin(20, 90);
        const QSize pixels(int(340 * ratio), int(220 * ratio));
        const std::vector<QRect> region = stageHitRegion(scene, origin, ratio, pixels);
        ASSERT_FALSE(region.empty());
        QRegion covered;
        int previousTop = -1, previousRight = -1;
        for (const QRect& r : region) {
            EXPECT_FALSE(covered.intersects(r)) << "rectangles overlap at ratio " << ratio;
            // YX-banded: bands from the top down, left to right within a band.
            EXPECT_GE(r.top(), previousTop);
            if (r.top() == previousTop) {
                EXPECT_GT(r.left(), previousRight);
            }
            previousTop = r.top();
            previousRight = r.right();
            covered += r;
        }
        const auto hits = [&](int i, int j) {
            return stageTarget(scene, QPointF(i / ratio - origin.x(), j / ratio - origin.y())).has_value();
        };
        int taken = 0, swallowed = 0, missed = 0, inside = 0;
        for (int j = 0; j < pixels.height(); ++j)
            for (int i = 0; i < pixels.width(); ++i) {
                const bool target = hits(i, j);
                const bool inRegion = covered.contains(QPoint(i, j));
                taken += inRegion;
                if (inRegion && !target && ++swallowed <= 5)
                    ADD_FAILURE() << "ratio " << ratio << ", pixel (" << i << ", " << j << ") is taken with no target";
                if (target && !inRegion) {
                    ++missed;
                    const bool edge = !hits(i - 1, j) || !hits(i + 1, j) || !hits(i, j - 1) || !hits(i, j + 1);
                    if (!edge && ++inside <= 5)
                        ADD_FAILURE() << "ratio " << ratio << ", pixel (" << i << ", " << j
                                      << ") inside a target is not taken";
                }
            }
        EXPECT_EQ(swallowed, 0) << "ratio " << ratio;
        EXPECT_EQ(inside, 0) << "ratio " << ratio;
        EXPECT_LT(missed * 50, taken) << "ratio " << ratio << ": only edge pixels may be left out";
        EXPECT_GT(taken, 1000) << "ratio " << ratio;
    }
}

TEST(StageHitRegion, NothingPlacedOrOutsideTheWindowGivesNoPixels)
{
    EXPECT_TRUE(stageHitRegion(StageHitScene{}, QPointF(0, 0), 1, QSize(400, 300)).empty());
    StageHitScene far;
    far.pieces.push_back(quarterPiece(back, 1000));
    EXPECT_TRUE(stageHitRegion(far, QPointF(0, 0), 1, QSize(400, 300)).empty());
    // Partly outside: cut to the window.
    StageHitScene edge;
    edge.pieces.push_back(quarterPiece(back, -20));
    for (const QRect& r : stageHitRegion(edge, QPointF(0, 0), 1, QSize(400, 300)))
        EXPECT_TRUE(QRect(0, 0, 400, 300).contains(r));
}

// A window's region kept from frame to frame is the region of the scene drawn now, whatever changed
// since the last frame: each change below is made to the scene of the frame before, and the kept
// region must equal one worked out from nothing. Frames that change nothing the region covers give
// the last region back without working it out.
TEST(StageHitRegionCache, FollowsEveryChangeOfTheScene)
{
    StageHitPiece tool;
    tool.id = toolID;
    tool.frame = QRectF(230.25, 40, 70.5, 50);
    tool.toolScreen = QRectF(0.15, 0.2, 0.6, 0.55);
    tool.controls = QList<QRectF>{QRectF(0.5, 0.0, 0.5, 0.2)};
    StageHitScene first;
    first.pieces = {quarterPiece(back, 20), quarterPiece(front, 60.5), tool};

    struct Frame {
        const char* change;
        std::function<void(StageHitScene&, QPointF&, double&, QSize&)> apply;
        bool rebuilt;
    };
    const std::vector<Frame> frames = {
        {"the first frame", [](StageHitScene&, QPointF&, double&, QSize&) {}, true},
        {"nothing moves", [](StageHitScene&, QPointF&, double&, QSize&) {}, false},
        {"the front piece walks", [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[1].frame.translate(7.25, 0); }, true},
        {"the back piece shows another frame",
         [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[0].silhouette = block(QRect(10, 0, 40, 20)); }, true},
        {"the front piece turns", [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[1].mirrored = true; }, true},
        {"the back piece shows its first frame again",
         [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[0].silhouette = block(QRect(0, 32, 32, 32)); }, true},
        {"the front piece turns back", [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[1].mirrored = false; }, true},
        {"the front piece turns again", [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[1].mirrored = true; }, true},
        {"nothing moves again", [](StageHitScene&, QPointF&, double&, QSize&) {}, false},
        {"the front piece grows", [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[1].frame.setHeight(90); }, true},
        {"the tool's controls change",
         [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[2].controls = QList<QRectF>{}; }, true},
        {"the tool's screen goes", [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces[2].toolScreen.reset(); }, true},
        {"an alert shows",
         [](StageHitScene& s, QPointF&, double&, QSize&) { s.alerts.push_back({front, QRectF(50.5, 5.25, 80, 30)}); }, true},
        {"the alert goes", [](StageHitScene& s, QPointF&, double&, QSize&) { s.alerts.clear(); }, true},
        {"the back piece is taken away",
         [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces.erase(s.pieces.begin()); }, true},
        {"a piece is placed at the front",
         [](StageHitScene& s, QPointF&, double&, QSize&) { s.pieces.push_back(quarterPiece(back, 150)); }, true},
        {"two pieces change places in the drawing order",
         [](StageHitScene& s, QPointF&, double&, QSize&) { std::swap(s.pieces[0], s.pieces[2]); }, true},
        {"the stage moves in the window", [](StageHitScene&, QPointF& o, double&, QSize&) { o += QPointF(0, 12); }, true},
        {"the window is drawn at twice the pixels", [](StageHitScene&, QPointF&, double& r, QSize& p) {
             r = 2;
             p *= 2;
         }, true},
        {"the window narrows", [](StageHitScene&, QPointF&, double&, QSize& p) { p.setWidth(300); }, true},
        {"nothing moves at the end", [](StageHitScene&, QPointF&, double&, QSize&) {}, false},
    };

    StageHitRegionCache cache;
    StageHitScene scene = first;
    QPointF origin(10, 30);
    double ratio = 1;
    QSize pixels(400, 160);
    std::vector<QRect> before;
    for (const Frame& frame : frames) {
        frame.apply(scene, origin, ratio, pixels);
        const std::vector<QRect> kept = cache.region(scene, origin, ratio, pixels);
        const std::vector<QRect> fresh = stageHitRegion(scene, origin, ratio, pixels);
        EXPECT_EQ(kept, fresh) << frame.change;
        EXPECT_FALSE(fresh.empty()) << frame.change;
        EXPECT_EQ(cache.rebuilt(), frame.rebuilt) << frame.change;
        if (!frame.rebuilt) {
            EXPECT_EQ(kept, before) << frame.change;
        }
        before = kept;
    }
    // Forgotten: worked out again, to the same region.
    cache.clear();
    EXPECT_EQ(cache.region(scene, origin, ratio, pixels), before);
    EXPECT_TRUE(cache.rebuilt());
}

namespace {

QRegion regionOf(const std::vector<QRect>& rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

} // namespace

TEST(StageHitRegionCache, SteadyRegionHoldsStillThroughIdleLoopsAndNeverTakesMore)
{
    // The back piece breathes through a loop of four pictures a point or two apart (well within the
    // hit tolerance); the front one swaps between two pictures far apart.
    const std::vector<QRect> breathing = {QRect(0, 20, 40, 44), QRect(0, 19, 40, 45), QRect(0, 18, 40, 46),
                                          QRect(0, 19, 40, 45)};
    const std::vector<QRect> swapping = {QRect(0, 32, 32, 32), QRect(32, 0, 32, 32)};
    const QPointF origin(10, 30);
    const QSize pixels(400, 160);
    StageHitScene scene;
    scene.pieces = {quarterPiece(back, 20), quarterPiece(front, 200)};

    struct Step {
        const char* what;
        std::function<void(StageHitScene&, int)> apply; // i: the step's frame number
        int frames;
        double seconds;    // between frames
        bool steadyAfterOneLoop; // from its fifth frame on, the region no longer changes
        bool exact;        // the region is region()'s
    };
    const std::vector<Step> steps = {
        {"the back piece loops in place",
         [&](StageHitScene& s, int i) { s.pieces[0].silhouette = block(breathing[size_t(i % 4)]); }, 12, 0.125, true, false},
        {"it walks on: every frame somewhere else",
         [&](StageHitScene& s, int i) {
             s.pieces[0].frame.translate(3, 0);
             s.pieces[0].silhouette = block(breathing[size_t(i % 4)]);
         },
         4, 0.125, false, true},
        {"it stops and loops again", [&](StageHitScene& s, int i) { s.pieces[0].silhouette = block(breathing[size_t(i % 4)]); },
         12, 0.125, true, false},
        {"it turns", [&](StageHitScene& s, int) { s.pieces[0].mirrored = true; }, 1, 0.125, false, true},
        {"after a long still moment, a picture", [&](StageHitScene& s, int) { s.pieces[0].silhouette = block(breathing[0]); },
         1, 3, false, true},
        {"the front piece swaps pictures far apart",
         [&](StageHitScene& s, int i) { s.pieces[1].silhouette = block(swapping[size_t(i % 2)]); }, 6, 0.125, false, true},
        {"an alert shows over a looping piece",
         [&](StageHitScene& s, int i) {
             s.alerts = {{back, QRectF(10.5, 2.25, 80, 16)}};
             s.pieces[0].silhouette = block(breathing[size_t(i % 4)]);
         },
         8, 0.125, true, false},
        {"it holds one picture of its loop long after the others",
         [&](StageHitScene& s, int) { s.pieces[0].silhouette = block(breathing[2]); }, 1, 2.5, false, true},
    };

    StageHitRegionCache steady, exact;
    double now = 100;
    std::vector<QRect> before;
    for (const Step& step : steps) {
        for (int i = 0; i < step.frames; ++i) {
            step.apply(scene, i);
            now += step.seconds;
            const std::vector<QRect> got = steady.steadyRegion(scene, origin, 1, pixels, now);
            const std::vector<QRect> all = exact.region(scene, origin, 1, pixels);
            const std::string at = std::string(step.what) + ", frame " + std::to_string(i);
            // Never a pixel the hit test would not answer.
            EXPECT_TRUE(regionOf(got).subtracted(regionOf(all)).isEmpty()) << at;
            // Every drawn cell of every piece still takes presses.
            const QRegion taken = regionOf(got);
            int untaken = 0;
            for (const StageHitPiece& piece : scene.pieces)
                for (int row = 0; row < 64; ++row)
                    for (int column = 0; column < 64; ++column)
                        if (piece.silhouette->alpha()[size_t(row * 64 + column)] >= Silhouette::solid) {
                            const int x = int(piece.frame.left() + origin.x()) + (piece.mirrored ? 63 - column : column);
                            const int y = int(piece.frame.top() + origin.y()) + row;
                            untaken += !taken.contains(QPoint(x, y));
                        }
            EXPECT_EQ(untaken, 0) << at << ": drawn cells that take no press";
            for (const StageHitBubble& alert : scene.alerts)
                EXPECT_TRUE(regionOf(got).contains(QPoint(int(alert.frame.center().x() + origin.x()),
                                                          int(alert.frame.center().y() + origin.y()))))
                    << at;
            if (step.exact) {
                EXPECT_EQ(got, all) << at;
            }
            if (step.steadyAfterOneLoop && i >= 4) {
                EXPECT_FALSE(steady.rebuilt()) << at;
                EXPECT_EQ(got, before) << at;
            }
            before = got;
        }
    }
    // A loop in place gives fewer pixels than the picture shown (the tolerance's edge where the
    // pictures differ), not none.
    scene = StageHitScene{};
    scene.pieces = {quarterPiece(back, 20)};
    StageHitRegionCache fresh;
    for (int i = 0; i < 4; ++i) {
        scene.pieces[0].silhouette = block(breathing[size_t(i)]);
        fresh.steadyRegion(scene, origin, 1, pixels, 10 + i * 0.125);
    }
    const QRegion loopRegion = regionOf(fresh.steadyRegion(scene, origin, 1, pixels, 10.5));
    const QRegion pictureRegion = regionOf(stageHitRegion(scene, origin, 1, pixels));
    EXPECT_FALSE(loopRegion.isEmpty());
    EXPECT_NE(loopRegion, pictureRegion);
}

namespace {

// A scene of two pieces whose back one goes round a loop of four named pictures in place.
struct LoopingStage {
    std::vector<QRect> loop = {QRect(0, 20, 40, 44), QRect(0, 19, 40, 45), QRect(0, 18, 40, 46), QRect(0, 19, 41, 45)};
    StageHitScene scene;

    LoopingStage()
    {
        scene.pieces = {quarterPiece(back, 20), quarterPiece(front, 200)};
        scene.pieces[1].picture = QStringLiteral("front@1#still");
        show(0);
    }
    void show(int picture)
    {
        scene.pieces[0].silhouette = block(loop[size_t(picture)]);
        scene.pieces[0].picture = QStringLiteral("back@1#clip:rest#") + QString::number(picture);
    }
    // The scene as read without measuring: places, facings and picture names.
    StageHitScene places() const
    {
        StageHitScene out = scene;
        for (StageHitPiece& piece : out.pieces)
            piece.silhouette.reset();
        return out;
    }
};

} // namespace

// A frame whose pieces stand where they stood and show pictures the steady region was made from
// keeps the region without measuring anything; any other change needs the measured scene. Where
// the region holds, measuring would have given the same region.
TEST(StageHitRegionCache, KnownPicturesInPlaceHoldTheRegionWithoutMeasuring)
{
    const QPointF origin(10, 30);
    const QSize pixels(400, 160);
    struct Case {
        const char* what;
        std::function<void(LoopingStage&, QPointF&, QSize&, double&)> next; // the frame after the loop
        bool holds;
    };
    const std::vector<Case> cases = {
        {"the same picture again", [](LoopingStage&, QPointF&, QSize&, double&) {}, true},
        {"another picture of its loop", [](LoopingStage& s, QPointF&, QSize&, double&) { s.show(2); }, true},
        {"a picture it has not shown",
         [](LoopingStage& s, QPointF&, QSize&, double&) {
             s.scene.pieces[0].silhouette = block(QRect(0, 0, 64, 64));
             s.scene.pieces[0].picture = QStringLiteral("back@1#pose:stretch#0");
         },
         false},
        {"a picture without a name", [](LoopingStage& s, QPointF&, QSize&, double&) { s.scene.pieces[0].picture.clear(); },
         false},
        {"moved a point", [](LoopingStage& s, QPointF&, QSize&, double&) { s.scene.pieces[0].frame.translate(1, 0); },
         false},
        {"turned", [](LoopingStage& s, QPointF&, QSize&, double&) { s.scene.pieces[0].mirrored = true; }, false},
        {"another piece in its place",
         [](LoopingStage& s, QPointF&, QSize&, double&) { s.scene.pieces[0].id = toolID; }, false},
        {"a piece more",
         [](LoopingStage& s, QPointF&, QSize&, double&) { s.scene.pieces.push_back(quarterPiece(toolID, 300)); },
         false},
        {"a tool's screen",
         [](LoopingStage& s, QPointF&, QSize&, double&) { s.scene.pieces[1].toolScreen = QRectF(0, 0, 1, 0.5); }, false},
        {"an alert shows",
         [](LoopingStage& s, QPointF&, QSize&, double&) { s.scene.alerts = {{back, QRectF(10.5, 2.25, 80, 16)}}; },
         false},
        {"the window grew", [](LoopingStage&, QPointF&, QSize& size, double&) { size.rwidth() += 1; }, false},
        {"the stage sank in its window", [](LoopingStage&, QPointF& at, QSize&, double&) { at.ry() += 2; }, false},
        {"one picture long after the others",
         [](LoopingStage& s, QPointF&, QSize&, double& now) {
             s.show(1);
             now += 2.5;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopingStage stage;
        StageHitRegionCache cache, measuring;
        double now = 50;
        for (int i = 0; i < 8; ++i, now += 0.125) {
            stage.show(i % 4);
            cache.steadyRegion(stage.scene, origin, 1, pixels, now);
            measuring.steadyRegion(stage.scene, origin, 1, pixels, now);
        }
        stage.show(3);
        QPointF at = origin;
        QSize size = pixels;
        c.next(stage, at, size, now);
        const std::vector<QRect> kept = cache.last();
        EXPECT_EQ(cache.holds(stage.places(), at, 1, size, now), c.holds);
        const std::vector<QRect>& measured = measuring.steadyRegion(stage.scene, at, 1, size, now);
        if (c.holds) {
            EXPECT_EQ(cache.last(), kept);
            EXPECT_EQ(measured, kept) << "measuring would have changed the region";
        }
    }
}

// Held frames count their pictures as shown: a loop that goes round for longer than the steady
// memory without being measured is still known, and the region never changes.
TEST(StageHitRegionCache, ALoopHeldForLongStaysKnown)
{
    const QPointF origin(10, 30);
    const QSize pixels(400, 160);
    LoopingStage stage;
    StageHitRegionCache cache;
    double now = 50;
    for (int i = 0; i < 8; ++i, now += 0.125) {
        stage.show(i % 4);
        cache.steadyRegion(stage.scene, origin, 1, pixels, now);
    }
    const std::vector<QRect> region = cache.last();
    ASSERT_FALSE(region.empty());
    for (int i = 0; i < 48; ++i, now += 0.125) { // six seconds
        stage.show(i % 4);
        ASSERT_TRUE(cache.holds(stage.places(), origin, 1, pixels, now)) << "frame " << i;
    }
    EXPECT_EQ(cache.last(), region);
    // A plain region is exact for its one picture: nothing else holds it.
    StageHitRegionCache plain;
    plain.region(stage.scene, origin, 1, pixels);
    EXPECT_FALSE(plain.holds(stage.places(), origin, 1, pixels, now));
}

namespace {

// A package whose still is 64 × 64 pixels with its lower left quarter opaque.
ObjectPackage quarterPackage(const TempFolder& folder, const QString& name, std::vector<QString> tags = {},
                             const QString& maker = QStringLiteral("test/"))
{
    QImage still(64, 64, QImage::Format_ARGB32);
    still.fill(Qt::transparent);
    QPainter(&still).fillRect(QRect(0, 32, 32, 32), Qt::black);
    const QString root = folder.file(name);
    folder.write(name + QStringLiteral("/look/still.png"), pngBytes(still));
    Look look;
    look.still = QStringLiteral("look/still.png");
    ObjectManifest manifest(ObjectID(maker + name), LocalizedText{{QStringLiteral("en"), name}},
                            look);
    manifest.tags = std::move(tags);
    ObjectPackage package(root, manifest);
    package.save();
    // Its still decoded, as it is once the ledge has shown the piece.
    Stills::arrivedImage(*package.url(look.still));
    return package;
}

Instance placed(double x, bool flipped)
{
    return Instance(QUuid::createUuid(), ObjectID(QStringLiteral("test/quarter")),
                    Placement(x, Placement::Layer::ledge, 1, flipped), {}, {}, QDateTime());
}

} // namespace

TEST(StageHitPiece, MirroringFollowsFacingAndFlip)
{
    TempFolder folder;
    const ObjectPackage package = quarterPackage(folder, QStringLiteral("quarter"));
    const StageGeometry geometry;
    StageInteraction interaction;
    Life::Setup setup;
    Life life(setup);

    struct Case {
        bool facingLeft, flipped, mirrored;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const Case& c : cases) {
        const Instance instance = placed(0.4, c.flipped);
        life.facingLeft = c.facingLeft;
        life.x = 0.4;
        const StageHitPiece piece = stageHitPiece(instance, package, &life, geometry, interaction, std::nullopt);
        EXPECT_EQ(piece.mirrored, c.mirrored) << c.facingLeft << c.flipped;

        // The ink is where the figure draws it: at the bottom left, or at the bottom right mirrored.
        StageHitScene scene{{piece}, {}};
        const QRectF f = piece.frame;
        const QPointF lowerLeft(f.left() + f.width() * 0.2, f.top() + f.height() * 0.8);
        const QPointF lowerRight(f.left() + f.width() * 0.8, f.top() + f.height() * 0.8);
        EXPECT_EQ(stageTarget(scene, c.mirrored ? lowerRight : lowerLeft), StageTarget::object(instance.id()));
        EXPECT_EQ(stageTarget(scene, c.mirrored ? lowerLeft : lowerRight), std::nullopt);
    }
}

TEST(StageHitPiece, StandsWhereItIsDrawn)
{
    TempFolder folder;
    const ObjectPackage package = quarterPackage(folder, QStringLiteral("quarter"));
    const StageGeometry geometry;
    StageInteraction interaction;
    const Instance instance = placed(0.2, false);
    const double aspect = Stills::arrivedAspect(package);
    const auto frameAt = [&](double x) { return geometry.pieceFrame(instance, package, aspect, x, 0.5); };

    // Without an engine: the placement's x.
    EXPECT_EQ(stageHitPiece(instance, package, nullptr, geometry, interaction, 1).frame, frameAt(0.2));
    // With one: where the engine has walked to.
    Life life{Life::Setup{}};
    life.x = 0.6;
    EXPECT_EQ(stageHitPiece(instance, package, &life, geometry, interaction, 1).frame, frameAt(0.6));
    // While carried: at the carried x; another piece's carry changes nothing.
    interaction.setCarry(StageInteraction::Carry{QUuid::createUuid(), 0.9});
    EXPECT_EQ(stageHitPiece(instance, package, &life, geometry, interaction, 1).frame, frameAt(0.6));
    interaction.setCarry(StageInteraction::Carry{instance.id(), 0.9});
    const StageHitPiece carried = stageHitPiece(instance, package, &life, geometry, interaction, 1);
    EXPECT_EQ(carried.frame, frameAt(0.9));
    EXPECT_NE(frameAt(0.9), frameAt(0.6));
    ASSERT_TRUE(carried.silhouette);
    EXPECT_EQ(carried.silhouette->bounds(), QRectF(0, 0.5, 0.5, 0.5));
    EXPECT_FALSE(carried.toolScreen); // not a tool
}

TEST(StageHitPiece, ToolControlsOfThePanelsWindow)
{
    TempFolder folder;
    ObjectPackage package = quarterPackage(folder, QStringLiteral("clock"), {QStringLiteral("local-tool")}, QStringLiteral("local/"));
    folder.write(QStringLiteral("clock/surfaces.json"), R"({"screen": [0.1, 0.2, 0.8, 0.5]})");
    const StageGeometry geometry;
    StageInteraction interaction;
    const Instance instance = placed(0.5, false);
    interaction.toolControls[instance.id()][7] = {QRectF(0, 0, 0.5, 0.5)};
    interaction.toolControls[instance.id()][8] = {QRectF(0.5, 0.5, 0.5, 0.5)};

    const auto onWindow = stageHitPiece(instance, package, nullptr, geometry, interaction, 8);
    EXPECT_EQ(onWindow.toolScreen, QRectF(0.1, 0.2, 0.8, 0.5));
    EXPECT_EQ(onWindow.controls, (QList<QRectF>{QRectF(0.5, 0.5, 0.5, 0.5)}));
    // A window that reported nothing has no controls; no window at all leaves the list out.
    EXPECT_EQ(stageHitPiece(instance, package, nullptr, geometry, interaction, 9).controls, QList<QRectF>{});
    EXPECT_FALSE(stageHitPiece(instance, package, nullptr, geometry, interaction, std::nullopt).controls);
}

// The input region follows moving pieces on every frame while the pointer may be over the panel,
// and at most four times a second while it is away; a steady region is looked at on every frame.
// A region held back names when it is due.
TEST(StageRegionPace, AwayFromThePanelAChangedRegionWaitsAQuarterSecond)
{
    struct Step {
        double now;
        bool away;
        bool due;
        bool changes; // when worked out
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"pointer inside: every frame",
         {{10.0, false, true, true}, {10.033, false, true, true}, {10.066, false, true, true}}},
        {"pointer away: a quarter second after the last change",
         {{10.0, true, true, true}, {10.033, true, false, false}, {10.249, true, false, false},
          {10.25, true, true, true}, {10.3, true, false, false}}},
        {"pointer away, region steady: every frame",
         {{10.0, true, true, false}, {10.033, true, true, false}, {10.066, true, true, false}}},
        {"pointer coming in: exact on the next frame",
         {{10.0, true, true, true}, {10.033, true, false, false}, {10.066, false, true, true},
          {10.1, false, true, true}}},
        {"a clock that went back does not stall the region",
         {{10.0, true, true, true}, {9.0, true, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageRegionPace pace;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.now);
            EXPECT_EQ(pace.due(s.now, s.away), s.due);
            if (pace.due(s.now, s.away)) {
                pace.worked(s.now, s.changes);
            } else {
                // A region held back is due later, and is due then without another change.
                EXPECT_GT(pace.dueAt(), s.now);
                EXPECT_TRUE(pace.due(pace.dueAt(), true));
            }
        }
    }
}
