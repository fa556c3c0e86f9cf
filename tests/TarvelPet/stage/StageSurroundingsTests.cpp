// What the driving stage hands each life: ledge units, where the other pieces stand, what a pet can
// use and how far its paw reaches, and what happens when it arrives or pushes.
#include "StageWorld.h"
#include "life/Bubbles.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "stage/StageInteraction.h"
#include "stage/StageLayerView.h"
#include "stage/StageSurroundings.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace StageTest;
using namespace StageSurroundings;

namespace {

const QString cat = QStringLiteral("test/cat");
const QString dog = QStringLiteral("test/dog");
const QString bowl = QStringLiteral("test/bowl");
const QString plant = QStringLiteral("test/plant");
const QString cloud = QStringLiteral("test/cloud");

// A flat 800 × 84 dock: the run goes from 16.8 to 783.2 (766.4 long), 9.1238 dock heights.
StageGeometry flatGeometry()
{
    StageGeometry g;
    g.dock = {800, 84};
    g.flat = true;
    return g;
}

struct SurroundingsTest : ::testing::Test {
    World world;
    std::unique_ptr<QObject> view = std::make_unique<QObject>();
    StageGeometry geometry = flatGeometry();
    std::vector<Instance> placed;
    int thingsAsked = 0;

    void SetUp() override
    {
        world.add(manifest(cat, QStringLiteral("Cat"), {QStringLiteral("pet")}));
        world.add(manifest(dog, QStringLiteral("Dog"), {QStringLiteral("pet")}, 2));
        world.add(manifest(bowl, QStringLiteral("Bowl"), {QStringLiteral("pet-prop")}));
        world.add(manifest(plant, QStringLiteral("Plant"), {QStringLiteral("plant")}));
        world.add(manifest(cloud, QStringLiteral("Cloud"), {QStringLiteral("plant")}));
    }

    Stage stage()
    {
        Stage s;
        s.view = view.get();
        s.geometry = [this] { return geometry; };
        s.shelf = world.shelf.get();
        s.lifeFor = [this](const QUuid& id) { return world.lifeFor(id); };
        // The dog's picture is twice as wide as high; its ink fills the left 40 % of the picture.
        s.aspectRatio = [](const ObjectPackage& p) { return p.manifest.id.rawValue == dog ? 2.0 : 1.0; };
        s.inkBounds = [](const ObjectPackage& p) {
            return p.manifest.id.rawValue == dog ? std::optional<QRectF>(QRectF(0.1, 0.2, 0.3, 0.8)) : std::nullopt;
        };
        s.ledgeThings = [this](const Shelf& shelf, const StageGeometry& g) {
            ++thingsAsked;
            EXPECT_EQ(&shelf, world.shelf.get());
            EXPECT_EQ(g, geometry);
            return std::vector<Life::Thing>{{QStringLiteral("eat"), 0.3, 0.02, std::nullopt}};
        };
        s.clipReach = [](const ObjectPackage&, const QString& clip) -> std::optional<Life::Paw> {
            if (clip != u"batPaw")
                return std::nullopt;
            return Life::Paw{0.2, 0.5, 0.4, 0.1};
        };
        return s;
    }

