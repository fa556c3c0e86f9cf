// The dock observer's sampling rules on a fake dock and a manual clock.
#include "platform/FakeDockSource.h"
#include "stage/DockObserver.h"

#include <gtest/gtest.h>

namespace {

using Record = std::pair<QString, StageFields>;

const DockScreen primary{QStringLiteral("primary"), QRectF(0, 0, 1920, 1080)};
// A dock 1000 × 64 standing flush on the bottom of the 1920 × 1080 primary screen (screen space).
const QRectF flushDock(460, 1016, 1000, 64);

struct Fixture {
    FakeDockSource source;
    ManualClock clock;
    std::vector<Record> records;
    std::vector<std::optional<DockSnapshot>> published;
    DockObserver observer{source, clock, [this](const QString& event, const StageFields& fields) {
                              records.emplace_back(event, fields);
                          }};

    Fixture()
    {
        source.setScreens({primary});
        source.setFrame(flushDock);
        observer.onChange = [this](const std::optional<DockSnapshot>& snapshot) { published.push_back(snapshot); };
    }

    void step(double seconds = DockObserver::fastInterval)
    {
        clock.advance(seconds);
        observer.sample();
    }
    // Runs until the observer has settled at the slow rate.
    void settle()
    {
        for (int i = 0; i < 40 && (observer.isFast() || observer.calm() < DockObserver::calmSamples); ++i)
            step();
        ASSERT_FALSE(observer.isFast());
    }
    std::vector<StageFields> recorded(const QString& event) const
    {
        std::vector<StageFields> found;
        for (const auto& [name, fields] : records)
            if (name == event)
                found.push_back(fields);
        return found;
    }
};

TEST(DockObserver, FlushBottomDockReadsAsFullyShown)
{
    Fixture f;
    f.observer.start();
    ASSERT_EQ(f.published.size(), 1u);
    ASSERT_TRUE(f.published[0]);
    const DockSnapshot& snapshot = *f.published[0];
    EXPECT_EQ(snapshot.resting, QRectF(460, 0, 1000, 64));
    EXPECT_EQ(snapshot.originY, 0.0);
    EXPECT_EQ(snapshot.hidden, 0.0);
    EXPECT_EQ(snapshot.screen, primary);
    EXPECT_EQ(f.observer.interval(), DockObserver::slowInterval);
    ASSERT_EQ(f.recorded("dock_screens_changed").size(), 1u);
    EXPECT_EQ(f.recorded("dock_screens_changed")[0].value("frames"), "{{0, 0}, {1920, 1080}}");
    EXPECT_EQ(f.recorded("dock_process_changed")[0].value("previousPID"), "none");
    EXPECT_EQ(f.recorded("dock_process_changed")[0].value("pid"), "1");
}

// The gaps of the dock under its strip: with the 4.5 / 10 pt gaps a dock 10 pt above the bottom is
// fully shown; the same gaps on a flush dock would read it as partly hidden for ever.
TEST(DockObserver, GapsDecideWhereTheRestingDockStands)
{
    struct Case {
        double baseGap, restingGap, rawY, restingMinY, hidden;
    };
    const Case cases[] = {
        {0, 0, 1016, 0, 0},
        {4.5, 10, 1006, 5.5, 0},
        {4.5, 10, 1016, 5.5, 10.0 / 74.0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.source.setGaps(c.baseGap, c.restingGap);
        f.source.setFrame(QRectF(460, c.rawY, 1000, 64));
        f.observer.start();
        ASSERT_TRUE(f.observer.snapshot());
        EXPECT_DOUBLE_EQ(f.observer.snapshot()->resting.y(), c.restingMinY) << c.rawY;
        EXPECT_NEAR(f.observer.snapshot()->hidden, c.hidden, 1e-12) << c.rawY;
    }
}

TEST(DockObserver, SamplesFastFor21CalmSamplesThenSlow)
{
    Fixture f;
    f.observer.start();
    EXPECT_FALSE(f.observer.isFast());
    for (int calm = 1; calm <= 25; ++calm) {
        f.step(calm == 1 ? DockObserver::slowInterval : DockObserver::fastInterval);
        EXPECT_EQ(f.observer.calm(), calm);
        const bool fast = calm < DockObserver::calmSamples;
        EXPECT_EQ(f.observer.isFast(), fast) << calm;
        EXPECT_EQ(f.observer.interval(), fast ? DockObserver::fastInterval : DockObserver::slowInterval) << calm;
    }
    // Calm samples of an unchanged dock publish nothing more.
    EXPECT_EQ(f.published.size(), 1u);
}

TEST(DockObserver, MovementAboveAQuarterPointOrASizeChangeGoesFast)
{
    struct Case {
        QRectF frame;
        bool fast;
    };
    const Case cases[] = {
        {flushDock.translated(0, 0.25), false},
        {flushDock.translated(0, -0.25), false},
        {flushDock.translated(0, 0.26), true},
        {flushDock.translated(0, -0.3), true},
        {flushDock.adjusted(0, 0, 1, 0), true}, // one point wider
        {flushDock.translated(30, 0), false},   // sideways alone is calm
    };
    for (const auto& c : cases) {
        Fixture f;
        f.observer.start();
        f.settle();
        const int calm = f.observer.calm();
        f.source.setFrame(c.frame);
        f.step(DockObserver::slowInterval);
        EXPECT_EQ(f.observer.isFast(), c.fast) << c.frame.y() << " " << c.frame.width();
        EXPECT_EQ(f.observer.calm(), c.fast ? 0 : calm + 1);
        EXPECT_EQ(f.observer.interval(), c.fast ? DockObserver::fastInterval : DockObserver::slowInterval);
    }
}

TEST(DockObserver, SkipsSamplesFor045SecondsAfterASpaceChange)
{
    Fixture f;
    f.observer.start();
    emit f.source.spaceChanged();
    EXPECT_EQ(f.recorded("dock_space_transition").size(), 1u);
    f.source.setFrame(flushDock.translated(100, 0));
    f.step(0.44);
    EXPECT_EQ(f.published.size(), 1u);
    EXPECT_EQ(f.observer.rawFrame(), flushDock);
    f.step(0.02);
    ASSERT_EQ(f.published.size(), 2u);
    EXPECT_EQ(f.published[1]->resting.x(), 560.0);
}

TEST(DockObserver, LogsEachFailureOnceAndRecovers)
{
    struct Case {
        bool usable;
        std::variant<quint32, DockFailure> dock;
        std::variant<QRectF, DockFailure> frame;
        QString word;
    };
    const Case cases[] = {
        {false, quint32(1), flushDock, QStringLiteral("accessibility_denied")},
        {true, DockFailure{QStringLiteral("dock_not_running"), {}}, flushDock, QStringLiteral("dock_not_running")},
        {true, quint32(1), DockFailure{QStringLiteral("dock_position"), 3}, QStringLiteral("dock_position:3")},
        {true, quint32(1), QRectF(460, 1016, 1000, 0), QStringLiteral("invalid_dock_frame")},
        {true, quint32(1), QRectF(460, qQNaN(), 1000, 64), QStringLiteral("invalid_dock_frame")},
        {true, quint32(1), QRectF(0, 240, 64, 600), QStringLiteral("unsupported_geometry")}, // a vertical dock
        {true, quint32(1), QRectF(0, 1000, 80, 80), QStringLiteral("unsupported_geometry")}, // square
    };
    for (const auto& c : cases) {
        Fixture f;
        f.observer.start();
        ASSERT_TRUE(f.observer.snapshot());
        f.source.setUsable(c.usable);
        f.source.setDock(c.dock);
        f.source.setFrame(c.frame);
        for (int i = 0; i < 5; ++i)
            f.step(DockObserver::slowInterval);
        const auto failures = f.recorded("dock_read_failed");
        ASSERT_EQ(failures.size(), 1u) << c.word.toStdString();
        EXPECT_EQ(failures[0].value("failure"), c.word);
        EXPECT_EQ(f.observer.readFailure(), c.word);
        EXPECT_FALSE(f.observer.snapshot());
        ASSERT_EQ(f.published.size(), 2u) << c.word.toStdString(); // the nil once
        EXPECT_FALSE(f.published[1]);

        f.source.setUsable(true);
        f.source.setDock(quint32(1));
        f.source.setFrame(flushDock);
        f.step(DockObserver::slowInterval);
        const auto recovered = f.recorded("dock_read_recovered");
        ASSERT_EQ(recovered.size(), 1u) << c.word.toStdString();
        EXPECT_EQ(recovered[0].value("previousFailure"), c.word);
        EXPECT_FALSE(f.observer.readFailure());
        ASSERT_TRUE(f.observer.snapshot());
        EXPECT_EQ(f.observer.snapshot()->resting, QRectF(460, 0, 1000, 64));
    }
}

TEST(DockObserver, ANewFailureWordIsLoggedAgain)
{
    Fixture f;
    f.observer.start();
    f.source.setFrame(DockFailure{QStringLiteral("dock_position"), 3});
    f.step();
    f.source.setFrame(DockFailure{QStringLiteral("dock_size"), 3});
    f.step();
    f.step();
    ASSERT_EQ(f.recorded("dock_read_failed").size(), 2u);
    EXPECT_EQ(f.recorded("dock_read_failed")[1].value("failure"), "dock_size:3");
}

TEST(DockObserver, EqualSnapshotsReachTheConsumerOnceUntilAReset)
{
    Fixture f;
    f.observer.start();
    f.step();
    f.step();
    EXPECT_EQ(f.published.size(), 1u);
    f.observer.reset();
    f.step();
    ASSERT_EQ(f.published.size(), 2u);
    EXPECT_EQ(f.published[1], f.published[0]);
    f.observer.mustPublish = true;
    f.step();
    EXPECT_EQ(f.published.size(), 3u);
}

TEST(DockObserver, AHidingDockSlidesFromShownToHidden)
{
    Fixture f;
    f.source.setHides(true);
    f.source.setPointer(QPointF(900, 600)); // far from the dock
    f.observer.start();
    f.settle();
    double lastHidden = 0, lastOrigin = 0;
    for (double y = 1016; y <= 1080; y += 8) {
        f.source.setFrame(QRectF(460, y, 1000, 64));
        f.step();
        ASSERT_TRUE(f.observer.snapshot());
        const DockSnapshot& s = *f.observer.snapshot();
        EXPECT_EQ(s.resting, QRectF(460, 0, 1000, 64)) << y;
        EXPECT_GE(s.hidden, lastHidden) << y;
        EXPECT_LE(s.originY, lastOrigin) << y;
        // Fast samples lead by one frame of the velocity.
        EXPECT_NEAR(s.hidden, std::min((y + f.observer.velocity() / 60 - 1016) / 64, 1.0), 1e-9) << y;
        lastHidden = s.hidden;
        lastOrigin = s.originY;
    }
    EXPECT_EQ(lastHidden, 1.0);
    EXPECT_EQ(lastOrigin, -64.0);
}

// A dock that moves up and comes back down is at rest again once it has been calm there, not read
// as sliding away from the highest place it ever stood.
TEST(DockObserver, ADockSettledLowerThanBeforeRestsThere)
{
    Fixture f;
    f.observer.start();
    f.settle();
    f.source.setFrame(QRectF(460, 1016 - 60, 1000, 64)); // moved up
    f.step();
    f.settle();
    ASSERT_TRUE(f.observer.snapshot());
    EXPECT_EQ(f.observer.snapshot()->resting, QRectF(460, 60, 1000, 64));
    EXPECT_EQ(f.observer.snapshot()->hidden, 0.0);

    f.source.setFrame(QRectF(460, 1016, 1000, 64)); // and back down
    f.step();
    EXPECT_GT(f.observer.snapshot()->hidden, 0.0); // on its way, as a sliding dock would be
    for (int i = 0; i < DockObserver::calmSamples + 1; ++i)
        f.step();
    ASSERT_TRUE(f.observer.snapshot());
    EXPECT_EQ(f.observer.snapshot()->hidden, 0.0);
    EXPECT_EQ(f.observer.snapshot()->resting, QRectF(460, 0, 1000, 64));
    EXPECT_EQ(f.observer.snapshot()->originY, 0.0);

    // A hiding dock that slides off and stays off is still hidden, however calm.
    f.source.setFrame(QRectF(460, 1080, 1000, 64));
    for (int i = 0; i < 2 * DockObserver::calmSamples; ++i)
        f.step();
    EXPECT_EQ(f.observer.snapshot()->hidden, 1.0);
    EXPECT_EQ(f.observer.snapshot()->resting, QRectF(460, 0, 1000, 64));
}

// Screens of different heights: a dock on the bottom of a screen that reaches lower than the primary
// one rests against its own screen's bottom, and slides away from it.
TEST(DockObserver, ADockAtTheBottomOfAnotherScreenRestsThere)
{
    Fixture f;
    // The primary 1920 × 1080, a 1280 × 1440 screen to its right reaching 360 below it (desk space).
    const DockScreen tall{QStringLiteral("tall"), QRectF(1920, -360, 1280, 1440)};
    f.source.setScreens({primary, tall});
    f.source.setFrame(QRectF(2160, 1440 - 48, 800, 48));
    f.observer.start();
    f.step();
    f.settle();
    ASSERT_TRUE(f.observer.snapshot());
    EXPECT_EQ(f.observer.snapshot()->screen, tall);
    EXPECT_EQ(f.observer.snapshot()->hidden, 0.0);
    EXPECT_EQ(f.observer.snapshot()->resting, QRectF(2160, -360, 800, 48));
    f.source.setFrame(QRectF(2160, 1440 - 24, 800, 48)); // half slid off its screen
    f.step();
    f.step();
    EXPECT_NEAR(f.observer.snapshot()->hidden, 0.5, 1e-9);
}

TEST(DockObserver, AMagnifiedDockKeepsItsRestingHeight)
{
    Fixture f;
    f.source.setMagnifies(true);
    f.observer.start();
    f.source.setPointer(QPointF(900, 20)); // over the dock
    f.source.setFrame(QRectF(460, 1080 - 96, 1000, 96));
    f.step();
    ASSERT_TRUE(f.observer.snapshot());
    EXPECT_EQ(f.observer.snapshot()->resting, QRectF(460, 0, 1000, 64));
    EXPECT_EQ(f.observer.snapshot()->hidden, 0.0);
}

TEST(DockObserver, ANewDockIsWatchedAndRepublished)
{
    Fixture f;
    f.observer.start();
    EXPECT_EQ(f.source.watchedDocks, (std::vector<quint32>{1, 1}));
    f.source.setDock(quint32(7));
    f.step(DockObserver::slowInterval);
    const auto changes = f.recorded("dock_process_changed");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].value("previousPID"), "1");
    EXPECT_EQ(changes[1].value("pid"), "7");
    EXPECT_EQ(f.source.watchedDocks.back(), 7u);
    EXPECT_EQ(f.observer.dockPID(), 7u);
    EXPECT_EQ(f.published.size(), 2u); // equal, but published after the reset
}

