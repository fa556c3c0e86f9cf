// The stage board, the sky band and their redraw discipline (offscreen, software renderer).
#include "Settled.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "stage/SkyView.h"
#include "stage/StageBoard.h"
#include "stage/StageController.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/SystemHooks.h"
#include "world/WeatherInSky.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Members are built in declaration order and destroyed in reverse, and the constructors rely on
// it: settings needs folder, hooks needs source and clock, guard needs hooks, source and settings,
// and world needs settings and hooks. Boards and sky views are locals of the tests, so they leave
// the scene before the window whose contentItem() is their parent goes.
struct Board : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    ManualClock clock{QDateTime::fromSecsSinceEpoch(978307200 + 800000000)};
    SystemHooks hooks{source, clock};
    PowerGuard guard{hooks, source, settings};
    // The callback ignores its argument and answers glass, so no test depends on which material
    // the world asks for.
    World world{settings, hooks, [](const QString&) { return LedgeMaterial::glass(); }};
    QQuickWindow window;

    void SetUp() override
    {
        // Room for the whole canvas of geometry(): 800 + 2 * 20 = 840 wide and 99 + 13 + 64 = 176
        // high. The window has to be shown because the redraw test counts the frames it really
        // draws.
        window.resize(900, 260);
        window.show();
    }

    // For the 64 high dock the headroom is round(64 * 1.55) = 99 and the lip round(64 * 0.2) = 13,
    // or 0 when flat. Fields not set here keep the defaults of StageGeometry.
    static StageGeometry geometry(bool flat = false)
    {
        StageGeometry g;
        g.dock = QSizeF(800, 64);
        g.margin = 20;
        g.vanishingHeight = 594;
        g.flat = flat;
        return g;
    }
};

TEST_F(Board, LayersFollowTheWeatherTheSkyAndTheFlatStage)
{
    struct Case {
        Weather weather;
        double sky;
        bool flat;
        bool particles;
        bool ledge;
        bool rain;
    } cases[] = {
        {Weather::clear, 100, false, false, true, false},
        {Weather::rain, 100, false, true, true, true},
        {Weather::rain, 0, false, true, true, true},
        {Weather::snow, 100, false, true, true, false},
        {Weather::fireflies, 100, false, true, true, false},
        {Weather::fireflies, 0, false, false, true, false}, // no sky band: no fireflies
        {Weather::rain, 100, true, true, false, false},     // flat: weather, but no ledge
        {Weather::clear, 100, true, false, false, false},
    };
    // One board goes through all the rows, so each row also tests the change from the row before.
    // Between the two firefly rows only the sky drops, from 100 to 0, and that alone has to stop
    // particles that were running.
    StageBoard board(guard, clock, &world, window.contentItem());
    for (const Case& c : cases) {
        const std::string name = rawValue(c.weather).toStdString() + " sky " + std::to_string(int(c.sky))
                                 + (c.flat ? " flat" : "");
        world.setWeather(c.weather);
        // The layers are read straight after this call, with no turn of the event loop, so apply()
        // has to switch them before it returns.
        board.apply(geometry(c.flat), c.sky);
        const StageGeometry g = geometry(c.flat);
        // The flat rows have a lower canvas: without the lip it is 99 + 64 = 163 high instead of
        // 176.
        EXPECT_EQ(board.size(), g.canvasSize()) << name;
        EXPECT_EQ(board.particles()->isVisible(), c.particles) << name;
        EXPECT_EQ(board.particles()->running(), c.particles) << name;
        EXPECT_EQ(board.face()->isVisible(), c.ledge) << name;
        EXPECT_EQ(board.rain()->isVisible(), c.rain) << name;
        EXPECT_EQ(board.rain()->running(), c.rain) << name;
        if (c.particles) {
            // The headroom band at the top, its field running on up through the sky band.
            EXPECT_EQ(board.particles()->position(), QPointF(0, 0)) << name;
            EXPECT_EQ(board.particles()->size(), QSizeF(840, g.headroom())) << name;
            // With a sky of 100 the field is 99 + 100 = 199 high and the layer looks at it from
            // 100 down, so it shows the lowest 99. With a sky of 0 the field is just the 99 of the
            // headroom and the offset is 0.
            EXPECT_EQ(board.particles()->fieldHeight(), g.headroom() + c.sky) << name;
            EXPECT_EQ(board.particles()->yOffset(), c.sky) << name;
        }
    }
    // Back to front: particles, ledge, rain, the (empty) place of the tool islands; none takes clicks.
    EXPECT_LT(board.particles()->z(), board.face()->z());
    EXPECT_LT(board.face()->z(), board.rain()->z());
    EXPECT_LT(board.rain()->z(), board.toolIslands()->z());
    EXPECT_TRUE(board.toolIslands()->childItems().isEmpty());
    EXPECT_EQ(board.toolIslands()->size(), board.size());
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QQuickItem* layer : {static_cast<QQuickItem*>(&board), static_cast<QQuickItem*>(board.particles()),
                              static_cast<QQuickItem*>(board.face()), static_cast<QQuickItem*>(board.rain())})
        EXPECT_EQ(layer->acceptedMouseButtons(), Qt::NoButton);
}