    // A life for each placed instance, its units written as the stage lays it out.
    Life& lifeOf(const Instance& instance)
    {
        Life& life = world.life(instance);
        updateLedgeUnits(life, geometry, instance, world.package(instance));
        return life;
    }
};

TEST(LedgeUnits, RunLengthAndTheDrawnHeightInDockHeights)
{
    World world;
    world.add(manifest(cat, QStringLiteral("Cat"), {QStringLiteral("pet")}, 1.2));
    const auto placed = world.open({{cat, 0.5, Placement::Layer::ledge, 1.35}});
    Life& life = world.life(placed[0]);
    const ObjectPackage package = world.package(placed[0]);

    struct Case {
        const char* name;
        QSizeF dock;
        bool flat;
    } cases[] = {{"perspective", {800, 84}, false}, {"flat", {800, 84}, true}, {"tall dock", {1200, 120}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageGeometry g;
        g.dock = c.dock;
        g.flat = c.flat;
        updateLedgeUnits(life, g, placed[0], package);
        const auto [lower, upper] = g.run();
        EXPECT_NEAR(life.shelfUnits, (upper - lower) / c.dock.height(), 1e-12);
        // The piece's height is that of its frame at middle depth, in dock heights.
        const QRectF frame = g.pieceFrame(placed[0], package, 1, std::nullopt, 0.5);
        EXPECT_NEAR(life.heightUnits, frame.height() / c.dock.height(), 1e-12);
    }
    // The tall dock's lip is 24 of a vanishing height of 480.
    EXPECT_NEAR(life.heightUnits, 1.2 * 1.35 * 1.5 * (1 - 0.5 * 24.0 / 480), 1e-12);

    // A dock of no height yet divides by 1, not by 0.
    StageGeometry none;
    none.dock = {0, 0};
    updateLedgeUnits(life, none, placed[0], package);
    EXPECT_EQ(life.shelfUnits, 0);
    EXPECT_EQ(life.heightUnits, 0);
}

TEST_F(SurroundingsTest, OnlyOtherLedgePiecesWithALifeAndAnInstalledPackageStandInTheWay)
{
    placed = world.open({{cat, 0.3},
                         {dog, 0.5},
                         {bowl, 0.6},
                         {plant, 0.7},
                         {cloud, 0.4, Placement::Layer::sky},
                         {QStringLiteral("test/gone"), 0.9},
                         {plant, 0.1}});
    Life& own = lifeOf(placed[0]);
    for (size_t i : {1, 2, 3, 4})
        lifeOf(placed[i]);
    world.life(placed[5]); // its package is not installed
    // placed[6], a second plant, has no life yet.
    const Stage s = stage();
    const Life::Surroundings result = surroundings(s, placed[0].id(), world.package(placed[0]), &own);

    // Only the dog and the first plant, in Shelf order.
    ASSERT_EQ(result.others.size(), 2u);
    const double shelfUnits = 766.4 / 84;
    // The dog (height 2 → 3 dock heights, aspect 2, ink at 0.1…0.4 either way round: ±0.4 W).
    const double dogW = 3.0 * 2 / shelfUnits;
    EXPECT_NEAR(result.others[0].lower, 0.5 - 0.4 * dogW, 1e-9);
    EXPECT_NEAR(result.others[0].upper, 0.5 + 0.4 * dogW, 1e-9);
    // The plant (1.5 dock heights, square, the default middle half: ±0.25 W).
    const double plantW = 1.5 / shelfUnits;
    EXPECT_NEAR(result.others[1].lower, 0.7 - 0.25 * plantW, 1e-9);
    EXPECT_NEAR(result.others[1].upper, 0.7 + 0.25 * plantW, 1e-9);
    // Half the cat's own ink width plus 0.15 of its height.
    EXPECT_NEAR(result.halfWidth, 0.25 * plantW + 1.5 * 0.15 / shelfUnits, 1e-9);
}

TEST_F(SurroundingsTest, OthersAreReportedWhereTheyWalkToAndWhereTheyAreDrawn)
{
    placed = world.open({{cat, 0.3}, {plant, 0.5}, {dog, 0.01}});
    Life& own = lifeOf(placed[0]);
    Life& walking = lifeOf(placed[1]);
    lifeOf(placed[2]);
    walking.heading = 0.8;
    const Stage s = stage();
    const auto result = surroundings(s, placed[0].id(), world.package(placed[0]), &own);
    ASSERT_EQ(result.others.size(), 2u);
    EXPECT_NEAR((result.others[0].lower + result.others[0].upper) / 2, 0.8, 1e-9);
    // A piece near the left end is drawn pulled inside the dock; its range follows the drawing:
    // the dog's picture (504 wide) is centred 0.35 × 16.8 + 0.45 × 504 from the dock's edge.
    const double drawn = (0.35 * 16.8 + 0.45 * 504 - 16.8) / 766.4;
    EXPECT_NEAR((result.others[1].lower + result.others[1].upper) / 2, drawn, 1e-9);
}

TEST_F(SurroundingsTest, APetGetsAllFiveHooksAnObjectOnlyArrivalAndSurroundings)
{
    placed = world.open({{cat, 0.3}, {plant, 0.6}, {dog, 0.5}});
    Life& pet = lifeOf(placed[0]);
    Life& object = lifeOf(placed[1]);
    Life& other = lifeOf(placed[2]);
    // A hook left over from an earlier piece on the same life is taken away.
    object.nudge = [](const QUuid&, double) {};
    const Stage s = stage();
    connectLife(s, placed[0].id(), world.package(placed[0]), pet);
    connectLife(s, placed[1].id(), world.package(placed[1]), object);

    EXPECT_TRUE(pet.onArrive && pet.surroundings && pet.things && pet.paw && pet.nudge);
    EXPECT_TRUE(object.onArrive && object.surroundings);
    EXPECT_FALSE(object.things || object.paw || object.nudge);

    // Things come from the ledge as it is now.
    const auto things = pet.things();
    ASSERT_EQ(things.size(), 1u);
    EXPECT_EQ(things[0].use, QStringLiteral("eat"));
    EXPECT_EQ(thingsAsked, 1);
    EXPECT_EQ(pet.surroundings().others.size(), 2u);

    // The paw's reach in run fractions: picture widths × frame width / run width.
    const auto paw = pet.paw(QStringLiteral("batPaw"));
    ASSERT_TRUE(paw);
    const double w = 126.0 / 766.4;
    EXPECT_NEAR(paw->front, 0.2 * w, 1e-9);
    EXPECT_NEAR(paw->reach, 0.5 * w, 1e-9);
    EXPECT_DOUBLE_EQ(paw->at, 0.4);
    ASSERT_TRUE(paw->slide);
    EXPECT_NEAR(*paw->slide, 0.1 * w, 1e-9);
    EXPECT_FALSE(pet.paw(QStringLiteral("sneeze")));

    // A push slides the other piece, never past 0.04 … 0.96.
    struct Case {
        double from, dx, to;
    } cases[] = {{0.5, 0.1, 0.6}, {0.9, 0.2, 0.96}, {0.1, -0.3, 0.04}};
    for (const Case& c : cases) {
        other.place(c.from);
        pet.nudge(placed[2].id(), c.dx);
        ASSERT_TRUE(other.shuffle);
        EXPECT_NEAR(other.shuffle->to, c.to, 1e-12);
    }
    pet.nudge(QUuid::createUuid(), 0.1); // no such life: nothing
}

TEST_F(SurroundingsTest, ArrivingStoresThePlaceClampedAndSavesIt)
{
    placed = world.open({{cat, 0.3}, {plant, 0.6}});
    Life& pet = lifeOf(placed[0]);
    connectLife(stage(), placed[0].id(), world.package(placed[0]), pet);
    pet.onArrive(0.45);
    EXPECT_DOUBLE_EQ(world.placed(placed[0].id())->placement.x, 0.45);
    EXPECT_DOUBLE_EQ(world.saved()[0].placement.x, 0.45);
    pet.onArrive(1.3);
    EXPECT_DOUBLE_EQ(world.saved()[0].placement.x, 1.0);
}

TEST_F(SurroundingsTest, AfterTheViewIsGoneTheHooksAnswerAnEmptyLedge)
{
    placed = world.open({{cat, 0.3}, {plant, 0.6}});
    Life& pet = lifeOf(placed[0]);
    Life& plantLife = lifeOf(placed[1]);
    connectLife(stage(), placed[0].id(), world.package(placed[0]), pet);
    ASSERT_EQ(pet.surroundings().others.size(), 1u);

    view.reset();
    const auto result = pet.surroundings();
    EXPECT_EQ(result.halfWidth, 0);
    EXPECT_TRUE(result.others.empty());
    EXPECT_TRUE(pet.things().empty());
    EXPECT_EQ(thingsAsked, 0);
    EXPECT_FALSE(pet.paw(QStringLiteral("batPaw")));
    pet.nudge(placed[1].id(), 0.2);
    EXPECT_FALSE(plantLife.shuffle);
}

TEST_F(SurroundingsTest, APawOfAPieceNoLongerPlacedReachesNothing)
{
    placed = world.open({{cat, 0.3}, {plant, 0.6}});
    Life& pet = lifeOf(placed[0]);
    connectLife(stage(), placed[0].id(), world.package(placed[0]), pet);
    ASSERT_TRUE(pet.paw(QStringLiteral("batPaw")));
    world.shelf->remove(placed[0].id());
    EXPECT_FALSE(pet.paw(QStringLiteral("batPaw")));
}

TEST(SurroundingsOnTheStage, ADrivingViewHandsEveryLifeItsHooksAndUnits)
{
    World world;
    world.add(manifest(cat, QStringLiteral("Cat"), {QStringLiteral("pet")}));
    world.add(manifest(plant, QStringLiteral("Plant"), {QStringLiteral("plant")}));
    const auto placed = world.open({{cat, 0.3}, {plant, 0.7}});
    PetDiary diary(world.settings, world.clock, *world.shelf);
    Lives lives(*world.shelf, diary, world.services());
    Bubbles bubbles([] { return 0.0; });
    StageInteraction interaction;
    QQuickWindow window;
    window.resize(1000, 300);

    StageLayerView::Environment services;
    services.shelf = world.shelf.get();
    services.lives = &lives;
    services.bubbles = &bubbles;
    services.interaction = &interaction;
    services.mediaTime = [&world] { return world.media; };
    services.sharedFigureEnvironment = false;
    auto view = std::make_unique<StageLayerView>(true, window.contentItem(), services);
    Stage base;
    base.shelf = world.shelf.get();
    base.lifeFor = [&lives](const QUuid& id) { return lives.life(id); };
    base.aspectRatio = [](const ObjectPackage&) { return 1.0; };
    attach(*view, base);
    // What a life knows of the ledge when it is handed its hooks, which is before it starts.
    std::map<QUuid, double> unitsWhenConnected;
    view->connectLife = [connect = view->connectLife, &unitsWhenConnected](StageLayerView& stage, const QUuid& id) {
        connect(stage, id);
        unitsWhenConnected[id] = stage.piece(id)->life->shelfUnits;
    };
    StageGeometry g;
    g.dock = QSizeF(800, 80);
    view->apply(g, 0);
    QCoreApplication::processEvents();

    Life* pet = lives.life(placed[0].id());
    Life* object = lives.life(placed[1].id());
    ASSERT_TRUE(pet && object);
    EXPECT_TRUE(pet->onArrive && pet->surroundings && pet->things && pet->paw && pet->nudge);
    EXPECT_TRUE(object->onArrive && object->surroundings);
    EXPECT_FALSE(object->things || object->paw || object->nudge);
    const auto [lower, upper] = g.run();
    EXPECT_NEAR(pet->shelfUnits, (upper - lower) / 80, 1e-12);
    EXPECT_NEAR(pet->heightUnits, view->pieceFrame(placed[0].id())->height() / 80, 1e-9);
    for (const auto& i : placed)
        EXPECT_NEAR(unitsWhenConnected.at(i.id()), (upper - lower) / 80, 1e-12) << "a life starts on this ledge";
    EXPECT_EQ(pet->surroundings().others.size(), 1u);

    // A geometry change reaches the lives at the next layout.
    g.dock = QSizeF(1000, 100);
    view->apply(g, 0);
    QCoreApplication::processEvents();
    EXPECT_NEAR(pet->shelfUnits, (g.run().second - g.run().first) / 100, 1e-12);

    view.reset();
    EXPECT_TRUE(pet->surroundings().others.empty());
    EXPECT_TRUE(pet->things().empty());
}

} // namespace
