#include "life/Figure.h"
#include "life/FigureEffects.h"
#include "life/FigureTextures.h"
#include "life/FigureView.h"
#include "life/ObjectArt.h"
#include "platform/AccessibilityDisplay.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "world/PowerGuard.h"
#include "world/SystemHooks.h"

#include "LocalizedText.h"
#include "ObjectManifest.h"
#include "TempFolder.h"

#include "Stills.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineF>
#include <QPainter>
#include <QTest>
#include <QQuickItem>
#include <QQuickWindow>

#include <set>

using namespace TarvelKit;

namespace {

const QColor green(0, 200, 0), blue(0, 0, 220), red(220, 0, 0), yellow(230, 230, 0);

// A piece with a still (top half red on the left, yellow on the right, bottom half clear), a two
// frame walk on a sheet (green, then blue) and an optional damaged sheet.
struct FigurePackage {
    TempFolder folder;
    std::optional<ObjectPackage> package;

    explicit FigurePackage(std::vector<Motion> motion = {}, bool damagedSheet = false)
    {
        const QString root = folder.path() + QStringLiteral("/piece");
        QDir().mkpath(root + QStringLiteral("/look"));
        QImage still(40, 40, QImage::Format_ARGB32);
        still.fill(Qt::transparent);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                still.setPixelColor(x, y, x < 20 ? red : yellow);
        still.save(root + QStringLiteral("/look/still.png"));
        QImage sheet(40, 20, QImage::Format_ARGB32);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                sheet.setPixelColor(x, y, x < 20 ? green : blue);
        if (damagedSheet) {
            QFile f(root + QStringLiteral("/look/walk.png"));
            f.open(QIODevice::WriteOnly);
            f.write("\x89PNG not really");
        } else {
            sheet.save(root + QStringLiteral("/look/walk.png"));
        }
        ObjectManifest m = ObjectManifest::pet(ObjectID(QStringLiteral("me/figure")),
                                               LocalizedText{{QStringLiteral("en"), QStringLiteral("Figure")}},
                                               QStringLiteral("stand"), 1, 0);
        m.look.still = QStringLiteral("look/still.png");
        m.look.poses.clear();
        m.look.motion = std::move(motion);
        Clip walk;
        walk.sheet = QStringLiteral("look/walk.png");
        walk.frames = {FrameRect(0, 0, 20, 20), FrameRect(20, 0, 20, 20)};
        walk.fps = 2;
        m.look.clips = {{QStringLiteral("walk"), walk}};
        m.size.foot = 0;
        package.emplace(root, m);
        ObjectArt::evict(root);
    }
};

bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The piece's walk sheet decoded and kept, as the sheet queue leaves it for the figures.
void rememberWalkSheet(const FigurePackage& piece)
{
    const QString sheetPath = *piece.package->url(QStringLiteral("look/walk.png"));
    ObjectArt::rememberSheet(ObjectArt::decodeImage(sheetPath), sheetPath);
}

// Makes `t` a glide along the ledge from `x0`, `step` further at each of its samples.
void glideAlong(LifeTimeline& t, double x0, double step)
{
    for (size_t i = 0; i < t.samples.size(); ++i) {
        t.samples[i].x = x0 + step * double(i);
        t.samples[i].moving = true;
    }
}

LifeTimeline walkTimeline(double start, qint64 id = 1)
{
    LifeTimeline t;
    t.id = id;
    t.start = start;
    for (int i = 0; i < 60; ++i)
        t.samples.push_back({Choreographer::Frame::clip(QStringLiteral("walk"), i < 30 ? 0 : 1), 0.5, false, false});
    return t;
}

LifeTimeline holdTimeline(std::optional<Choreographer::Frame> frame = std::nullopt, double x = 0.5)
{
    LifeTimeline t;
    t.id = 2;
    t.start = 0;
    t.samples.push_back({std::move(frame), x, false, false});
    return t;
}

struct Stage {
    QQuickWindow window;
    double clock = 10;
    AccessibilityDisplay display{false};

    Stage()
    {
        window.resize(100, 100);
        window.contentItem()->setSize({100, 100});
        window.setColor(Qt::white);
    }

    std::unique_ptr<Figure> make(const ObjectPackage& p, bool hostMotion = false,
                                 std::optional<double> maxFrameRate = std::nullopt, double phase = 0,
                                 std::optional<double> maxRestingFrameRate = std::nullopt)
    {
        FigureEnvironment services;
        services.maxFrameRate = maxFrameRate;
        services.maxRestingFrameRate = maxRestingFrameRate;
        services.mediaTime = [this] { return clock; };
        services.sharedServices = false;
        services.display = &display;
        services.phase = phase;
        auto f = std::make_unique<Figure>(p, hostMotion, window.contentItem(), services);
        f->visibleTest = [] { return true; };
        return f;
    }

    // What the window shows once the pictures asked for have come from their workers.
    QColor probe(int x, int y)
    {
        Stills::waitForArrivals();
        return window.grabWindow().pixelColor(x, y);
    }
};

// A figure mid-breath (its quickest) and tall: each grid frame of its breath moves its top by more
// than the idle tolerance, so it draws on every one.
constexpr double midBreath = 0.85;
const QSizeF tall(40, 400);

bool near(QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

} // namespace

TEST(Figure, DrawsTheTimelineFramesAtTheirMoments)
{
    FigurePackage piece;
    rememberWalkSheet(piece);
    Stage stage;
    auto figure = stage.make(*piece.package);
    figure->resize({40, 40});
    figure->renderer().show(walkTimeline(10));
    EXPECT_TRUE(near(stage.probe(20, 20), green)) << stage.probe(20, 20).name().toStdString();
    // The next jump is the second segment's start, half a second later.
    ASSERT_TRUE(figure->nextWake());
    EXPECT_NEAR(*figure->nextWake(), 10.5, 1e-6);
    stage.clock = 10.6;
    figure->render();
    EXPECT_TRUE(near(stage.probe(20, 20), blue));
    // After the end the final drawing stays and nothing is scheduled.
    stage.clock = 20;
    figure->render();
    EXPECT_TRUE(near(stage.probe(20, 20), blue));
    EXPECT_FALSE(figure->nextWake());
    EXPECT_TRUE(near(stage.probe(60, 60), Qt::white)); // outside the 40 × 40 box
}

TEST(Figure, StillStandsOnTheGroundAndMirrors)
{
    FigurePackage piece;
    Stage stage;
    auto figure = stage.make(*piece.package);
    figure->resize({40, 40});
    figure->renderer().show(holdTimeline());
    // The still's drawn top half is lowered onto the ground line (the box's bottom): the top of
    // the box is clear, the bottom shows red on the left and yellow on the right.
    EXPECT_TRUE(near(stage.probe(10, 5), Qt::white)) << stage.probe(10, 5).name().toStdString();
    EXPECT_TRUE(near(stage.probe(10, 34), red)) << stage.probe(10, 34).name().toStdString();
    EXPECT_TRUE(near(stage.probe(30, 34), yellow));
    figure->flipped = true;
    figure->render();
    EXPECT_TRUE(near(stage.probe(10, 34), yellow));
    EXPECT_TRUE(near(stage.probe(30, 34), red));
}

// On the app's clock a figure already drawn on screen shows a new plan of its life on the next line
// of the glide's grid, where the other figures draw, never in a frame of its own before it.
TEST(Figure, ANewPlanOfAFigureOnScreenShowsOnTheNextLineOfTheGrid)
{
    FigurePackage piece;
    Stage stage;
    FigureEnvironment services;
    services.sharedServices = false;
    services.display = &stage.display; // no mediaTime: the app's own clock
    Figure figure(*piece.package, false, stage.window.contentItem(), services);
    figure.visibleTest = [] { return true; };
    figure.placement = [](double x) { return QPointF(x * 100, 0); };
    figure.resize({20, 20});
    figure.renderer().show(holdTimeline(std::nullopt, 0.1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return figure.position().x() == 10; }, 60000));