TEST(DockObserver, WakesOnDockNotificationsAndOnThePointerNearAHidingDock)
{
    Fixture f;
    f.observer.start();
    f.settle();
    emit f.source.dockChanged();
    EXPECT_TRUE(f.observer.isFast());
    EXPECT_EQ(f.observer.calm(), 1); // the wake's own sample is the first calm one
    f.settle();

    // The pointer moves near the bottom: nothing while the dock neither hides nor magnifies.
    f.source.setPointer(QPointF(900, 100));
    emit f.source.pointerMoved();
    EXPECT_FALSE(f.observer.isFast());
    f.source.setHides(true);
    f.source.setPointer(QPointF(900, 130)); // 64 + 60 above the bottom: not near
    emit f.source.pointerMoved();
    EXPECT_FALSE(f.observer.isFast());
    f.source.setPointer(QPointF(900, 100));
    emit f.source.pointerMoved();
    EXPECT_TRUE(f.observer.isFast());
    EXPECT_EQ(f.observer.interval(), DockObserver::fastInterval);
    // While near, calm samples keep it fast; away, it slows down again.
    for (int i = 0; i < 30; ++i)
        f.step();
    EXPECT_TRUE(f.observer.isFast());
    f.source.setPointer(QPointF(900, 600));
    f.step();
    EXPECT_FALSE(f.observer.isFast());
}

TEST(DockObserver, StopEndsSamplingAndKeepsWhatWasRead)
{
    Fixture f;
    f.observer.start();
    EXPECT_TRUE(f.source.watching);
    f.observer.stop();
    EXPECT_FALSE(f.observer.isRunning());
    EXPECT_FALSE(f.source.watching);
    EXPECT_TRUE(f.observer.snapshot());
    EXPECT_EQ(f.observer.rawFrame(), flushDock);
    emit f.source.dockChanged();
    emit f.source.spaceChanged();
    EXPECT_FALSE(f.observer.isFast());
    EXPECT_EQ(f.recorded("dock_space_transition").size(), 0u);
    EXPECT_EQ(f.recorded("dock_observer_stop").size(), 1u);
}

} // namespace
