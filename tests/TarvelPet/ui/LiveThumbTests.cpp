// The live thumbnail as a card shows it: its own free-standing life started once per coming on
// screen and stopped on leaving, following the power guard by itself, and the drawn part of the
// picture fitted into the item, centred or standing on the bottom edge.
#include "life/LiveThumb.h"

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
#include "UiProbes.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <algorithm>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

struct Guard {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    ManualClock wall{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    SystemHooks hooks{source, wall};
    PowerGuard guard{hooks, source, settings};
    void pause(bool on) { source.setScreensAsleep(on); }
};

// A piece whose still (40 × 40) is drawn only in its upper half, in black.
ObjectPackage upperHalfPiece(const TempFolder& folder)
{
    const QString root = folder.path() + QStringLiteral("/piece");
    QImage still(40, 40, QImage::Format_ARGB32);
    still.fill(Qt::transparent);
    for (int y = 4; y < 20; ++y)
        for (int x = 10; x < 30; ++x)
            still.setPixelColor(x, y, Qt::black);
    for (const char* file : {"/look/still.png", "/look/poses/stand.png"}) {
        writeTestFile(root + QString::fromLatin1(file), "");
        still.save(root + QString::fromLatin1(file));
    }
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("test/upper")),
                                                  LocalizedText{{QStringLiteral("en"), QStringLiteral("Upper")}},
                                                  QStringLiteral("stand"), 1, 0);
    ObjectPackage(root, manifest).save();
    return ObjectPackage::load(root);
}

struct Scene {
    TempFolder folder;
    Guard power;
    double clock = 100;
    QQuickWindow window;
    AccessibilityDisplay display{false};

    Scene()
    {
        window.resize(120, 120);
        window.contentItem()->setSize({120, 120});
        window.setColor(Qt::white);
    }

    // A thumbnail whose figure ignores the guard, so that only the life's own subscription
    // follows it.
    std::unique_ptr<LiveThumb> make(bool grounded, QQuickItem* parent = nullptr)
    {
        LifeEnvironment life;
        life.mediaTime = [this] { return clock; };
        life.powerGuard = &power.guard;
        life.seed = 3;
        FigureEnvironment figure;
        figure.mediaTime = life.mediaTime;
        figure.sharedServices = false;
        figure.display = &display;
        figure.phase = 0;
        auto thumb = std::make_unique<LiveThumb>(upperHalfPiece(folder), grounded, parent, life, figure);
        thumb->setSize({100, 100});
        return thumb;
    }
};

} // namespace