    for (const double x : {0.5, 0.3}) {
        const double shownAt = steadyMediaTime();
        const double line = (std::floor(shownAt * Figure::glideGrid + 1e-9) + 1) / Figure::glideGrid;
        const QPointF before = figure.position();
        figure.renderer().show(holdTimeline(std::nullopt, x));
        EXPECT_EQ(figure.position(), before) << "not before the next line of the grid";
        ASSERT_TRUE(QTest::qWaitFor([&] { return figure.position() != before; }, 60000));
        EXPECT_GE(steadyMediaTime(), line);
        EXPECT_EQ(figure.position().x(), x * 100);
    }
}

TEST(Figure, AFigureNotYetSizedDrawsOnlyAfterItsFirstResize)
{
    FigurePackage piece;
    Stage stage;
    auto figure = stage.make(*piece.package);
    figure->renderer().show(holdTimeline());
    EXPECT_TRUE(near(stage.probe(10, 34), Qt::white));
    figure->resize({40, 40});
    EXPECT_TRUE(near(stage.probe(10, 34), red));
}

TEST(Figure, IdleMotionRunsOnlyWhileNothingAsksForStillness)
{
    FigurePackage piece({Motion::breathe, Motion::sway});
    Stage stage;
    auto figure = stage.make(*piece.package, true, std::nullopt, midBreath);
    figure->resize(tall);
    figure->renderer().show(holdTimeline());
    ASSERT_TRUE(figure->hasAnimation(QStringLiteral("breathe")));
    ASSERT_TRUE(figure->hasAnimation(QStringLiteral("sway")));
    // Breathing asks for frames at the low end of its range (10 a second, on the glide's grid), not 60.
    ASSERT_TRUE(figure->nextWake());
    EXPECT_LE(*figure->nextWake() - stage.clock, 1.0 / 10 + 1e-9);
    EXPECT_GT(*figure->nextWake() - stage.clock, 1.0 / 60);

    stage.display.setReduceMotion(true);
    EXPECT_FALSE(figure->hasAnimation(QStringLiteral("breathe")));
    EXPECT_FALSE(figure->nextWake()) << "a still figure must not wake";
    stage.display.setReduceMotion(false);
    EXPECT_TRUE(figure->hasAnimation(QStringLiteral("breathe")));

    // Not shown: no idle motion; host motion off: none either, but reactions still play.
    figure->visibleTest = [] { return false; };
    figure->restartMotion();
    EXPECT_FALSE(figure->hasAnimation(QStringLiteral("breathe")));
    auto noHost = stage.make(*piece.package, false);
    noHost->resize({40, 40});
    noHost->startIdleMotion();
    EXPECT_FALSE(noHost->hasAnimation(QStringLiteral("breathe")));
    noHost->playReaction(Motion::spin);
    EXPECT_TRUE(noHost->hasAnimation(QStringLiteral("reaction")));
    // Half way through a spin the drawing is mirrored by the host's scale.
    stage.clock += 0.35;
    EXPECT_NEAR(noHost->shownAt(stage.clock).scaleX, -1, 1e-9);
    stage.clock += 1;
    EXPECT_NEAR(noHost->shownAt(stage.clock).scaleX, 1, 1e-9);
}

