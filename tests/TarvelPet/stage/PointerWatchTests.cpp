#include "platform/FakeDockSource.h"
#include "platform/PointerSource.h"
#include "stage/PointerWatch.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QUuid pet = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));

// The panel at (100, 0) in desk space, 200 × 100; one piece whose whole frame is ink at (10, 10) in
// the panel, 20 × 20, i.e. desk x 110…130 and y 70…90.
struct PointerWatchFixture : ::testing::Test {
    FakePointerSource pointer;
    PointerWatch watch{pointer};
    std::optional<QRectF> panel = QRectF(100, 0, 200, 100);
    StageHitScene scene;
    std::vector<std::optional<StageTarget>> reports;
    int scenesAsked = 0;

    PointerWatchFixture()
    {
        StageHitPiece piece;
        piece.id = pet;
        piece.frame = QRectF(10, 10, 20, 20);
        piece.silhouette = TarvelKit::Silhouette(1, 1, {255});
        scene.pieces.push_back(piece);
        watch.onChange = [this](const std::optional<StageTarget>& t) { reports.push_back(t); };
    }

    void start()
    {
        watch.start([this] { return panel; },
                    [this] {
                        ++scenesAsked;
                        return scene;
                    });
    }
};

TEST_F(PointerWatchFixture, ReportsChangesAndPollsOnlyInsideThePanel)
{
    start();
    pointer.moveTo({50, 50}); // beside the panel
    EXPECT_FALSE(watch.isPolling());
    EXPECT_TRUE(reports.empty()); // nothing then, nothing now
    EXPECT_EQ(scenesAsked, 0);    // away from the panel only its frame is looked at

    pointer.moveTo({120, 80}); // on the piece
    EXPECT_TRUE(watch.isPolling());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), StageTarget::object(pet));

    pointer.moveTo({125, 75}); // still on it: no new report
    EXPECT_EQ(reports.size(), 1u);

    pointer.moveTo({200, 50}); // inside the panel, on nothing
    EXPECT_TRUE(watch.isPolling());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), std::nullopt);

    pointer.moveTo({120, 80});
    pointer.moveTo({120, 100}); // the panel's top edge is outside it
    EXPECT_FALSE(watch.isPolling());
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.back(), std::nullopt);
}

TEST_F(PointerWatchFixture, WithoutAPanelNothingIsReported)
{
    start();
    pointer.moveTo({120, 80});
    ASSERT_EQ(reports.size(), 1u);
    panel.reset();
    pointer.moveTo({50, 50});
    EXPECT_EQ(reports.size(), 1u); // not even none
    EXPECT_EQ(watch.over(), StageTarget::object(pet));
    EXPECT_FALSE(watch.isPolling()); // and nothing keeps running for a panel that went
}

TEST_F(PointerWatchFixture, ThePollNoticesATargetLeavingAStillPointer)
{
    start();
    pointer.moveTo({120, 80});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(watch.pollInterval, 100);

    // The pet walks away while the pointer rests.
    scene.pieces.front().frame.moveLeft(150);
    QEventLoop loop;
    watch.onChange = [&](const std::optional<StageTarget>& t) {
        reports.push_back(t);
        loop.quit();
    };
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // a guard, not a wait
    loop.exec();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), std::nullopt);
    EXPECT_TRUE(watch.isPolling()); // the pointer is still inside
}

TEST_F(PointerWatchFixture, StopReportsNoneOnceAndStopsListening)
{
    start();
    start(); // a second start adds nothing
    pointer.moveTo({120, 80});
    EXPECT_EQ(pointer.reads, 1); // one check per movement
    watch.stop();
    EXPECT_FALSE(watch.isRunning());
    EXPECT_FALSE(watch.isPolling());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), std::nullopt);
    watch.stop();
    EXPECT_EQ(reports.size(), 2u);

    const int reads = pointer.reads;
    pointer.moveTo({125, 75});
    EXPECT_EQ(pointer.reads, reads);
    EXPECT_EQ(reports.size(), 2u);

    // Started again it follows the pointer anew.
    start();
    pointer.moveTo({120, 80});
    EXPECT_EQ(reports.size(), 3u);
}

TEST(DockPointerSource, FollowsTheDockSourcesPointer)
{
    // The watch runs on the dock source's raw pointer motion, the same the dock observer hears.
    FakeDockSource dock;
    DockPointerSource pointer(dock);
    PointerWatch watch(pointer);
    std::vector<std::optional<StageTarget>> reports;
    watch.onChange = [&](const std::optional<StageTarget>& t) { reports.push_back(t); };
    StageHitScene scene;
    StageHitPiece piece;
    piece.id = pet;
    piece.frame = QRectF(0, 0, 50, 50);
    piece.silhouette = TarvelKit::Silhouette(1, 1, {255});
    scene.pieces.push_back(piece);
    watch.start([] { return std::optional<QRectF>(QRectF(0, 0, 100, 100)); }, [&] { return scene; });

    dock.setPointer({20, 80});
    EXPECT_TRUE(reports.empty()); // no movement announced yet
    emit dock.pointerMoved();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), StageTarget::object(pet));
    EXPECT_EQ(pointer.location(), QPointF(20, 80));
}

// The owner hears when the pointer comes over the panel (to make the input region exact before a
// click can come): once per arrival, not for moves inside, and again after it left.
TEST_F(PointerWatchFixture, TellsWhenThePointerComesOverThePanel)
{
    int entered = 0;
    watch.onEnter = [&] { ++entered; };
    pointer.moveTo({50, 50});
    EXPECT_EQ(entered, 0) << "not started";
    start();
    EXPECT_EQ(entered, 0);
    pointer.moveTo({200, 50});
    EXPECT_EQ(entered, 1);
    pointer.moveTo({120, 80});
    watch.check();
    EXPECT_EQ(entered, 1) << "moves inside";
    pointer.moveTo({350, 50});
    EXPECT_EQ(entered, 1) << "leaving";
    pointer.moveTo({250, 50});
    EXPECT_EQ(entered, 2) << "back";
    panel.reset(); // the panel goes and comes back under a still pointer
    watch.check();
    panel = QRectF(100, 0, 200, 100);
    watch.check();
    EXPECT_EQ(entered, 3);
    watch.stop();
    start(); // started with the pointer already inside: its first evaluation
    watch.check();
    EXPECT_EQ(entered, 4);
}

TEST_F(PointerWatchFixture, KnowsWhetherThePointerIsInsideThePanel)
{
    EXPECT_FALSE(watch.inside()); // not started
    start();
    pointer.moveTo({50, 50});
    EXPECT_FALSE(watch.inside());
    pointer.moveTo({200, 50});
    EXPECT_TRUE(watch.inside());
    pointer.moveTo({120, 80}); // on the piece
    EXPECT_TRUE(watch.inside());
    panel.reset(); // the panel went away
    watch.check();
    EXPECT_FALSE(watch.inside());
    panel = QRectF(100, 0, 200, 100);
    watch.check();
    EXPECT_TRUE(watch.inside());
    watch.stop();
    EXPECT_FALSE(watch.inside());
}

} // namespace
