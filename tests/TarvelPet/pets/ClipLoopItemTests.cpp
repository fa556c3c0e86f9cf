// The clip loop as an item: the same package, clip and sheet handed again keeps the loop running
// from where it was, a new sheet path restarts it; the frames follow the clock and show the sheet's
// pixels; Reduce Motion and one frame stand still; a loop out of sight (scrolled out of a clipping
// parent, or in a hidden window) asks for no wake-up until it is seen again.
#include "MoveFixtures.h"
#include "UiProbes.h"

#include "life/Life.h"
#include "life/ObjectArt.h"
#include "pictures/Raster.h"
#include "pets/ClipLoopItem.h"
#include "platform/AccessibilityDisplay.h"

#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace MoveFixtures;

namespace {

// Every loop in the test runs on a clock the test sets.
struct LoopClock : ::testing::Test {
    double now = 1000;
    AccessibilityDisplay display{false};
    QQuickWindow window;
    MovePackage pet;

    LoopClock()
    {
        ClipLoopItem::timeSource() = [this] { return now; };
        window.resize(200, 200);
        window.setColor(Qt::white);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    }
    ~LoopClock() override { ClipLoopItem::timeSource() = [] { return steadyMediaTime(); }; }

    std::unique_ptr<ClipLoopItem> loop(QQuickItem* parent, QRectF rect)
    {
        auto item = std::make_unique<ClipLoopItem>(parent);
        item->setDisplay(&display);
        item->setPosition(rect.topLeft());
        item->setSize(rect.size());
        return item;
    }
};

TEST_F(LoopClock, TheSameKeyKeepsTheLoopANewSheetRestartsIt)
{
    auto item = loop(window.contentItem(), QRectF(0, 0, 100, 100));
    item->show(*pet.package, QStringLiteral("hop"));
    EXPECT_EQ(item->key(), pet.root + QStringLiteral("#hop#look/moves.png"));
    const double started = item->startTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frameCount() == 4; }, 60000));

    now += 0.25;
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frame() == 2; }, 60000));
    item->show(*pet.package, QStringLiteral("hop")); // a redraw of the grid
    EXPECT_EQ(item->startTime(), started);
    EXPECT_EQ(item->frame(), 2);

    // The same clip name drawn from another sheet is another key.
    TarvelKit::ObjectPackage redrawn = *pet.package;
    redrawn.manifest.look.clips[QStringLiteral("hop")].sheet = QStringLiteral("look/moves-2.png");
    item->show(redrawn, QStringLiteral("hop"));
    EXPECT_EQ(item->key(), pet.root + QStringLiteral("#hop#look/moves-2.png"));
    EXPECT_EQ(item->startTime(), now);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frame() == 0; }, 60000));
}

// A pet's page plays its loops beside the user's work: the sheet comes from the sheet worker, and
// the main thread decodes nothing, however often the item is laid out while it waits.
TEST_F(LoopClock, TheSheetIsDecodedOffTheMainThread)
{
    ObjectArt::evict(pet.root);
    const qint64 before = Raster::mainThreadDecodes();
    auto item = loop(window.contentItem(), QRectF(0, 0, 100, 100));
    item->show(*pet.package, QStringLiteral("hop"));
    item->setSize({120, 120}); // laid out again before the sheet is there
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frameCount() == 4 && item->running(); }, 60000));
    EXPECT_EQ(item->frames()[0].target.width(), 120);
    EXPECT_EQ(Raster::mainThreadDecodes(), before);
}

TEST_F(LoopClock, FramesFollowTheClockAndShowTheSheet)
{
    auto item = loop(window.contentItem(), QRectF(20, 20, 160, 160));
    item->setPackageRoot(pet.root);
    item->setClipName(QStringLiteral("bow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frameCount() == 4 && item->running(); }, 60000));
    // A square frame fitted into a square item fills it.
    EXPECT_EQ(item->frames()[1].target, QRectF(0, 0, 160, 160));
    EXPECT_EQ(item->frames()[1].source, QRectF(16, 0, 16, 16));

    const std::pair<double, int> moments[] = {{0.05, 0}, {0.15, 1}, {0.35, 3}, {1.1, 3}, {1.25, 0}};
    const double start = item->startTime();
    for (const auto& [at, frame] : moments) {
        SCOPED_TRACE(at);
        now = start + at;
        ASSERT_TRUE(QTest::qWaitFor([&, f = frame] { return item->frame() == f; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&, f = frame] {
            const QImage shot = window.grabWindow();
            return UiProbes::near(shot.pixelColor(100, 100), frameColors[f], 8);
        }, 60000));
    }
}

TEST_F(LoopClock, ReduceMotionAndOneFrameStandStill)
{
    display.setReduceMotion(true);
    auto item = loop(window.contentItem(), QRectF(0, 0, 100, 100));
    item->show(*pet.package, QStringLiteral("hop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frameCount() == 4; }, 60000));
    now += 0.25;
    QTest::qWait(50);
    EXPECT_EQ(item->frame(), 0);
    EXPECT_FALSE(item->running());

    // Turned off again: the loop plays from the next layout on.
    display.setReduceMotion(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->running(); }, 60000));

    // A clip of one frame never needs a wake-up.
    TarvelKit::ObjectPackage single = *pet.package;
    single.manifest.look.clips[QStringLiteral("one")] = single.manifest.look.clips[QStringLiteral("hop")];
    single.manifest.look.clips[QStringLiteral("one")].frames.resize(1);
    item->show(single, QStringLiteral("one"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frameCount() == 1; }, 60000));
    EXPECT_FALSE(item->running());
    EXPECT_EQ(item->frame(), 0);
}

TEST_F(LoopClock, OutOfSightAsksForNoWakeUp)
{
    // A clipping strip like a scroll view's, with the loop below its visible part.
    QQuickItem strip(window.contentItem());
    strip.setSize(QSizeF(200, 100));
    strip.setClip(true);
    QQuickItem content(&strip);
    content.setSize(QSizeF(200, 400));
    auto item = loop(&content, QRectF(0, 250, 80, 80));
    item->show(*pet.package, QStringLiteral("hop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->frameCount() == 4; }, 60000));
    EXPECT_FALSE(item->onScreen());
    EXPECT_FALSE(item->running());

    content.setY(-200); // scrolled into view: the window draws, and the loop finds itself seen
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->running(); }, 60000));
    EXPECT_TRUE(item->onScreen());

    // The window hidden: the next wake-up finds it unseen and sleeps.
    window.hide();
    now += 0.5;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->running(); }, 60000));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->running(); }, 60000));
}

TEST_F(LoopClock, NothingToShowIsNoFailure)
{
    auto item = loop(window.contentItem(), QRectF(0, 0, 100, 100));
    TarvelKit::ObjectPackage broken = *pet.package;
    auto& clips = broken.manifest.look.clips;
    clips[QStringLiteral("outside")] = clips[QStringLiteral("hop")];
    for (auto& frame : clips[QStringLiteral("outside")].frames)
        frame.x += 1'000'000;
    clips[QStringLiteral("unsafe")] = clips[QStringLiteral("hop")];
    clips[QStringLiteral("unsafe")].sheet = QStringLiteral("../outside.png");
    for (const char* name : {"outside", "unsafe", "missing"}) {
        SCOPED_TRACE(name);
        item->show(broken, QString::fromLatin1(name));
        QTest::qWait(20);
        EXPECT_FALSE(item->running());
    }
    EXPECT_EQ(item->frameCount(), 0);
}

} // namespace
