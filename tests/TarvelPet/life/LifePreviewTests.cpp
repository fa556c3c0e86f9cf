// The free-standing life of a piece shown outside the ledge: its starting fields by the factory's
// table, whatever the manifest says, and its own subscription to the power guard.
#include "life/LifePreview.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "world/PowerGuard.h"
#include "world/SystemHooks.h"

#include "PetPackages.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

using namespace TarvelKit;

namespace {

// Reports itself visible and ignores whatever it is shown. A life needs an attached visible
// renderer before it can go live, and the power test wants nothing more from one.
struct VisibleRenderer final : LifeRenderer {
    bool isVisible() const override { return true; }
    void show(const LifeTimeline&) override {}
    void restartIdleMotion() override {}
    void playReaction(const Motion&) override {}
    void floatEffect() override {}
};

// A power guard whose pause follows the screens of a fake system.
struct Guard {
    // Members are built from top to bottom: settings takes its path from folder, hooks refers to
    // source and wall, and guard refers to hooks, source and settings. Moving one above something
    // it uses would hand over an object not yet constructed.
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    ManualClock wall{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    SystemHooks hooks{source, wall};
    PowerGuard guard{hooks, source, settings};
};

} // namespace

// Runs several manifests through the factory and expects the same starting fields from each. Tags
// such as pet or avatar and temperaments of 0.95 or 0.0 must leave no trace; only the look is
// taken from the package.
TEST(LifePreview, StartsByItsOwnTableWhateverTheManifestSays)
{
    struct Case {
        const char* name;
        std::vector<QString> tags;
        std::optional<double> temperament;
    };
    const Case cases[] = {
        {.name = "a plain thing", .tags = {}, .temperament = std::nullopt},
        {.name = "a pet (an animal on the ledge)", .tags = {QStringLiteral("pet")}, .temperament = std::nullopt},
        {.name = "an avatar (instant reactions on the ledge)", .tags = {QStringLiteral("avatar")}, .temperament = std::nullopt},
        {.name = "a restless pet of its own temperament", .tags = {QStringLiteral("pet")}, .temperament = 0.95},
        {.name = "a calm piece of its own temperament", .tags = {}, .temperament = 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same package id, so each gets a folder of its own.
        TempFolder folder;
        writePackage(folder.path(), QStringLiteral("test/piece"), c.tags, c.temperament);
        const ObjectPackage package = ObjectPackage::load(folder.path() + QStringLiteral("/test__piece"));

        // Media time stands still at 5000, which lets the times below be compared exactly.
        const double now = 5000;
        LifeEnvironment services;
        services.mediaTime = [&] { return now; };
        services.seed = 42;
        // Made without a parent, so the unique_ptr is the only owner; the last check of the loop
        // confirms it.
        std::unique_ptr<Life> life(LifePreview::make(package, nullptr, services));

        EXPECT_EQ(life->look(), package.manifest.look);
        EXPECT_EQ(life->frame, Choreographer(package.manifest.look, now).frame(now));
        EXPECT_DOUBLE_EQ(life->temperament().value(), 0.45);
        EXPECT_DOUBLE_EQ(life->x, 0.5);
        EXPECT_FALSE(life->facingLeft);
        EXPECT_DOUBLE_EQ(life->walker.x, 0.5);
        EXPECT_FALSE(life->walker.facingLeft);
        EXPECT_FALSE(life->walker.target());
        EXPECT_DOUBLE_EQ(life->shelfUnits, 10);
        EXPECT_DOUBLE_EQ(life->heightUnits, 1);
        EXPECT_FALSE(life->strolls());
        EXPECT_FALSE(life->animal());
        EXPECT_FALSE(life->instantReactions());
        EXPECT_DOUBLE_EQ(life->lastTick, now);
        // The bout and the fidget drawn from the life's own numbers, in this order.
        LifeRandom random(42);
        // A second generator with the same seed repeats the life's draws. One more draw at
        // start-up, or a swapped pair, would shift both expected times.
        const double boutDraw = random.closed(0, 1);
        EXPECT_DOUBLE_EQ(life->nextBout, now + 0.5 * Temperament(0.45).restLength(boutDraw));
        // With now at 5000 the first fidget falls between 5120 and 5300.
        EXPECT_DOUBLE_EQ(life->nextFidget, now + random.closed(120, 300));
        EXPECT_FALSE(life->running);
        EXPECT_FALSE(life->live());
        EXPECT_TRUE(life->currentRenderers().empty());
        EXPECT_FALSE(life->timeline());
        EXPECT_FALSE(life->errand || life->shuffle || life->heading || life->walk || life->glide || life->lastFrame);
        EXPECT_FALSE(life->due());
        EXPECT_FALSE(life->waiting());
        EXPECT_EQ(life->boutLeft, 0);
        EXPECT_FALSE(life->inBout);
        EXPECT_FALSE(life->quietTime);
        EXPECT_FALSE(life->onStroke || life->onArrive || life->surroundings || life->things || life->paw || life->nudge);
        EXPECT_EQ(life->parent(), nullptr);
    }
}

TEST(LifePreview, FollowsThePowerGuardThroughTheRunLoopAndLetsGoWhenDropped)
{
    TempFolder folder;
    writePackage(folder.path(), QStringLiteral("test/cat"), {QStringLiteral("pet")});
    const ObjectPackage package = ObjectPackage::load(folder.path() + QStringLiteral("/test__cat"));
    Guard power;
    LifeEnvironment services;
    services.powerGuard = &power.guard;
    services.seed = 7;
    QObject owner;
    // The QPointer turns null when the life is destroyed, which is how the deletion is confirmed
    // further down.
    QPointer<Life> life = LifePreview::make(package, &owner, services);
    EXPECT_EQ(life->parent(), &owner);
    VisibleRenderer renderer;
    life->attach(&renderer);
    life->running = true;
    // Called by hand so that the renderer and the running flag take effect without waiting for an
    // event from the guard.
    life->powerChanged();
    ASSERT_TRUE(life->live());

    power.source.setScreensAsleep(true);
    // The guard has paused already, so a life that is still live on the next line shows that only
    // the delivery is deferred.
    ASSERT_TRUE(power.guard.weatherPaused());
    EXPECT_TRUE(life->live()) << "the pause arrives through the run loop, not at once";
    QCoreApplication::processEvents();
    EXPECT_FALSE(life->live());
    power.source.setScreensAsleep(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(life->live());

    // Dropped with its owner: a later change reaches nobody.
    delete life.data();
    ASSERT_TRUE(life.isNull());
    power.source.setScreensAsleep(true);
    // Gives any notification still queued for the deleted life its chance to run.
    QCoreApplication::processEvents();
    // The renderer outlives the life here, so its link back must have been cleared on destruction.
    EXPECT_EQ(renderer.life(), nullptr);
}