TEST_F(Board, NothingRedrawsWhileNothingMoves)
{
    StageBoard board(guard, clock, &world, window.contentItem());
    board.apply(geometry(), 120);
    int frames = 0;
    // The connection has no context object, so the lambda runs directly inside the signal and
    // frames is up to date as soon as a frame is rendered.
    QObject::connect(&window, &QQuickWindow::afterRendering, [&frames] { ++frames; });
    window.grabWindow(); // the first picture
    // and any frame the window still owed for being shown
    ASSERT_TRUE(Settled::waitForRest([&frames] { return frames; })) << "the window never stops drawing";
    // The counts are taken only once the window has come to rest; a start-up frame arriving later
    // would otherwise look like a needless redraw.
    const int facePaints = board.face()->paintCount();
    const int stillRain = board.rain()->paintCount();
    const int framesBefore = frames;
    ASSERT_GE(facePaints, 1);

    // The world says the time of day again and the weather is set to what it was: nothing to redraw.
    hooks.poll();
    world.setWeather(Weather::clear);
    // Runs the event loop so that a repaint queued by the two calls above has time to happen.
    // Without the wait the comparisons would pass even if one were pending.
    QTest::qWait(400);
    EXPECT_EQ(board.face()->paintCount(), facePaints);
    EXPECT_EQ(board.rain()->paintCount(), stillRain);
    EXPECT_FALSE(board.particles()->running());
    EXPECT_EQ(frames, framesBefore);

    // The same board in the rain draws frame after frame, the face itself still only when changed.
    world.setWeather(Weather::rain);
    const int rainPaints = board.rain()->paintCount();
    // The wait ends at the third new paint; the minute is only an upper limit for a slow machine.
    // Three paints show an animation, where one could be the single repaint for the change of
    // weather.
    EXPECT_TRUE(QTest::qWaitFor([&] { return board.rain()->paintCount() >= rainPaints + 3; }, 60000));
    EXPECT_GT(frames, framesBefore);
    const int faceInRain = board.face()->paintCount();
    EXPECT_EQ(faceInRain, facePaints + 1); // the wet sheen, once
    // Paused by the guard: the streaks stop and nothing redraws any more.
    source.setScreenLocked(true);
    // The frame under way when the guard paused may still come; after that, nothing.
    ASSERT_TRUE(Settled::waitForRest([&] { return frames + board.rain()->paintCount(); }))
        << "the rain goes on drawing while paused";
    // The wait above watches the sum of two counters that only grow, so it rests only when both
    // do. These baselines must come after it, or the last frame under way would count against the
    // pause.
    const int pausedPaints = board.rain()->paintCount();
    const int pausedFrames = frames;
    QTest::qWait(300);
    EXPECT_EQ(board.rain()->paintCount(), pausedPaints);
    EXPECT_EQ(frames, pausedFrames);
    // Pausing stops the motion but leaves the look of the ledge alone, so the face keeps the paint
    // it got when the rain began.
    EXPECT_EQ(board.face()->paintCount(), faceInRain);
}

TEST_F(Board, FollowsTheStageModel)
{
    StageModel model;
    StageBoard board(guard, clock, &world, window.contentItem());
    // follow() takes over the model's present values at once, as the next two checks show before
    // anything has changed. Later changes arrive through the model's setters, with no call to
    // apply().
    board.follow(&model);
    EXPECT_EQ(board.stageGeometry(), model.geometry());
    EXPECT_EQ(board.skyHeight(), model.skyHeight());
    model.setGeometry(geometry(true));
    model.setSkyHeight(77);
    EXPECT_EQ(board.stageGeometry(), geometry(true));
    EXPECT_EQ(board.skyHeight(), 77);
    EXPECT_FALSE(board.face()->isVisible());
}