// A figure limited to a frame rate (the ledge preview's) wakes on the grid of that rate, however
// its animations would wake it: breathing (10 a second), a clip's jump on the grid, one between.
TEST(Figure, ALimitedFigureWakesOnlyOnTheGridOfItsLimit)
{
    FigurePackage breathing({Motion::breathe, Motion::sway});
    FigurePackage walking;
    rememberWalkSheet(walking);
    struct Case {
        const char* name;
        bool idle;
        double at; // the clock, and the walk's start
        double wake;
    } cases[] = {
        {"breathing, on a line of the grid", true, 10.0, 10.25},
        {"breathing, between lines", true, 10.03, 10.25},
        // The line just after would move it by a hundredth of a pixel: the next one.
        {"breathing, just before a line", true, 10.249, 10.5},
        {"a jump on a line (10.5)", false, 10.0, 10.5},
        {"a jump between lines (10.6)", false, 10.1, 10.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        stage.clock = c.at;
        auto figure = stage.make(*(c.idle ? breathing : walking).package, c.idle, 4.0, midBreath);
        figure->resize(c.idle ? tall : QSizeF(40, 40));
        figure->renderer().show(c.idle ? holdTimeline() : walkTimeline(c.at));
        ASSERT_TRUE(figure->nextWake());
        EXPECT_NEAR(*figure->nextWake(), c.wake, 1e-6);
    }
    // The same breathing unlimited wakes at its own rate, between the lines of that grid.
    Stage stage;
    stage.clock = 10.03;
    auto own = stage.make(*breathing.package, true, std::nullopt, midBreath);
    own->resize(tall);
    own->renderer().show(holdTimeline());
    ASSERT_TRUE(own->nextWake());
    EXPECT_NEAR(*own->nextWake(), 10.1, 1e-6);
}

// A figure with a lower limit for rest (the ledge preview's resting pieces) breathes on the grid of
// that limit, while a change of picture keeps the finer grid of its other limit.
TEST(Figure, ALimitedFigureAtRestBreathesOnTheCoarserGridOfItsRestingLimit)
{
    FigurePackage breathing({Motion::breathe, Motion::sway});
    FigurePackage walking;
    rememberWalkSheet(walking);
    struct Case {
        const char* name;
        bool idle;
        double at;
        double wake;
    } cases[] = {
        {"breathing, on a line of the resting grid", true, 10.0, 10.5},
        {"breathing, on a line of the finer grid only", true, 10.25, 10.5},
        {"breathing, between lines", true, 10.53, 11.0},
        {"a jump between lines of the finer grid (10.6)", false, 10.1, 10.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        stage.clock = c.at;
        auto figure = stage.make(*(c.idle ? breathing : walking).package, c.idle, 4.0, midBreath, 2.0);
        figure->resize(c.idle ? tall : QSizeF(40, 40));
        figure->renderer().show(c.idle ? holdTimeline() : walkTimeline(c.at));
        ASSERT_TRUE(figure->nextWake());
        EXPECT_NEAR(*figure->nextWake(), c.wake, 1e-6);
    }

    // Over 5 s a tall breathing figure (every line moves it by more than the tolerance) draws on
    // each line of its grid: twice a second at rest, four times with the one limit alone.
    struct Run {
        std::optional<double> resting;
        double grid;
        int frames;
    } runs[] = {{2.0, 0.5, 10}, {std::nullopt, 0.25, 20}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.grid);
        Stage stage;
        stage.clock = 10;
        auto figure = stage.make(*breathing.package, true, 4.0, midBreath, r.resting);
        figure->resize(tall);
        figure->renderer().show(holdTimeline());
        const qint64 before = figure->updatesRequested();
        while (figure->nextWake() && *figure->nextWake() <= 15 + 1e-9) {
            stage.clock = *figure->nextWake();
            const double lines = stage.clock / r.grid;
            EXPECT_NEAR(lines, std::round(lines), 1e-6) << "a wake off the grid at " << stage.clock;
            figure->tick();
        }
        EXPECT_EQ(figure->updatesRequested() - before, r.frames);
    }
}

TEST(Figure, SheetsAreDecodedOffTheMainThreadAndRequestedOncePerTimeline)
{
    FigurePackage piece;
    Stage stage;
    auto figure = stage.make(*piece.package);
    figure->resize({40, 40});
    const int before = ObjectArt::sheetJobsStarted();
    figure->renderer().show(walkTimeline(10, 5));
    EXPECT_EQ(ObjectArt::sheetJobsStarted(), before + 1);
    // The completion renders again with the decoded frames.
    ASSERT_TRUE(waitFor([&] { return near(stage.probe(20, 20), green); }));

    FigurePackage damaged({}, true);
    auto broken = stage.make(*damaged.package);
    broken->resize({40, 40});
    const int jobs = ObjectArt::sheetJobsStarted();
    broken->renderer().show(walkTimeline(10, 6));
    EXPECT_EQ(ObjectArt::sheetJobsStarted(), jobs + 1);
    const QString path = *damaged.package->url(QStringLiteral("look/walk.png"));
    ASSERT_TRUE(waitFor([&] { return ObjectArt::isUnusableSheet(path); }));
    QCoreApplication::processEvents();
    broken->render();
    broken->render();
    EXPECT_EQ(ObjectArt::sheetJobsStarted(), jobs + 1) << "a sheet that cannot be used is not asked for again";
}

TEST(Figure, PlacementCarryAndTheMoon)
{
    FigurePackage piece;
    Stage stage;
    auto figure = stage.make(*piece.package);
    figure->resize({20, 20});
    figure->placement = [](double x) { return QPointF(80 * x, 10); };
    figure->renderer().show(holdTimeline(std::nullopt, 0.25));
    EXPECT_EQ(figure->position(), QPointF(20, 100 - 10 - 20));
    // Drawn where it is placed: the still's lowered half on the box's bottom (rows 80…89).
    EXPECT_TRUE(near(stage.probe(24, 86), red)) << stage.probe(24, 86).name().toStdString();
    EXPECT_TRUE(near(stage.probe(4, 86), Qt::white));
    figure->carried = 0.5;
    figure->render();
    EXPECT_EQ(figure->position(), QPointF(40, 100 - 16 - 20));
    // A figure already drawn is drawn again where it moved, not at the window's corner.
    EXPECT_TRUE(near(stage.probe(44, 80), red)) << stage.probe(44, 80).name().toStdString();
    EXPECT_TRUE(near(stage.probe(4, 14), Qt::white)) << stage.probe(4, 14).name().toStdString();
    figure->carried.reset();
    figure->render();
    EXPECT_EQ(figure->position(), QPointF(20, 70));
    EXPECT_TRUE(near(stage.probe(24, 86), red)) << stage.probe(24, 86).name().toStdString();
    EXPECT_TRUE(near(stage.probe(44, 80), Qt::white));
    // No effects layer (a preview) or no life: no moon.
    EXPECT_FALSE(figure->hasMoon());
}

TEST(Figure, BindsToALifeAndLetsItGo)
{
    FigurePackage piece;
    Stage stage;
    auto figure = stage.make(*piece.package);
    figure->resize({40, 40});
    Life::Setup setup;
    setup.look = piece.package->manifest.look;
    LifeEnvironment services;
    services.mediaTime = [&] { return stage.clock; };
    services.seed = 3;
    Life life(setup, services);
    life.running = true;
    figure->setLife(&life);
    EXPECT_EQ(figure->life(), &life);
    EXPECT_TRUE(figure->timeline()) << "the life hands its timeline to a new renderer";
    EXPECT_TRUE(life.live());
    ASSERT_EQ(life.currentRenderers().size(), 1u);
    figure->setLife(nullptr);
    EXPECT_TRUE(life.currentRenderers().empty());
    EXPECT_FALSE(life.live()) << "a life nobody shows stops running live";
}

TEST(FigureEffects, HeartsRiseFadeAndLeave)
{
    double clock = 5;
    QQuickWindow window;
    FigureEffects effects(window.contentItem(), [&] { return clock; });
    effects.setSize({100, 100});
    EXPECT_FALSE(effects.waking());
    effects.floatHeart({50, 10}, false);
    EXPECT_TRUE(effects.waking());
    clock = 5 + 0.6; // half way: 30 · (1 − 0.5²) = 22.5 points up, fully opaque, full size
    auto hearts = effects.heartsAt(clock);
    ASSERT_EQ(hearts.size(), 1u);
    EXPECT_NEAR(hearts[0].position.y(), 32.5, 1e-9);
    EXPECT_NEAR(hearts[0].opacity, 1, 1e-9);
    EXPECT_NEAR(hearts[0].scale, 1, 1e-9);
    clock = 7;
    EXPECT_TRUE(waitFor([&] { return !effects.waking(); }, 60000));
    EXPECT_EQ(effects.hearts(), 0);
    EXPECT_FALSE(FigureEffects::heartImage().isNull());
}

TEST(Figure, AFigureThatGainsItsPictureLaterIsDrawnWhereItStands)
{
    // First drawn with nothing to show (its sheet not decoded yet), then with the decoded frame.
    FigurePackage piece;
    const QString sheetPath = *piece.package->url(QStringLiteral("look/walk.png"));
    Stage stage;
    auto figure = stage.make(*piece.package);
    figure->resize({20, 20});
    figure->placement = [](double x) { return QPointF(80 * x, 10); };
    LifeTimeline t = walkTimeline(10, 9);
    for (auto& sample : t.samples)
        sample.x = 0.75;
    figure->renderer().show(t);
    // Grabbed before the main thread takes any event: the sheet's worker hands its picture in
    // through the event loop, so it cannot be there yet, however quick the worker was.
    EXPECT_TRUE(near(stage.window.grabWindow().pixelColor(70, 80), Qt::white));
    ObjectArt::rememberSheet(ObjectArt::decodeImage(sheetPath), sheetPath);
    figure->render();
    EXPECT_TRUE(near(stage.probe(70, 80), green)) << stage.probe(70, 80).name().toStdString();
    EXPECT_TRUE(near(stage.probe(5, 5), Qt::white));
}

TEST(Figure, ThePowerGuardsPauseStopsIdleMotionAndItsFrames)
{
    FigurePackage piece({Motion::breathe});
    TempFolder settingsFolder;
    Settings settings(settingsFolder.file(QStringLiteral("settings.conf")));
    FakeSystemSource source;
    ManualClock wall(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    SystemHooks hooks(source, wall);
    PowerGuard guard(hooks, source, settings);
    Stage stage;
    FigureEnvironment services;
    services.mediaTime = [&] { return stage.clock; };
    services.sharedServices = false;
    services.powerGuard = &guard;
    services.phase = 0;
    Figure figure(*piece.package, true, stage.window.contentItem(), services);
    figure.visibleTest = [] { return true; };
    figure.resize({40, 40});
    figure.renderer().show(holdTimeline());
    ASSERT_TRUE(figure.hasAnimation(QStringLiteral("breathe")));
    // The screens go to sleep: still, and no wake-ups.
    source.setScreensAsleep(true);
    ASSERT_TRUE(guard.weatherPaused());
    EXPECT_FALSE(figure.hasAnimation(QStringLiteral("breathe")));
    EXPECT_FALSE(figure.nextWake());
    figure.playReaction(Motion::wiggle);
    EXPECT_FALSE(figure.hasAnimation(QStringLiteral("reaction")));
    // Awake again: breathing resumes in the same phase.
    source.setScreensAsleep(false);
    EXPECT_TRUE(figure.hasAnimation(QStringLiteral("breathe")));
    EXPECT_DOUBLE_EQ(figure.phase(), 0);
}

TEST(Figure, AFigureNobodySeesNeverWakesAndAFastClipCannotFloodIt)
{
    FigurePackage piece({Motion::breathe});
    rememberWalkSheet(piece);
    Stage stage;
    auto figure = stage.make(*piece.package, true);
    figure->resize({40, 40});
    LifeTimeline loop = walkTimeline(10, 11);
    loop.tail = LifeTail::loop(QStringLiteral("walk"), 10);
    figure->renderer().show(loop);
    ASSERT_TRUE(figure->nextWake());
    figure->visibleTest = [] { return false; };
    figure->restartMotion();
    EXPECT_FALSE(figure->nextWake()) << "hidden: no idle motion and no loop frames";

    // A package asking for 1,000 frames a second is drawn at most 120 times a second.
    ObjectPackage fast = *piece.package;
    fast.manifest.look.clips[QStringLiteral("walk")].fps = 1000;
    auto quick = stage.make(fast, false);
    quick->resize({40, 40});
    LifeTimeline spin = walkTimeline(10, 12);
    for (size_t i = 0; i < spin.samples.size(); ++i)
        spin.samples[i].frame = Choreographer::Frame::clip(QStringLiteral("walk"), qint64(i % 2));
    quick->renderer().show(spin);
    ASSERT_TRUE(quick->nextWake());
    EXPECT_GE(*quick->nextWake() - stage.clock, 1.0 / 120 - 1e-9);
}

TEST(FigureView, BindsItsLifeOnlyWhileInAWindowAndLetsItGoForGood)
{
    FigurePackage piece;
    Stage stage;
    stage.window.show();
    Life::Setup setup;
    setup.look = piece.package->manifest.look;
    LifeEnvironment services;
    services.seed = 5;
    Life life(setup, services);
    life.running = true;
    auto* view = new FigureView(*piece.package, true, stage.window.contentItem());
    view->setSize({40, 40});
    view->setLife(&life);
    EXPECT_EQ(view->figure()->life(), &life);
    EXPECT_FALSE(view->contains({20, 20})) << "clicks go to what lies below";
    view->setParentItem(nullptr);
    EXPECT_EQ(view->figure()->life(), nullptr) << "out of its window: unbound";
    EXPECT_FALSE(life.live());
    view->setParentItem(stage.window.contentItem());
    EXPECT_EQ(view->figure()->life(), &life);
    delete view;
    EXPECT_TRUE(life.currentRenderers().empty());
    EXPECT_FALSE(life.live()) << "a dismantled view lets its life stop running live";
}

TEST(Figure, ASlowLoopIsDrawnOnTheBreathingGridAndAFastClipKeepsItsOwnTimes)
{
    FigurePackage piece({Motion::breathe});
    rememberWalkSheet(piece);
    Stage stage;
    stage.clock = 100.01;
    auto figure = stage.make(*piece.package, true, std::nullopt, midBreath);
    figure->resize(tall);
    // A 2 fps loop whose frames change off the grid: no wake of its own while breathing.
    LifeTimeline loop;
    loop.id = 21;
    loop.start = 100;
    loop.samples.push_back({Choreographer::Frame::clip(QStringLiteral("walk"), 0), 0.5, false, false});
    loop.tail = LifeTail::loop(QStringLiteral("walk"), 99.93);
    figure->renderer().show(loop);
    ASSERT_TRUE(figure->nextWake());
    EXPECT_NEAR(*figure->nextWake(), 100.1, 1e-9) << "the next 10-a-second grid frame";

    // The same clip at 20 frames a second is faster than the grid: its own key times wake it.
    ObjectPackage fast = *piece.package;
    fast.manifest.look.clips[QStringLiteral("walk")].fps = 20;
    auto quick = stage.make(fast, true);
    quick->resize({40, 40});
    loop.id = 22;
    quick->renderer().show(loop);
    ASSERT_TRUE(quick->nextWake());
    EXPECT_LT(*quick->nextWake(), 100.1);
    EXPECT_GE(*quick->nextWake(), 100.01 + 1.0 / 20 - 1e-9);
}

// A clip slower than the breathing grid changes its picture on the lines of the grid of its own rate,
// which every figure shares: two small breathing pieces whose 2 fps loops change at 100.26 and 100.40
// both show their next frame at 100.5, and hold each frame for the clip's half second. Between
// those lines their breath moves them too little to be drawn, so they sleep until 100.5.
TEST(Figure, ASlowClipChangesOnTheLinesOfItsOwnRateSharedByAllFigures)
{
    FigurePackage piece({Motion::breathe});
    rememberWalkSheet(piece);
    Stage stage;
    stage.clock = 100;
    std::vector<std::unique_ptr<Figure>> figures;
    for (const double origin : {99.76, 99.9}) {
        auto figure = stage.make(*piece.package, true);
        figure->resize({40, 40});
        LifeTimeline loop;
        loop.id = 30 + qint64(figures.size());
        loop.start = 100;
        loop.samples.push_back({Choreographer::Frame::clip(QStringLiteral("walk"), 0), 0.5, false, false});
        loop.tail = LifeTail::loop(QStringLiteral("walk"), origin);
        figure->renderer().show(loop);
        ASSERT_TRUE(figure->nextWake());
        EXPECT_NEAR(*figure->nextWake(), 100.5, 1e-9);
        figures.push_back(std::move(figure));
    }
    std::vector<std::vector<double>> changes(figures.size());
    std::vector<qint64> shown;
    for (const auto& f : figures)
        shown.push_back(f->drawn().contents.cacheKey() ^ qint64(f->drawn().rect.x() * 1000));
    for (int i = 1; i <= 16; ++i) {
        stage.clock = 100 + i / 8.0;
        for (size_t k = 0; k < figures.size(); ++k) {
            figures[k]->tick();
            const qint64 now = figures[k]->drawn().contents.cacheKey() ^ qint64(figures[k]->drawn().rect.x() * 1000);
            if (now != shown[k])
                changes[k].push_back(stage.clock);
            shown[k] = now;
        }
    }
    for (const auto& c : changes) {
        EXPECT_EQ(c, (std::vector<double>{100.5, 101.0, 101.5, 102.0}));
    }
}

// A walking piece keeps its pictures to its glide: the walk's frame changes half way through its
// second at 10.6 and shows on the first frame after it, not on the next line of the clip's 2 fps grid.
TEST(Figure, AWalkingPieceShowsItsNextPictureWithItsGlide)
{
    FigurePackage piece({Motion::breathe});
    rememberWalkSheet(piece);
    Stage stage;
    stage.clock = 10.1;
    auto figure = stage.make(*piece.package, true);
    figure->placement = [](double x) { return QPointF(x * 100, 0); };
    figure->resize({40, 40});
    LifeTimeline walk = walkTimeline(10.1, 40);
    glideAlong(walk, 0.1, 0.01);
    figure->renderer().show(walk);
    const double change = walk.start + 30 * walk.step; // 10.6
    const QRectF before = figure->drawn().rect;
    stage.clock = change - 0.01;
    figure->tick();
    EXPECT_EQ(figure->drawn().rect, before);
    stage.clock = change + 0.01;
    figure->tick();
    EXPECT_NE(figure->drawn().rect, before);
    EXPECT_EQ(figure->drawn().rect, figure->shownAt(stage.clock).rect);
}

// A piece walking along the ledge draws on the glide's 30-a-second grid; a piece resting beside it,
// breathing and playing a slow loop, draws only on lines of that grid too, so the window draws no
// frame for the resting piece alone. Followed for two seconds from the figures' own wake times.
TEST(Figure, ARestingPieceDrawsOnTheFramesOfAWalkingOne)
{
    FigurePackage piece({Motion::breathe, Motion::bob});
    rememberWalkSheet(piece);
    Stage stage;
    stage.window.resize(100, 420);
    stage.window.contentItem()->setSize({100, 420});
    stage.clock = 100.01;
    auto walker = stage.make(*piece.package, true, std::nullopt, midBreath);
    walker->placement = [](double x) { return QPointF(x * 100, 0); };
    walker->resize({40, 40});
    LifeTimeline walk = walkTimeline(100.01, 50);
    glideAlong(walk, 0.1, 0.01);
    walker->renderer().show(walk);
    // Tall and mid-breath: its breath moves it enough to be drawn on most lines of its grid.
    auto rester = stage.make(*piece.package, true, std::nullopt, midBreath);
    rester->resize(tall);
    LifeTimeline loop;
    loop.id = 51;
    loop.start = 100.01;
    loop.samples.push_back({Choreographer::Frame::clip(QStringLiteral("walk"), 0), 0.5, false, false});
    loop.tail = LifeTail::loop(QStringLiteral("walk"), 99.93);
    rester->renderer().show(loop);

    struct Drawn {
        Figure* figure;
        const char* name;
        qint64 updates;
        int frames = 0;
    } drawn[] = {{walker.get(), "walking", walker->updatesRequested()}, {rester.get(), "resting", rester->updatesRequested()}};
    while (stage.clock < 102) {
        std::optional<double> next;
        for (const Drawn& d : drawn)
            if (const auto w = d.figure->nextWake())
                next = next ? std::min(*next, *w) : *w;
        ASSERT_TRUE(next);
        stage.clock = *next;
        for (Drawn& d : drawn) {
            if (d.figure->nextWake() && *d.figure->nextWake() <= stage.clock + 1e-9)
                d.figure->tick();
            if (d.figure->updatesRequested() != d.updates) {
                d.updates = d.figure->updatesRequested();
                ++d.frames;
                EXPECT_NEAR(stage.clock * 30, std::round(stage.clock * 30), 1e-6) << d.name << " drew at " << stage.clock;
            }
        }
    }
    EXPECT_GE(drawn[0].frames, 25) << "the walk lasts a second, drawn on most lines of its grid";
    EXPECT_GE(drawn[1].frames, 10) << "the resting piece breathes and changes its picture";
}

// A slow glide (6 px a second on the 30-a-second grid) moves the figure only on whole pixels, and
// asks for a drawing only when something of it changes: about once per pixel, not on every line.
TEST(Figure, ASlowGlideAsksForAFrameOnlyWhenItReachesTheNextPixel)
{
    FigurePackage piece;
    rememberWalkSheet(piece);
    Stage stage;
    stage.clock = 50;
    auto figure = stage.make(*piece.package);
    figure->placement = [](double x) { return QPointF(x * 100, 0); };
    figure->resize({40, 40});
    LifeTimeline walk = walkTimeline(50, 60);
    glideAlong(walk, 0.1, 0.001);
    for (size_t i = 0; i < walk.samples.size(); ++i)
        walk.samples[i].frame = Choreographer::Frame::clip(QStringLiteral("walk"), 0);
    figure->renderer().show(walk);
    const qint64 before = figure->updatesRequested();
    std::set<double> places;
    int ticks = 0;
    while (figure->nextWake() && *figure->nextWake() < 51) {
        stage.clock = *figure->nextWake();
        figure->tick();
        ++ticks;
        places.insert(figure->x());
        EXPECT_EQ(figure->x(), std::round(figure->x())) << "on whole pixels at " << stage.clock;
    }
    EXPECT_GE(ticks, 25) << "the glide is worked out on its grid";
    EXPECT_GE(places.size(), 5u);
    EXPECT_LE(figure->updatesRequested() - before, qint64(places.size()) + 1);
}

// A glide under one unchanging picture moves the figure's item and leaves its nodes alone: each step
// asks for a frame, none rebuilds the drawing, and the window shows the piece at its new place. A
// change of the picture (the clip's next frame) is drawn again.
TEST(Figure, AGlideUnderOnePictureMovesTheItemWithoutRedrawingIt)
{
    FigurePackage piece;
    rememberWalkSheet(piece);
    Stage stage;
    stage.clock = 50;
    auto figure = stage.make(*piece.package);
    figure->placement = [](double x) { return QPointF(x * 100, 0); };
    figure->resize({20, 20});
    LifeTimeline walk = walkTimeline(50, 61);
    glideAlong(walk, 0.05, 0.01); // 1 px a step, 60 px a second
    for (size_t i = 0; i < walk.samples.size(); ++i)
        walk.samples[i].frame = Choreographer::Frame::clip(QStringLiteral("walk"), i < 45 ? 0 : 1);
    figure->renderer().show(walk);
    ASSERT_TRUE(near(stage.probe(10, 90), green)) << stage.probe(10, 90).name().toStdString();
    const qint64 updates = figure->updatesRequested(), redraws = figure->redrawsRequested();
    while (figure->nextWake() && *figure->nextWake() < 50.6) { // the green picture lasts 0.75 s
        stage.clock = *figure->nextWake();
        figure->tick();
    }
    EXPECT_GE(figure->updatesRequested() - updates, 15) << "every step along the ledge is a frame";
    EXPECT_EQ(figure->redrawsRequested() - redraws, 0) << "a move alone leaves the figure's drawing as it is";
    const int left = int(figure->x());
    EXPECT_GE(left, 35);
    EXPECT_TRUE(near(stage.probe(left + 10, 90), green)) << stage.probe(left + 10, 90).name().toStdString();
    EXPECT_TRUE(near(stage.probe(10, 90), Qt::white)) << "the old place is cleared";
    // Past the 45th step the picture turns blue: that is drawn.
    while (figure->nextWake() && *figure->nextWake() < 50.9) {
        stage.clock = *figure->nextWake();
        figure->tick();
    }
    EXPECT_GE(figure->redrawsRequested() - redraws, 1);
    EXPECT_TRUE(near(stage.probe(int(figure->x()) + 10, 90), blue)) << stage.probe(int(figure->x()) + 10, 90).name().toStdString();
}

// A small breathing piece placed between pixels wakes only for the frames its breath shows: its
// place, drawn on a whole pixel, is no change of its own.
TEST(Figure, ABreathingPieceBetweenPixelsSleepsPastFramesItWouldNotShow)
{
    FigurePackage piece({Motion::breathe});
    Stage stage;
    stage.clock = 20;
    auto figure = stage.make(*piece.package, true);
    figure->placement = [](double x) { return QPointF(x * 100 + 0.37, 0.41); };
    figure->resize({40, 40});
    figure->renderer().show(holdTimeline(std::nullopt, 0.123));
    ASSERT_TRUE(figure->hasAnimation(QStringLiteral("breathe")));
    int wakes = 0;
    while (figure->nextWake() && *figure->nextWake() < 24) {
        stage.clock = *figure->nextWake();
        figure->tick();
        ++wakes;
        EXPECT_EQ(figure->position(), QPointF(std::round(12.67), std::round(100 - 0.41 - 40)));
    }
    // 4 s hold 40 lines of the breathing grid; a 40-point breath moves the drawing by half a pixel
    // on only a few of them.
    EXPECT_GE(wakes, 2);
    EXPECT_LE(wakes, 20);
}

// Breathing and swaying are worked out on every frame of their grid, but a frame is drawn only once
// they moved the drawing by half a pixel or more since what is on screen: a small piece draws a
// fraction of the frames a tall one does, never lags by more than the tolerance, and is drawn
// exactly once it holds still. A new picture is drawn at once.
TEST(Figure, IdleMotionIsDrawnOnceItMovesThePictureByHalfAPixel)
{
    FigurePackage piece({Motion::breathe, Motion::sway});
    rememberWalkSheet(piece);
    auto lag = [](const Figure& f, const Figure::Shown& now) {
        const QTransform a = f.drawingTransform(now), b = f.drawingTransform(f.drawn());
        const QRectF p(now.frame.x(), f.height() - now.frame.bottom(), now.frame.width(), now.frame.height());
        double most = 0;
        for (const QPointF& c : {p.topLeft(), p.topRight(), p.bottomLeft(), p.bottomRight()})
            most = std::max(most, QLineF(a.map(c), b.map(c)).length());
        return most;
    };
    const int steps = 32; // 4 s of an 8-a-second grid
    struct Case {
        const char* name;
        QSizeF box;
        int fewest, most; // frames drawn of the steps
    } cases[] = {
        {"a 40-point piece", {40, 40}, 3, steps / 2},
        {"a 400-point piece", {40, 400}, steps * 3 / 4, steps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        stage.window.resize(100, 420);
        stage.window.contentItem()->setSize({100, 420});
        auto figure = stage.make(*piece.package, true);
        figure->resize(c.box);
        figure->renderer().show(holdTimeline());
        ASSERT_TRUE(figure->hasAnimation(QStringLiteral("breathe")));
        const qint64 before = figure->updatesRequested();
        for (int i = 1; i <= steps; ++i) {
            stage.clock = 10 + i / 8.0;
            figure->render();
            EXPECT_LT(lag(*figure, figure->shownAt(stage.clock)), Figure::idleTolerance) << "step " << i;
        }
        const qint64 drawn = figure->updatesRequested() - before;
        EXPECT_GE(drawn, c.fewest);
        EXPECT_LE(drawn, c.most);

        // A new picture shows at once, whatever the breath did.
        figure->renderer().show(holdTimeline(Choreographer::Frame::clip(QStringLiteral("walk"), 1)));
        EXPECT_EQ(figure->drawn().contents.cacheKey(), figure->shownAt(stage.clock).contents.cacheKey());
        EXPECT_EQ(figure->drawn().rect, figure->shownAt(stage.clock).rect);

        // Still: drawn exactly as it stands.
        stage.display.setReduceMotion(true);
        EXPECT_EQ(figure->drawn().scaleY, 1);
        EXPECT_EQ(figure->drawn().rotation, 0);
        EXPECT_EQ(lag(*figure, figure->shownAt(stage.clock)), 0);
    }
}

// Figures on the app's own media clock wake from one shared timer: breathing figures keep drawing
// on the same grid, and one that goes away leaves the others breathing.
TEST(Figure, FiguresOnTheMediaClockBreatheTogetherFromOneTimer)
{
    FigurePackage piece({Motion::breathe});
    QQuickWindow window;
    window.resize(200, 400);
    window.contentItem()->setSize({200, 400});
    AccessibilityDisplay display{false};
    auto make = [&](double x) {
        FigureEnvironment services; // no media time of its own: the app's clock
        services.sharedServices = false;
        services.display = &display;
        services.phase = 0.85; // mid-breath, where it is quickest
        auto f = std::make_unique<Figure>(*piece.package, true, window.contentItem(), services);
        f->visibleTest = [] { return true; };
        f->setPosition({x, 20});
        // Tall: each grid frame's breath moves its top by more than the idle tolerance.
        f->resize({40, 300});
        f->renderer().show(holdTimeline());
        return f;
    };
    auto first = make(10), second = make(100);
    auto gone = make(150);
    // Each figure passes over the lines where its own drawing would not change, so two figures
    // drawn at different moments may wake on different lines; the lines are those of the one grid
    // every figure of the app's clock draws on.
    auto onTheGrid = [](const Figure& f) {
        if (!f.nextWake())
            return false;
        const double lines = *f.nextWake() * Figure::glideGrid;
        return std::abs(lines - std::round(lines)) < 1e-6;
    };
    EXPECT_TRUE(onTheGrid(*first) && onTheGrid(*second)) << "the shared grid";
    gone.reset();
    const qint64 a = first->updatesRequested(), b = second->updatesRequested();
    // This breath changes the drawing on every grid frame: both keep drawing, frame after frame,
    // once the third has gone.
    EXPECT_TRUE(waitFor([&] { return first->updatesRequested() - a >= 3 && second->updatesRequested() - b >= 3; }))
        << "drawn " << first->updatesRequested() - a << " and " << second->updatesRequested() - b << " times";
    EXPECT_TRUE(onTheGrid(*first) && onTheGrid(*second));
}

TEST(FigureTextures, TheDrawnPartIsWhereThePictureShowsWithAMarginOfClearPixels)
{
    // A 64 × 32 sheet of two frames: the left one with a blot at (10…29, 6…21) and one faint pixel
    // at (40, 30) of the right frame; the right frame otherwise clear.
    QImage sheet(64, 32, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    for (int y = 6; y < 22; ++y)
        for (int x = 10; x < 30; ++x)
            sheet.setPixelColor(x, y, QColor(200, 40, 40, 255));
    QImage full(16, 16, QImage::Format_ARGB32);
    full.fill(Qt::blue);
    QImage edge = sheet.copy();
    for (int y = 0; y < 32; ++y)
        edge.setPixelColor(0, y, Qt::black); // ink on the first column
    QImage faint = sheet.copy();
    faint.setPixelColor(40, 30, QColor(0, 0, 0, 1));
    struct Case {
        const char* what;
        const QImage* image;
        QRectF source;
        QRectF part;
    } cases[] = {
        {"the blot grown by two pixels", &sheet, QRectF(0, 0, 32, 32), QRectF(8, 4, 24, 20)},
        {"a frame with nothing drawn", &sheet, QRectF(32, 0, 32, 32), QRectF()},
        {"a faint pixel counts", &faint, QRectF(32, 0, 32, 32), QRectF(38, 28, 5, 4)},
        {"ink on the edge: the margin stops at the source", &edge, QRectF(0, 0, 32, 32), QRectF(0, 0, 32, 32)},
        {"a source cutting through the blot", &sheet, QRectF(15, 10, 10, 40), QRectF(15, 10, 10, 14)},
        {"a fractional source: the margin stops at its edge", &sheet, QRectF(0.5, 0.25, 31, 31.5), QRectF(8, 4, 23.5, 20)},
        {"nothing clear around: the source itself", &full, QRectF(2, 2, 12, 12), QRectF(2, 2, 12, 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FigureTextures::drawnPart(*c.image, c.source), c.part) << c.what;

    // Drawn smoothly, scaled and turned as a breathing, swaying figure is, the part covers the very
    // pixels the whole frame does.
    for (const double turn : {0.0, 2.0, -7.5}) {
        for (const double scale : {0.77, 1.0, 1.31}) {
            const QRectF source(0, 0, 32, 32), target(5.3, 4.6, 32 * scale, 32 * scale);
            const QRectF part = FigureTextures::drawnPart(sheet, source);
            const auto draw = [&](const QRectF& from, const QRectF& to) {
                QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
                out.fill(Qt::transparent);
                QPainter p(&out);
                p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                p.translate(32, 40);
                p.rotate(turn);
                p.translate(-32, -40);
                p.drawImage(to, sheet, from);
                return out;
            };
            const double sx = target.width() / source.width(), sy = target.height() / source.height();
            const QRectF partTarget(target.x() + (part.x() - source.x()) * sx, target.y() + (part.y() - source.y()) * sy,
                                    part.width() * sx, part.height() * sy);
            const QImage a = draw(part, partTarget), b = draw(source, target);
            int worst = 0, inked = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    inked += qAlpha(q) > 0;
                    for (const int shift : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
                }
            EXPECT_GT(inked, 200) << "turned " << turn << "°, scaled " << scale;
            // The same pixels, up to the rounding of the picture's place.
            EXPECT_LE(worst, 2) << "turned " << turn << "°, scaled " << scale;
        }
    }
}

TEST(FigureTextures, ADisplayFrameIsTheFrameResampledOnceTurnedAndCutToWhereItShows)
{
    // A 64 × 32 sheet of two frames: the left one with a red blot at (10…29, 6…21) whose left
    // column is black, the right one clear; stored premultiplied in RGBA order, as pictures are.
    QImage sheet(64, 32, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    for (int y = 6; y < 22; ++y)
        for (int x = 10; x < 30; ++x)
            sheet.setPixelColor(x, y, x == 10 ? QColor(Qt::black) : QColor(200, 40, 40));
    sheet.convertTo(QImage::Format_RGBA8888_Premultiplied);
    const QImage blot = sheet.copy(10, 6, 20, 16).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage halved = sheet.copy(0, 0, 32, 32)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QQuickWindow window;
    FigureTextures* cache = FigureTextures::of(&window);
    ASSERT_TRUE(cache);
    struct Case {
        const char* what;
        QRect source;
        QSize size;
        bool mirrorX, mirrorY;
        QImage image; // expected; null: nothing shows
        QPoint offset;
    };
    const std::vector<Case> cases = {
        {"at its own size", {0, 0, 32, 32}, {32, 32}, false, false, blot, {10, 6}},
        {"turned around", {0, 0, 32, 32}, {32, 32}, true, false, blot.mirrored(true, false), {2, 6}},
        {"upside down", {0, 0, 32, 32}, {32, 32}, false, true, blot.mirrored(false, true), {10, 10}},
        {"at half its size", {0, 0, 32, 32}, {16, 16}, false, false, halved.copy(5, 3, 10, 8), {5, 3}},
        {"the clear frame", {32, 0, 32, 32}, {32, 32}, false, false, QImage(), {}},
    };
    for (const Case& c : cases) {
        const FigureTextures::DisplayFrame frame = cache->displayFrame(sheet, c.source, c.size, c.mirrorX, c.mirrorY);
        if (c.image.isNull()) {
            EXPECT_TRUE(frame.image.isNull()) << c.what;
            continue;
        }
        EXPECT_EQ(frame.image.format(), QImage::Format_ARGB32_Premultiplied) << c.what;
        EXPECT_EQ(frame.offset, c.offset) << c.what;
        EXPECT_EQ(frame.image, c.image) << c.what;
    }
    // Each is made once: asked again, the kept one is given.
    const int made = cache->displayFramesMade();
    for (const Case& c : cases)
        cache->displayFrame(sheet, c.source, c.size, c.mirrorX, c.mirrorY);
    EXPECT_EQ(cache->displayFramesMade(), made);
    cache->displayFrame(sheet, {0, 0, 32, 32}, {31, 32}, false, false);
    EXPECT_EQ(cache->displayFramesMade(), made + 1);
}

// A frame asked for only where it shows is that part of the whole frame, grown, shrunk or turned,
// up to the smoothing at its edges; one larger than any figure needs is not made at all.
TEST(FigureTextures, APartOfADisplayFrameIsThatPartOfTheWholeFrame)
{
    // A 64 × 32 sheet: a red blot with a black left column and a blue stripe across it.
    QImage sheet(64, 32, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    for (int y = 6; y < 22; ++y)
        for (int x = 10; x < 60; ++x)
            sheet.setPixelColor(x, y, x == 10 ? QColor(Qt::black) : y < 12 ? QColor(30, 30, 210) : QColor(200, 40, 40));
    sheet.convertTo(QImage::Format_RGBA8888_Premultiplied);
    QQuickWindow window;
    FigureTextures* cache = FigureTextures::of(&window);
    ASSERT_TRUE(cache);
    struct Case {
        const char* what;
        QSize size;
        QRect shown;
        bool mirrorX, mirrorY;
    };
    const std::vector<Case> cases = {
        {"grown ten times", {640, 320}, {150, 40, 300, 200}, false, false},
        {"grown unevenly and turned around", {2000, 96}, {900, 0, 700, 96}, true, false},
        {"shrunk", {24, 12}, {3, 2, 15, 8}, false, false},
        {"shrunk one way, grown the other, upside down", {16, 400}, {0, 100, 16, 180}, false, true},
    };
    for (const Case& c : cases) {
        const QRect source(0, 0, 64, 32);
        const FigureTextures::DisplayFrame whole = cache->displayFrame(sheet, source, c.size, c.mirrorX, c.mirrorY);
        const FigureTextures::DisplayFrame part = cache->displayFrame(sheet, source, c.size, c.mirrorX, c.mirrorY, c.shown);
        ASSERT_FALSE(whole.image.isNull()) << c.what;
        ASSERT_FALSE(part.image.isNull()) << c.what;
        // Both placed in the whole frame's pixels, the part lies inside what it was asked for.
        const QRect partAt(part.offset, part.image.size()), wholeAt(whole.offset, whole.image.size());
        EXPECT_TRUE(c.shown.contains(partAt)) << c.what;
        EXPECT_EQ(partAt, wholeAt.intersected(c.shown)) << c.what;
        int worst = 0;
        for (int y = partAt.top(); y <= partAt.bottom(); ++y)
            for (int x = partAt.left(); x <= partAt.right(); ++x) {
                const QRgb a = part.image.pixel(x - partAt.left(), y - partAt.top());
                const QRgb b = whole.image.pixel(x - wholeAt.left(), y - wholeAt.top());
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // Smoothing differs a little at the edges of colours; a misplaced part differs wholly.
        EXPECT_LE(worst, 48) << c.what;
    }
    // A part longer than any figure needs is left to the scene graph.
    EXPECT_TRUE(cache->displayFrame(sheet, {0, 0, 64, 32}, {1 << 20, 100}, false, false,
                                    {0, 0, FigureTextures::maxFrameSide + 1, 100})
                    .image.isNull());
    EXPECT_LE(cache->largestFrameMade().width(), 2000);
}

// A frame reaching past its sheet (a package installed before the install refused it, a manifest
// changed by hand) is cut to the sheet and the sheet drawn where it lies in the frame, as a sound
// frame of the sheet at that size: nothing made on the way is larger than the sheet or the frame
// drawn, whatever size the manifest gives the frame.
TEST(FigureTextures, AFrameReachingPastItsSheetCostsNoMoreThanItsSheetAndItsDrawing)
{
    // A 256 × 64 sheet: a red field with a blue band at its top.
    QImage sheet(256, 64, QImage::Format_ARGB32);
    sheet.fill(QColor(200, 40, 40));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
            sheet.setPixelColor(x, y, QColor(30, 30, 210));
    sheet.convertTo(QImage::Format_RGBA8888_Premultiplied);
    struct Case {
        const char* what;
        QRect source;
        QSize size;
        QRect shown;   // null: the whole frame
        bool mirrorX;
        QRect sheetAt; // where the sheet lies in what is made (whole frame's pixels); null: anywhere
    };
    const std::vector<Case> cases = {
        {"four times the sheet's width, shrunk", {0, 0, 1024, 1024}, {256, 256}, {}, false, {0, 0, 64, 16}},
        {"the same turned around", {0, 0, 1024, 1024}, {256, 256}, {}, true, {192, 0, 64, 16}},
        {"from inside the sheet past its corner", {128, 32, 512, 512}, {512, 512}, {}, false, {0, 0, 128, 32}},
        {"grown, a part of it shown", {0, 0, 512, 512}, {4096, 4096}, {0, 0, 1000, 600}, false, {0, 0, 1000, 512}},
        {"as large as a frame is asked for", {0, 0, 4096, 4096}, {300, 300}, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QQuickWindow window; // a cache of its own, counting what this case makes
        FigureTextures* cache = FigureTextures::of(&window);
        ASSERT_TRUE(cache);
        const FigureTextures::DisplayFrame frame = cache->displayFrame(sheet, c.source, c.size, c.mirrorX, false, c.shown);
        const QSize drawn = c.shown.isNull() ? c.size : c.shown.size();
        const QSize step = cache->largestStepMade();
        EXPECT_LE(step.width(), std::max(sheet.width(), drawn.width()));
        EXPECT_LE(step.height(), std::max(sheet.height(), drawn.height()));
        if (c.sheetAt.isNull())
            continue;
        ASSERT_FALSE(frame.image.isNull());
        EXPECT_EQ(QRect(frame.offset, frame.image.size()), c.sheetAt);
        if (!c.shown.isNull())
            continue;
        // As the part of the sheet the frame holds, drawn at the size it takes in the frame.
        const QRect inside = c.source.intersected(sheet.rect());
        const FigureTextures::DisplayFrame sound = cache->displayFrame(sheet, inside, c.sheetAt.size(), c.mirrorX, false);
        EXPECT_EQ(frame.image, sound.image);
    }
}

// Drawn from a frame resampled to its size on the screen (moved, mirrored or stretched) or through
// its transform from the sheet (turned), a figure shows what its picture drawn smoothly through its
// transform shows: the same place and size to the pixel, the same colours inside.
TEST(Figure, AFigureDrawsWhatItsPictureThroughItsTransformShows)
{
    struct Case {
        const char* what;
        QSizeF box;
        bool flipped;
        std::vector<Motion> motion;
    };
    const std::vector<Case> cases = {
        {"at the picture's size", {40, 40}, false, {}},
        {"mirrored", {40, 40}, true, {}},
        {"shrunk between pixels", {27.4, 27.4}, false, {}},
        {"grown and mirrored", {53, 53}, true, {}},
        {"swaying (turned)", {40, 40}, false, {Motion::sway}},
    };
    for (const Case& c : cases) {
        FigurePackage piece(c.motion);
        // Walk frames with clear pixels around a blot: green with a black left column in the first.
        QImage sheet(40, 20, QImage::Format_ARGB32);
        sheet.fill(Qt::transparent);
        for (int y = 3; y < 14; ++y)
            for (int x = 4; x < 17; ++x)
                sheet.setPixelColor(x, y, x == 4 ? QColor(Qt::black) : green);
        const QString sheetPath = *piece.package->url(QStringLiteral("look/walk.png"));
        ASSERT_TRUE(sheet.save(sheetPath));
        ObjectArt::evict(piece.package->root());
        rememberWalkSheet(piece);
        Stage stage;
        auto figure = stage.make(*piece.package, !c.motion.empty(), std::nullopt, 0.4);
        figure->setPosition({7, 5});
        figure->resize(c.box);
        figure->flipped = c.flipped;
        figure->renderer().show(walkTimeline(10));
        const Figure::Shown& s = figure->drawn();
        ASSERT_FALSE(s.contents.isNull()) << c.what;
        if (!c.motion.empty()) {
            ASSERT_GT(std::abs(s.rotation), 0.01) << c.what;
        }

        QImage expected(100, 100, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.translate(figure->position());
            p.setTransform(figure->drawingTransform(s), true);
            const double W = s.contents.width(), H = s.contents.height(), h = figure->height();
            p.drawImage(QRectF(s.frame.x(), h - s.frame.y() - s.frame.height(), s.frame.width(), s.frame.height()),
                        s.contents,
                        QRectF(s.rect.x() * W, (1 - s.rect.y() - s.rect.height()) * H, s.rect.width() * W, s.rect.height() * H));
        }
        const QImage shown = stage.window.grabWindow().convertToFormat(QImage::Format_RGB32);
        const auto inked = [](const QImage& img) {
            QRect r;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (!near(img.pixelColor(x, y), Qt::white))
                        r |= QRect(x, y, 1, 1);
            return r;
        };
        const QRect want = inked(expected), got = inked(shown);
        ASSERT_FALSE(want.isEmpty()) << c.what;
        EXPECT_LE(std::abs(got.left() - want.left()), 1) << c.what;
        EXPECT_LE(std::abs(got.right() - want.right()), 1) << c.what;
        EXPECT_LE(std::abs(got.top() - want.top()), 1) << c.what;
        EXPECT_LE(std::abs(got.bottom() - want.bottom()), 1) << c.what;
        // Inside, away from edges where resampling may differ, the colours are the same.
        int differing = 0, inside = 0;
        for (int y = want.top() + 2; y <= want.bottom() - 2; ++y)
            for (int x = want.left() + 2; x <= want.right() - 2; ++x) {
                bool edge = false;
                for (const QPoint d : {QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)})
                    edge = edge || expected.pixel(x + d.x(), y + d.y()) != expected.pixel(x, y);
                if (edge)
                    continue;
                ++inside;
                differing += !near(shown.pixelColor(x, y), expected.pixelColor(x, y));
            }
        EXPECT_GT(inside, 100) << c.what;
        EXPECT_EQ(differing, 0) << c.what;
    }
}