TEST(LiveThumb, ComesOnScreenOnceAndFollowsThePauseThroughItsOwnLife)
{
    Scene scene;
    scene.window.show();
    auto thumb = scene.make(false, scene.window.contentItem());
    Life* life = thumb->life();
    ASSERT_TRUE(life);
    EXPECT_TRUE(thumb->running());
    ASSERT_TRUE(life->live()) << "on screen, visible and not paused";
    const qint64 timeline = life->timeline()->id;
    const double lastTick = life->lastTick;

    // Told again that it came on screen, with the pause already set but not yet delivered: the
    // second time does nothing, not even a new look at the pause.
    scene.clock += 5;
    scene.power.pause(true);
    thumb->appear();
    EXPECT_TRUE(life->live());
    EXPECT_EQ(life->timeline()->id, timeline);
    EXPECT_DOUBLE_EQ(life->lastTick, lastTick);
    // The life's own subscription holds it still.
    QCoreApplication::processEvents();
    EXPECT_TRUE(thumb->running());
    EXPECT_FALSE(life->live());

    // Leaving the screen stops it; coming back while paused runs it, not live, until the pause
    // ends by itself.
    thumb->setVisible(false);
    EXPECT_FALSE(thumb->running());
    EXPECT_FALSE(life->live());
    thumb->setVisible(true);
    EXPECT_TRUE(thumb->running());
    EXPECT_FALSE(life->live());
    scene.clock += 5;
    scene.power.pause(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(life->live());
    EXPECT_DOUBLE_EQ(life->lastTick, scene.clock) << "the hidden time does not count";

    // Taken out of the window: it leaves the screen; it is the same life when it comes back.
    thumb->setParentItem(nullptr);
    EXPECT_FALSE(thumb->running());
    EXPECT_FALSE(life->live());
    thumb->setParentItem(scene.window.contentItem());
    EXPECT_TRUE(thumb->running());
    EXPECT_EQ(thumb->life(), life);
}

TEST(LiveThumb, NeverRunsOutsideAWindowAndTwoThumbnailsLiveApart)
{
    Scene scene;
    scene.window.show();
    auto loose = scene.make(false);
    EXPECT_FALSE(loose->running());
    EXPECT_FALSE(loose->life()->live());

    auto a = scene.make(false, scene.window.contentItem());
    auto b = scene.make(true, scene.window.contentItem());
    ASSERT_NE(a->life(), b->life());
    const qint64 before = b->life()->timeline()->id;
    a->life()->play(QStringLiteral("no such clip"));
    a->life()->cut(QStringLiteral("stand"));
    EXPECT_EQ(b->life()->timeline()->id, before);
}

TEST(LiveThumb, FitsTheDrawnPartCentredOrOnTheBottomEdge)
{
    struct Case {
        const char* name;
        QSizeF size;
        double aspect;
        QRectF drawn;
        bool grounded;
        QRectF frame;
    };
    const Case cases[] = {
        {.name = "no silhouette: the whole square picture", .size = {100, 100}, .aspect = 1, .drawn = {0, 0, 1, 1},
         .grounded = false, .frame = {0, 0, 100, 100}},
        {.name = "a wide picture in a square, centred", .size = {100, 100}, .aspect = 2, .drawn = {0, 0, 1, 1},
         .grounded = false, .frame = {0, 25, 100, 50}},
        {.name = "a wide picture in a square, grounded", .size = {100, 100}, .aspect = 2, .drawn = {0, 0, 1, 1},
         .grounded = true, .frame = {0, 50, 100, 50}},
        {.name = "the upper half drawn, grounded: its bottom on the edge", .size = {100, 100}, .aspect = 1,
         .drawn = {0.25, 0, 0.5, 0.5}, .grounded = true, .frame = {-50, 0, 200, 200}},
        {.name = "a small corner drawn, centred", .size = {200, 100}, .aspect = 2, .drawn = {0.5, 0.5, 0.25, 0.25},
         .grounded = false, .frame = {-400, -200, 800, 400}},
        {.name = "a narrow drawn part in a wide item, grounded", .size = {200, 100}, .aspect = 1,
         .drawn = {0.4, 0.2, 0.2, 0.6}, .grounded = true, .frame = {16.666667, -33.333333, 166.666667, 166.666667}},
        {.name = "an empty silhouette counts as none", .size = {100, 100}, .aspect = 1, .drawn = {0.5, 0.5, 0, 0},
         .grounded = false, .frame = {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF f = LiveThumb::figureFrame(c.size, c.aspect, c.drawn, c.grounded);
        EXPECT_NEAR(f.x(), c.frame.x(), 1e-4);
        EXPECT_NEAR(f.y(), c.frame.y(), 1e-4);
        EXPECT_NEAR(f.width(), c.frame.width(), 1e-4);
        EXPECT_NEAR(f.height(), c.frame.height(), 1e-4);
    }
}

TEST(LiveThumb, AGroundedPictureDrawnAboveItsBottomStandsOnTheEdge)
{
    Scene scene;
    scene.window.show();
    auto thumb = scene.make(true, scene.window.contentItem());
    thumb->setPosition({10, 10});
    QCoreApplication::processEvents();
    // The still comes from its worker; the thumbnail is fitted again and drawn then.
    ASSERT_TRUE(Stills::waitForArrivals());
    QCoreApplication::processEvents();
    const QImage shot = scene.window.grabWindow();
    shot.save(UiProbes::shotPath(QStringLiteral("card-shots"), QStringLiteral("live-thumb-grounded")));
    // The lowest dark row of the drawing is the thumbnail's bottom row (y 10 + 100 − 1).
    int lowest = -1, highest = -1, left = shot.width(), right = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 80) {
                lowest = y;
                if (highest < 0)
                    highest = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(lowest, 0) << "the figure draws the piece";
    EXPECT_NEAR(lowest, 109, 2);
    EXPECT_GE(highest, 10) << "within the item's height: the drawn part is fitted, not cropped";
    // The drawn part (wider than high) is fitted across the whole width, not the whole picture.
    EXPECT_NEAR(left, 10, 2);
    EXPECT_NEAR(right, 109, 2);
}
