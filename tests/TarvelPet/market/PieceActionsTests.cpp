// The piece actions over a real Shelf in a temporary folder: the placement button's label follows
// the ledge, taking a piece off is one save and a pet's instances go one save each (each life
// stopped, in ledge order), a read-only world places nothing, "Publish" (never for a pet) sets the
// share request and a later one replaces it; and the pair as drawn in light and dark.
#include "QmlHarness.h"
#include "StageWorld.h"
#include "UiProbes.h"
#include "market/view/PieceActionsModel.h"
#include "market/ShareToMarket.h"
#include "ui/DS.h"
#include "world/MyPieceModel.h"
#include "ui/TarvelIconProvider.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace StageTest;

// A temporary world whose Shelf records the lives it is asked to stop.
struct ActionsWorld {
    World world;
    // Ids in the order the Shelf asked for them, so a test can check both how many lives were
    // stopped and their sequence.
    std::vector<QUuid> stopped;

    // The share store is one object for the whole process, so it is emptied on both ends;
    // otherwise a request set by one test would be found by the next.
    ActionsWorld() { ShareToMarket::shared().clear(); }
    ~ActionsWorld() { ShareToMarket::shared().clear(); }

    // Fills the ledge through a first Shelf, then replaces it with one built over the same data
    // that carries the recording hook. The file can only be spoiled between the two: the second
    // Shelf has to meet the unreadable JSON while loading to become read-only.
    void open(const std::vector<World::Piece>& pieces, bool readOnly = false)
    {
        world.add(piece());
        world.add(pet());
        world.add(manifest(QStringLiteral("me/lamp"), QStringLiteral("Lamp"), {}));
        const std::vector<Instance> list = world.open(pieces);
        world.shelf.reset();
        if (readOnly)
            writeTestFile(world.world(), "{ not json");
        Shelf::Environment hooks;
        // The hook keeps a pointer to this struct, so an ActionsWorld must stay where it was built
        // for as long as its Shelf lives.
        hooks.removeLife = [this](const QUuid& id) { stopped.push_back(id); };
        world.shelf = std::make_unique<Shelf>(world.data, world.starter, world.clock, world.settings, hooks);
        // Nothing could be loaded from the spoiled file, so the pieces are put back in memory for
        // the read-only ledge to have something to keep.
        if (readOnly)
            world.shelf->setInstances(list);
    }

    static ObjectManifest piece() { return manifest(QStringLiteral("me/teapot"), QStringLiteral("Teapot"), {}); }
    static ObjectManifest pet() { return manifest(QStringLiteral("me/mochi"), QStringLiteral("Mochi"), {QStringLiteral("pet")}); }
};

TEST(PieceActions, PlacementFollowsTheLedge)
{
    struct Case {
        const char* id;
        int placedBefore;
        int instancesAfter;
        int publishes; // instance-list changes the press made: saves that went through
        bool pet;
    };
    // Two teapots leave in one list change, while two mochis take two, one for each pet; placing
    // is one change for either.
    const Case cases[] = {
        {"me/teapot", 0, 1, 1, false},
        {"me/teapot", 2, 0, 1, false},
        {"me/mochi", 0, 1, 1, true},
        {"me/mochi", 2, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " placed " + std::to_string(c.placedBefore));
        ActionsWorld w;
        // The lamp stands on every ledge as a bystander: the press must neither remove it nor drop
        // it from the saved file.
        std::vector<World::Piece> pieces = {{"me/lamp", 0.1}};
        for (int i = 0; i < c.placedBefore; ++i)
            pieces.push_back({QString::fromLatin1(c.id), 0.3 + 0.3 * i});
        w.open(pieces);
        // Read before the press, because pieces taken off can no longer be asked of the Shelf.
        std::vector<QUuid> ledgeOrder;
        for (const Instance& i : w.world.shelf->instancesOf(ObjectID(c.id)))
            ledgeOrder.push_back(i.id());

        PieceActionsModel model(nullptr, w.world.shelf.get());
        model.setPieceId(QString::fromLatin1(c.id));
        EXPECT_EQ(model.pet(), c.pet);
        EXPECT_EQ(model.placed(), c.placedBefore > 0);
        EXPECT_EQ(model.placementLabel(), c.placedBefore > 0 ? "Take it off the Tarvel" : "Put it on the Tarvel");

        // Both spies start after the setup, so opening the world and choosing the piece are not
        // counted.
        QSignalSpy changes(w.world.shelf.get(), &Shelf::instancesChanged);
        QSignalSpy redraws(&model, &PieceActionsModel::changed);
        model.toggle();
        EXPECT_EQ(changes.size(), c.publishes);
        // Only a lower bound, since a press that changes the list twice may redraw more than once.
        EXPECT_GE(redraws.size(), 1);
        EXPECT_EQ(w.world.shelf->instancesOf(ObjectID(c.id)).size(), size_t(c.instancesAfter));
        // The 1 is the lamp: two mochis taken off leave 1 saved instance, one teapot placed leaves
        // 2.
        EXPECT_EQ(w.world.saved().size(), size_t(1 + c.instancesAfter));
        EXPECT_EQ(w.stopped, c.placedBefore ? ledgeOrder : std::vector<QUuid>{});
        EXPECT_EQ(model.placementLabel(), c.instancesAfter > 0 ? "Take it off the Tarvel" : "Put it on the Tarvel");
    }
}