TEST_F(Board, SkyWeatherIsNeverTallerThanTheBand)
{
    SkyView sky(guard, clock, nullptr, &world, window.contentItem());
    // The band's height has to be set before apply(), which limits the weather to it.
    sky.setSize(QSizeF(840, 300));
    world.setWeather(Weather::snow);
    struct Case {
        double skyHeight;
        // shown is the smaller of skyHeight and the band's 300. A sky of 500 gives 300 at y 0, a
        // sky of 120 gives 120 at y 180, and a sky of 0 leaves an empty item at y 300 that must
        // not run.
        double shown;
    } cases[] = {{500, 300}, {120, 120}, {0, 0}};
    for (const Case& c : cases) {
        sky.apply(geometry(), c.skyHeight);
        EXPECT_EQ(sky.weather()->size(), QSizeF(840, c.shown)) << c.skyHeight;
        EXPECT_EQ(sky.weather()->y(), 300 - c.shown) << c.skyHeight; // at the band's bottom
        // The headroom of 99 is passed on whole even where the weather's height is cut.
        EXPECT_EQ(sky.weather()->headroom(), geometry().headroom()) << c.skyHeight;
        EXPECT_EQ(sky.weather()->running(), c.shown >= 1) << c.skyHeight;
    }
    // A band with room enough, 120, still runs nothing in clear weather: both the height and the
    // weather have to call for it.
    world.setWeather(Weather::clear);
    sky.apply(geometry(), 120);
    EXPECT_FALSE(sky.weather()->running());
}

TEST_F(Board, SkyPiecesStandOverTheirRunPositionAndMissingPackagesDrawNothing)
{
    Shelf shelf(folder.file(QStringLiteral("data")), Shelf::starterFolder(), clock, settings);
    // The globe has to be among the starter packages, because its package is dereferenced further
    // down without another check.
    ASSERT_TRUE(shelf.templates().count(ObjectID(QStringLiteral("tarvel/glass-globe"))));
    const auto instance = [this](const QString& id, double x, Placement::Layer layer, bool flipped = false) {
        return Instance(QUuid::createUuid(), ObjectID(id), Placement(x, layer, 1.0, flipped), {}, {},
                        clock.now());
    };
    const std::vector<Instance> placed = {
        instance(QStringLiteral("tarvel/glass-globe"), 0.25, Placement::Layer::sky),
        instance(QStringLiteral("tarvel/no-such-piece"), 0.5, Placement::Layer::sky),
        instance(QStringLiteral("tarvel/potted-plant"), 0.5, Placement::Layer::ledge),
        instance(QStringLiteral("tarvel/glass-globe"), 0.75, Placement::Layer::sky, true),
    };
    shelf.setInstances(placed);

    SkyView sky(guard, clock, &shelf, &world, window.contentItem());
    sky.setSize(QSizeF(840, 300));
    sky.apply(geometry(), 300);
    const auto objects = sky.objects();
    // An assertion, not an expectation, since the lines below index both objects. They keep the
    // order of placed, so they match its entries 0 and 3.
    ASSERT_EQ(objects.size(), 2u); // the missing package and the ledge piece draw nothing
    EXPECT_EQ(objects[0]->instanceID(), placed[0].id());
    EXPECT_EQ(objects[1]->instanceID(), placed[3].id());

    const ObjectPackage globe = *shelf.package(placed[0]);
    const StageGeometry g = geometry();
    const auto [lower, upper] = g.run();
    for (size_t i = 0; i < 2; ++i) {
        const double x = i == 0 ? 0.25 : 0.75;
        const QRectF frame = QRectF(objects[i]->position(), objects[i]->size());
        // Size is that of a piece half way back: the dock's 64 times 1.5, shrunk by half the depth
        // ratio, 13 / 594. That makes 96 * 0.98906, about 94.95 for each unit of the manifest's
        // height.
        const double h = globe.manifest.size.height * 64 * 1.5 * (1 - 0.5 * g.lip() / 594);
        EXPECT_NEAR(frame.height(), h, 1e-9);
        // The centre is the plain run position, and the second globe, which is flipped, is held to
        // the same rule: mirroring must not move it.
        EXPECT_NEAR(frame.center().x(), lower + x * (upper - lower), 1e-9);
        // The view ends at 300, but the stage's own top() lies 13 + 99 = 112 further down, so the
        // frame's bottom is at 412, outside the view's height.
        EXPECT_NEAR(frame.bottom(), 300 + g.lip() + g.headroom(), 1e-9);
    }
}

} // namespace
