/*
 * Checks that Lives keeps one Life per placed instance and drops it when the instance or its
 * package goes. The fixture writes small packages to a temporary folder. place() then saves a
 * world file and builds the shelf, the diary and the registry on top of it, in that order, so a
 * test calls place() before anything else. Changes made through the shelf reach the registry once
 * settle() has run the event loop. The clock and the media time stand still during a test, which
 * lets it compare exact numbers.
 */
#include "IdleTimer.h"
#include "JSONValue.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "AnimalSpecies.h"
#include "PetPackages.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/Life.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace TarvelKit;

namespace {

// Draws nothing. Tests flip visible and then call refreshVisibility(), because the flag by itself
// notifies nobody.
struct QuietRenderer final : LifeRenderer {
    bool visible = true;
    bool isVisible() const override { return visible; }
    void show(const LifeTimeline&) override {}
    void restartIdleMotion() override {}
    void playReaction(const Motion&) override {}
    void floatEffect() override {}
};

// Runs several rounds, because handling one event may post another that needs a later round.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() when no event loop is running, so the
    // deferred deletions are sent explicitly. Without this line a QPointer to a removed life would
    // stay set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QString cat = QStringLiteral("test/cat");
const QString avatar = QStringLiteral("test/me");
const QString lamp = QStringLiteral("test/lamp");

struct LivesFixture : ::testing::Test {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString starter = folder.file(QStringLiteral("starter"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    // Noon in the middle of 2024, far from a change of day or year, so diary entries land in the
    // year 2024 that the tests ask for.
    ManualClock clock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::LocalTime)};
    double media = 1000;
    // Members are destroyed in reverse order: the registry goes first, then the diary, then the
    // shelf. Both later objects are built on references to the earlier ones, so keep this order.
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<PetDiary> diary;
    std::unique_ptr<Lives> lives;

    void SetUp() override
    {
        writePackage(starter, cat, {QStringLiteral("pet")});
        writePackage(starter, avatar, {QStringLiteral("pet"), QStringLiteral("avatar")});
        writePackage(starter, lamp, {QStringLiteral("plant")});
    }

    // Gives every piece a fresh id and returns the shelf's instances. Tests index the result in
    // the order of the pieces they passed.
    std::vector<Instance> place(const std::vector<std::pair<QString, double>>& pieces)
    {
        std::vector<Instance> list;
        for (const auto& [t, x] : pieces)
            list.emplace_back(QUuid::createUuid(), ObjectID(t), Placement(x, Placement::Layer::ledge, 1, false),
                              std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, clock.now());
        // The shelf is handed folders, not a document, so the pieces must be on disk before it is
        // constructed.
        WorldStore(data + QStringLiteral("/world.json")).save(WorldDocument(list));
        shelf = std::make_unique<Shelf>(data, starter, clock, settings);
        diary = std::make_unique<PetDiary>(settings, clock, *shelf);
        LifeEnvironment services;
        services.clock = &clock;
        // Reads the member at the time of the call, so a later change of media would be seen by
        // lives already made.
        services.mediaTime = [this] { return media; };
        services.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        // A fixed seed makes the random draws the same in each run.
        services.seed = 7;
        lives = std::make_unique<Lives>(*shelf, *diary, services);
        return shelf->instances();
    }