TEST(PieceActions, ReadOnlyWorldKeepsTheLedge)
{
    // With 0 placed the press tries to put the pet on, with 2 it tries to take both off; neither
    // may change anything.
    for (const int placed : {0, 2}) {
        SCOPED_TRACE(placed);
        ActionsWorld w;
        std::vector<World::Piece> pieces;
        for (int i = 0; i < placed; ++i)
            pieces.push_back({QStringLiteral("me/mochi"), 0.3 + 0.3 * i});
        w.open(pieces, true);
        ASSERT_FALSE(w.world.shelf->canSave());
        PieceActionsModel model(nullptr, w.world.shelf.get());
        model.setPieceId(QStringLiteral("me/mochi"));
        const QString label = model.placementLabel();
        model.toggle();
        EXPECT_EQ(w.world.shelf->instancesOf(ObjectID("me/mochi")).size(), size_t(placed));
        EXPECT_EQ(model.placementLabel(), label);
        // A life must not be stopped for a pet that stays on the ledge.
        EXPECT_TRUE(w.stopped.empty());
    }
}

TEST(PieceActions, PublishSetsAndReplacesTheRequest)
{
    ActionsWorld w;
    // The ledge is empty on purpose: publishing needs the piece's manifest, not a placed instance.
    w.open({});
    ShareToMarket& store = ShareToMarket::shared();
    QSignalSpy requests(&store, &ShareToMarket::requestChanged);

    PieceActionsModel teapot(nullptr, w.world.shelf.get());
    teapot.setPieceId(QStringLiteral("me/teapot"));
    teapot.publish();
    ASSERT_TRUE(store.request());
    EXPECT_EQ(store.request()->id().rawValue, "me/teapot");
    EXPECT_EQ(store.pieceId(), "me/teapot");

    PieceActionsModel lamp(nullptr, w.world.shelf.get());
    lamp.setPieceId(QStringLiteral("me/lamp"));
    lamp.publish();
    EXPECT_EQ(store.pieceId(), "me/lamp");

    // A pet is never sent: the request stays the lamp's.
    PieceActionsModel mochi(nullptr, w.world.shelf.get());
    mochi.setPieceId(QStringLiteral("me/mochi"));
    mochi.publish();
    EXPECT_EQ(store.pieceId(), "me/lamp");
    // One change each for the teapot and the lamp, none for the pet; the clear below makes the
    // third.
    EXPECT_EQ(requests.size(), 2);

    store.clear();
    EXPECT_FALSE(store.hasRequest());
    EXPECT_EQ(store.pieceId(), "");
    EXPECT_EQ(requests.size(), 3);
}

// The pair as the Studio's pages show it, in light and dark: "Publish" only for a piece, filled with
// the accent; pressing it sets the request, pressing the placement button takes the piece off.
TEST(PieceActions, DrawnLightAndDark)
{
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        for (const char* id : {"me/teapot", "me/mochi"}) {
            SCOPED_TRACE(std::string(id) + (dark ? " dark" : " light"));
            ActionsWorld w;
            w.open({{QString::fromLatin1(id), 0.4}});
            // The QML below names only a piece id, so the Shelf has to be in the shared
            // environment before the text is loaded.
            MyPieceEnvironment::app().shelf = w.world.shelf.get();
            // Declared after the world, so the drawn items are destroyed while the Shelf they use
            // still exists.
            QmlHarness harness;
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(QStringLiteral(R"(
                import QtQuick
                import TarvelPet
                Rectangle {
                    width: 460; height: 96
                    color: DS.color.background
                    PieceActions { objectName: "actions"; x: 24; y: 24; pieceId: "%1" }
                }
            )").arg(QString::fromLatin1(id)).toUtf8())) << harness.errors().toStdString();
            const bool pet = QString::fromLatin1(id) == "me/mochi";
            QQuickItem* publish = harness.item(QStringLiteral("publishButton"));
            QQuickItem* placement = harness.item(QStringLiteral("placementButton"));
            ASSERT_TRUE(publish && placement);
            EXPECT_EQ(placement->property("text").toString(), "Take it off the Tarvel");
            // The pet's button is still found by name; it is hidden, not absent.
            EXPECT_EQ(publish->isVisible(), !pet);
            const QImage shot = harness.grab(UiProbes::shotPath(QStringLiteral("piece-actions"),
                QStringLiteral("%1-%2").arg(QString::fromLatin1(id).section(u'/', 1), dark ? "dark" : "light")));
            if (!pet) {
                // A point near the left edge at half height, clear of the corners, to sample the
                // button's fill.
                const QPointF inside = publish->mapToScene(QPointF(6, publish->height() / 2));
                // The grabbed image is in device pixels: at a ratio of 2, scene point (30, 40) is
                // read at (60, 80).
                EXPECT_TRUE(UiProbes::near(shot.pixelColor((inside * shot.devicePixelRatio()).toPoint()),
                                           UiProbes::token(ds::ColorToken::accentFill, dark), 8));
                ASSERT_TRUE(harness.click(QStringLiteral("publishButton")));
                EXPECT_EQ(ShareToMarket::shared().pieceId(), "me/teapot");
            }
            ASSERT_TRUE(harness.click(QStringLiteral("placementButton")));
            EXPECT_EQ(w.world.shelf->instancesOf(ObjectID(id)).size(), 0u);
            EXPECT_EQ(placement->property("text").toString(), "Put it on the Tarvel");
            // The environment holds a plain pointer to this round's Shelf, which is gone once the
            // round ends.
            MyPieceEnvironment::app() = MyPieceEnvironment{};
        }
    }
    // The theme is shared by the whole process, so later tests get light back.
    DS::shared().setDark(false);
}

} // namespace