    // A piece whose package is not installed has no template and gets an empty Look, so a life can
    // still be made for it.
    Life* make(const Instance& instance)
    {
        const auto templ = shelf->templateFor(instance.templateID);
        return lives->make(instance, templ ? templ->manifest.look : Look{});
    }
};

// MARK: - Making lives

TEST_F(LivesFixture, MakeRegistersOneLifePerInstanceWithItsStartingState)
{
    const auto placed = place({{cat, 0.3}, {cat, 0.7}});
    Life* first = make(placed[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(make(placed[0]), first);
    EXPECT_EQ(lives->make(placed[0], Look{}), first); // a second look is ignored
    EXPECT_EQ(lives->life(placed[0].id()), first);
    // Looking up a life does not create one: the second instance has none until make() is called
    // for it.
    EXPECT_EQ(lives->life(placed[1].id()), nullptr);
    Life* second = make(placed[1]);
    EXPECT_NE(second, first);
    EXPECT_EQ(lives->count(), 2u);

    EXPECT_DOUBLE_EQ(first->x, 0.3);
    EXPECT_DOUBLE_EQ(second->x, 0.7);
    EXPECT_FALSE(first->facingLeft);
    EXPECT_EQ(first->shelfUnits, 10);
    EXPECT_EQ(first->heightUnits, 1);
    EXPECT_FALSE(first->running);
    EXPECT_FALSE(first->live());
    EXPECT_DOUBLE_EQ(first->temperament().value(), 0.45);
    EXPECT_EQ(first->lastTick, media);
    // With media at 1000, the first fidget is due between 1120 and 1300.
    EXPECT_GE(first->nextFidget, media + 120);
    EXPECT_LE(first->nextFidget, media + 300);
    const double rest = first->temperament().rest();
    // The first bout comes after half a rest, varied by 35 percent either way. A rest of 100 would
    // put it between 1032.5 and 1067.5; the 1e-9 absorbs rounding.
    EXPECT_GE(first->nextBout, media + 0.5 * 0.65 * rest - 1e-9);
    EXPECT_LE(first->nextBout, media + 0.5 * 1.35 * rest + 1e-9);
}

TEST_F(LivesFixture, TagsDecideAnimalInstantReactionsAndTheStrokeHook)
{
    const auto placed = place({{cat, 0.2}, {avatar, 0.4}, {lamp, 0.6}, {QStringLiteral("test/not-installed"), 0.8}});
    struct Case {
        int index;
        bool animal, instant, hook;
    } cases[] = {{0, true, false, true}, {1, true, true, true}, {2, false, false, false}, {3, false, false, false}};
    // Building the registry leaves the diary unstarted; it has started by the time the lives below
    // are made.
    EXPECT_FALSE(diary->isStarted());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Life* life = make(placed[size_t(c.index)]);
        EXPECT_EQ(life->animal(), c.animal);
        EXPECT_EQ(life->instantReactions(), c.instant);
        EXPECT_EQ(bool(life->onStroke), c.hook);
    }
    EXPECT_DOUBLE_EQ(lives->life(placed[3].id())->temperament().value(), 0.45);
    EXPECT_TRUE(diary->isStarted());

    // A stroke of the avatar pet reaches the diary under its package id.
    lives->life(placed[1].id())->onStroke();
    EXPECT_EQ(diary->year(avatar, 2024).strokes, 1);
}

// The manifest's own value wins over the species: with the owl tag, 0.7 stays 0.7 although the owl
// says 0.2. Without a value the species tag decides, and without a known species the result is
// 0.45.
TEST(LivesTemperament, ManifestThenSpeciesThenDefaultLimitedToZeroToOne)
{
    const SpeciesCatalog catalog({Species(QStringLiteral("owl"), QStringLiteral("🦉"), Species::Group::birds,
                                          Species::Body::bird, LocalizedText{{QStringLiteral("en"), QStringLiteral("Owl")}},
                                          std::nullopt, 0.2, std::nullopt)});
    const auto manifest = [](std::optional<double> temperament, std::vector<QString> tags) {
        ObjectManifest m = ObjectManifest::pet(ObjectID(QStringLiteral("a/b")), LocalizedText{}, QStringLiteral("stand"), 1, 0);
        m.temperament = temperament;
        m.tags = std::move(tags);
        return std::optional<ObjectManifest>(m);
    };
    const QString pet = QStringLiteral("pet"), owl = QStringLiteral("owl");
    // Values outside the range are clamped, so 1.7 becomes 1. NaN counts as a given value and
    // becomes 0; it does not fall through to the species or the default.
    struct Case {
        std::optional<ObjectManifest> manifest;
        double expected;
    } cases[] = {
        {manifest(0.7, {pet, owl}), 0.7},
        {manifest(1.7, {pet}), 1.0},
        {manifest(-0.2, {pet}), 0.0},
        {manifest(std::numeric_limits<double>::quiet_NaN(), {pet}), 0.0},
        {manifest(std::nullopt, {pet, owl}), 0.2},
        {manifest(std::nullopt, {pet, QStringLiteral("dragon")}), 0.45},
        {std::nullopt, 0.45},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(Lives::startingTemperament(cases[i].manifest, catalog), cases[i].expected);
    }
}

// MARK: - Following the world store

TEST_F(LivesFixture, LivesLeaveWithTheirInstancesAndStayWhenTheyMove)
{
    const auto placed = place({{cat, 0.2}, {cat, 0.5}, {lamp, 0.8}});
    // A QPointer turns null when its object is deleted, so the test can ask about the life after
    // removal without touching freed memory.
    QPointer<Life> kept = make(placed[0]);
    QPointer<Life> gone = make(placed[1]);
    make(placed[2]);
    QSignalSpy removed(lives.get(), &Lives::removed);

    shelf->move(placed[0].id(), 0.4);
    settle();
    EXPECT_EQ(lives->life(placed[0].id()), kept.data());
    EXPECT_EQ(lives->count(), 3u);

    shelf->remove(placed[1].id());
    settle();
    EXPECT_EQ(lives->life(placed[1].id()), nullptr);
    EXPECT_TRUE(gone.isNull());
    // Stops the test here if the signal did not come, since the next line reads the first recorded
    // call.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toUuid(), placed[1].id());
    EXPECT_EQ(lives->life(placed[0].id()), kept.data());

    // Taking every lamp off leaves only the cat.
    shelf->removeInstances(ObjectID(lamp));
    settle();
    EXPECT_EQ(lives->count(), 1u);
    EXPECT_NE(lives->life(placed[0].id()), nullptr);
}

TEST_F(LivesFixture, RemoveAllStopsOnlyThePlacedInstancesOfThatPackage)
{
    const auto placed = place({{cat, 0.2}, {cat, 0.5}, {lamp, 0.8}});
    for (const Instance& i : placed)
        make(i);
    // An id with no placed instance and an unknown instance id are both accepted and change
    // nothing.
    lives->removeAll(ObjectID(QStringLiteral("test/nothing-placed")));
    lives->remove(QUuid::createUuid());
    EXPECT_EQ(lives->count(), 3u);

    // The count drops at once, without settle(): leaving the registry does not wait for the event
    // loop. The pieces stay on the shelf, which is why make() works again below.
    lives->removeAll(ObjectID(cat));
    EXPECT_EQ(lives->count(), 1u);
    EXPECT_NE(lives->life(placed[2].id()), nullptr);
    // The next make builds a new life.
    EXPECT_NE(make(placed[0]), nullptr);
    EXPECT_EQ(lives->count(), 2u);
}

TEST_F(LivesFixture, ChangedPackageRestartsItsLives)
{
    const auto placed = place({{cat, 0.2}, {lamp, 0.8}});
    make(placed[0]);
    Life* lampLife = make(placed[1]);
    // Nothing changed: reloading keeps every life.
    shelf->reloadTemplates();
    settle();
    EXPECT_EQ(lives->count(), 2u);

    // The last argument is the new temperament, the change that reloadTemplates() has to notice.
    writePackage(starter, cat, {QStringLiteral("pet")}, 0.9);
    shelf->reloadTemplates();
    settle();
    // The old life is dropped but not replaced. The new temperament takes effect when make() is
    // next called, while the lamp keeps the very same object.
    EXPECT_EQ(lives->life(placed[0].id()), nullptr);
    EXPECT_EQ(lives->life(placed[1].id()), lampLife);
    EXPECT_DOUBLE_EQ(make(placed[0])->temperament().value(), 0.9);
}

// MARK: - Stopping and visibility

TEST_F(LivesFixture, VisibilityDecidesLiveAndStoppingHoldsTheLifeStill)
{
    const auto placed = place({{cat, 0.5}});
    Life* life = make(placed[0]);
    // The life holds on to this local object after attach(). The settle() at the end deletes the
    // life before the renderer goes out of scope.
    QuietRenderer renderer;
    life->attach(&renderer);

    lives->refreshVisibility();
    EXPECT_FALSE(life->live()); // not running yet

    life->running = true;
    // A life is live when it is running and its renderer is visible; either one missing is enough
    // to end it.
    lives->refreshVisibility();
    EXPECT_TRUE(life->live());

    renderer.visible = false;
    lives->refreshVisibility();
    EXPECT_FALSE(life->live());
    // The result is also written back to the renderer, not just kept in the life.
    EXPECT_FALSE(renderer.displayVisible);

    renderer.visible = true;
    lives->refreshVisibility();
    ASSERT_TRUE(life->live());

    QPointer<Life> watched = life;
    lives->remove(placed[0].id());
    ASSERT_FALSE(watched.isNull()); // deleted later, from the event loop
    EXPECT_FALSE(watched->running);
    EXPECT_FALSE(watched->live());
    EXPECT_FALSE(watched->waiting());
    settle();
    EXPECT_TRUE(watched.isNull());
}

// MARK: - The diary and the registry

TEST_F(LivesFixture, DiaryCountsAPetOnlyOnceItsLifeIsMade)
{
    const auto placed = place({{cat, 0.5}, {cat, 0.6}});
    // The piece is on the shelf but has no life yet, so this tally adds nothing.
    diary->tally();
    EXPECT_EQ(diary->year(cat, 2024), (PetDiary::Year{0, 0, 0}));

    // A look without a sleep clip counts as asleep.
    make(placed[0]);
    diary->tally();
    EXPECT_EQ(diary->year(cat, 2024), (PetDiary::Year{60, 0, 0}));
    make(placed[1]);
    diary->tally();
    // Both cats share one package id and so one record: 60 from the earlier tally plus 60 for each
    // of two lives makes 180.
    EXPECT_EQ(diary->year(cat, 2024), (PetDiary::Year{180, 0, 0}));
}

} // namespace
