// The pet shop: which starter packages it lists, its cards' buttons and thumbnail frames, and
// placing a prop on a world store the test holds.

#include "QmlHarness.h"
#include "StageWorld.h"
#include "UiProbes.h"
#include "pets/view/PetShopModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Reads the ids out of the maps the cards are drawn from and keeps their order.
QStringList shopIds(const QVariantList& things)
{
    QStringList ids;
    for (const QVariant& thing : things)
        ids << thing.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

// Holds the world and records what the shop reports. The callback given to the shop captures the
// rig itself, so the rig has to stay where it is and outlive each shop made from it.
struct ShopRig {
    StageTest::World world;
    std::vector<std::pair<QString, QVariantMap>> events;

    // Dereferences the shelf, so the world must be opened before this is called. The language is
    // fixed to English because the tests compare names and labels as text.
    std::unique_ptr<PetShopModel> shop()
    {
        return std::make_unique<PetShopModel>(
            *world.shelf, [this](const QString& event, const QVariantMap& properties) { events.emplace_back(event, properties); },
            [] { return QStringList{QStringLiteral("en")}; });
    }
};

} // namespace

// A listed thing needs both the exact tag "pet-prop" and a tag beginning with "use-", in either
// order. "pet-props" and "user" come close and must not count.
TEST(PetShopList, OnlyStarterPropsWithAUseTagInTheStoreOrder)
{
    struct Case {
        const char* name;
        std::vector<QString> tags;
        bool listed;
    } cases[] = {
        {"a prop with a use", {"pet-prop", "use-eat"}, true},
        {"a use before the prop tag", {"use-play", "toy", "pet-prop"}, true},
        {"a prop without a use", {"pet-prop", "bowl"}, false},
        {"a use alone", {"use-sleep"}, false},
        {"a tag that only looks like the prop tag", {"pet-props", "use-eat"}, false},
        {"\"use\" without its dash", {"pet-prop", "user"}, false},
        {"no tags", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PetShop::isPetProp(c.tags), c.listed);
    }

    // Installed packages never show, whatever their tags; the starters keep the store's order.
    ShopRig rig;
    // Bowl is added before ball but the list below has ball first, so the shop's order is the
    // store's and not the order of adding. Rock has a use but no prop tag and is left out.
    rig.world.add(StageTest::manifest(QStringLiteral("tarvel/bowl"), QStringLiteral("Bowl"), {"pet-prop", "use-eat"}));
    rig.world.add(StageTest::manifest(QStringLiteral("tarvel/ball"), QStringLiteral("Ball"), {"pet-prop", "use-play"}));
    rig.world.add(StageTest::manifest(QStringLiteral("tarvel/rock"), QStringLiteral("Rock"), {"use-sit"}));
    // The folder is named after the id, with the slash written as two underscores.
    const QString installed = rig.world.data + QStringLiteral("/Objects/me__bed");
    QDir().mkpath(installed);
    TarvelKit::ObjectPackage(installed, StageTest::manifest(QStringLiteral("me/bed"), QStringLiteral("Bed"),
                                                            {"pet-prop", "use-sleep"}))
        .save();
    // Comes after the starters and the installed bed are in place, and before the shop is made,
    // which needs the opened shelf.
    rig.world.open({});
    auto shop = rig.shop();
    // The bed's tags would qualify, so what keeps it out is that it is installed rather than a
    // starter.
    EXPECT_EQ(shopIds(shop->thingList()), (QStringList{QStringLiteral("tarvel/ball"), QStringLiteral("tarvel/bowl")}));
}

TEST(PetShopCards, ThumbnailFramesAndButtons)
{
    struct Height {
        double width;
        int height;
    } heights[] = {{96, 80}, {150, 125}, {100, 83}, {102, 85} /* 85.0 */, {105, 88} /* 87.5 up */};
    // The height is five sixths of the width, rounded to a whole number: 100 gives 83.3 and so 83,
    // 105 gives 87.5 and so 88.
    for (const Height& h : heights) {
        SCOPED_TRACE(h.width);
        EXPECT_EQ(PetShop::thumbnailHeight(h.width), h.height);
    }
    // The number placed is decided first: from one upwards the button is off, whether or not the
    // world can be saved. Read-only matters only at zero, where the label stays and the button is
    // disabled.
    struct Button {
        qsizetype placed;
        bool readOnly;
        PetShop::Button expected;
    } buttons[] = {
        {0, false, {QStringLiteral("Put on Tarvel"), true}},
        {0, true, {QStringLiteral("Put on Tarvel"), false}},
        {1, false, {QStringLiteral("On Your Tarvel"), false}},
        {2, false, {QStringLiteral("On Your Tarvel"), false}},
        {2, true, {QStringLiteral("On Your Tarvel"), false}},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.placed);
        EXPECT_EQ(PetShop::button(b.placed, b.readOnly), b.expected);
    }
}

TEST(PetShopPlacing, PutsOneOnTheLedgeAndReportsIt)
{
    ShopRig rig;
    rig.world.add(StageTest::manifest(QStringLiteral("tarvel/bowl"), QStringLiteral("Bowl"), {"pet-prop", "use-eat"}));
    rig.world.open({});
    auto shop = rig.shop();
    // Stops here if the list is empty, because the next line takes its first entry.
    ASSERT_EQ(shop->thingList().size(), 1);
    EXPECT_TRUE(shop->thingList()[0].toMap().value(QStringLiteral("enabled")).toBool());

    shop->place(QStringLiteral("tarvel/bowl"));
    EXPECT_EQ(rig.world.shelf->instancesOf(TarvelKit::ObjectID(QStringLiteral("tarvel/bowl"))).size(), 1u);
    // One placing sends exactly one event, and the product is named by its package id.
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].first, QStringLiteral("pet_thing_placed"));
    EXPECT_EQ(rig.events[0].second, (QVariantMap{{QStringLiteral("sku"), QStringLiteral("tarvel/bowl")}}));
    // The card follows the store at once.
    const QVariantMap card = shop->thingList()[0].toMap();
    EXPECT_EQ(card.value(QStringLiteral("label")).toString(), QStringLiteral("On Your Tarvel"));
    EXPECT_FALSE(card.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(card.value(QStringLiteral("placed")).toInt(), 1);

    // When the last one leaves the ledge the card offers it again.
    rig.world.shelf->setInstances({});
    // The shelf was emptied behind the shop's back, so the label has to be worked out from the
    // store's current contents and not from what the shop placed itself.
    EXPECT_EQ(shop->thingList()[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Put on Tarvel"));

    // Something the shop does not list is never placed.
    shop->place(QStringLiteral("tarvel/rock"));
    EXPECT_EQ(rig.world.shelf->instances().size(), 0u);
    // The count is still the one from the bowl: an id that is not listed sends no event either.
    EXPECT_EQ(rig.events.size(), 1u);
}

// The event tells that somebody asked for a thing, not that it reached the ledge. Whoever counts
// these events must not read them as placed things.
TEST(PetShopPlacing, AWorldThatCannotBeSavedPlacesNothingButStillReports)
{
    ShopRig rig;
    rig.world.add(StageTest::manifest(QStringLiteral("tarvel/bowl"), QStringLiteral("Bowl"), {"pet-prop", "use-eat"}));
    rig.world.add(StageTest::manifest(QStringLiteral("tarvel/bed"), QStringLiteral("Bed"), {"pet-prop", "use-sleep"}));
    // Opens a world with two beds on the ledge in a state that cannot be saved; the assertion
    // below makes sure it really is read-only before the cards are judged.
    rig.world.openBroken({{QStringLiteral("tarvel/bed")}, {QStringLiteral("tarvel/bed")}});
    ASSERT_TRUE(rig.world.shelf->isReadOnly());
    auto shop = rig.shop();
    const QVariantList things = shop->thingList();
    ASSERT_EQ(shopIds(things), (QStringList{QStringLiteral("tarvel/bed"), QStringLiteral("tarvel/bowl")}));
    // Two beds on the ledge: "On Your Tarvel"; the bowl cannot be put there now.
    EXPECT_EQ(things[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("On Your Tarvel"));
    EXPECT_EQ(things[1].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Put on Tarvel"));
    // This is the zero and read-only row of the button table seen through the whole model.
    EXPECT_FALSE(things[1].toMap().value(QStringLiteral("enabled")).toBool());

    shop->place(QStringLiteral("tarvel/bowl"));
    EXPECT_TRUE(rig.world.shelf->instancesOf(TarvelKit::ObjectID(QStringLiteral("tarvel/bowl"))).empty());
    EXPECT_EQ(rig.events.size(), 1u);
}

// The section drawn offscreen in light and dark (PNGs under the tests folder's "pet-shop"): the
// header card above the three shipped props, one of them on the ledge.
TEST(PetShopPage, HeaderAndTheShippedProps)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The appearance is shared by the whole test program, so it is set back to light at the
        // end of each round.
        DS::shared().setDark(dark);
        StageTest::World world;
        // The app's own starter folder: the props as they ship.
        world.starter = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet/Resources/Starter");
        world.open({{QStringLiteral("tarvel/pet-bed")}});
        std::vector<QString> events;
        // The shop is created by QML here, so its shelf and callback cannot be passed to a
        // constructor and are left for the model to pick up. The callback refers to the local
        // `events`, which is why the setting is cleared before that goes away.
        PetShopModel::setStarting(world.shelf.get(), [&](const QString& event, const QVariantMap&) { events.push_back(event); });
        {
            // The inner block destroys the harness, and the shop page with it, while the world and
            // the starting values still exist.
            QmlHarness harness;
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(R"(import QtQuick
import TarvelPet
Rectangle {
    width: 640; height: 420
    color: DS.color.background
    PetShop { x: 20; y: 20; width: 600 }
})")) << harness.errors().toStdString();
            harness.grab(UiProbes::shotPath(QStringLiteral("pet-shop"), dark ? QStringLiteral("dark") : QStringLiteral("light")));
            QList<QQuickItem*> names;
            QList<QQuickItem*> frames;
            // A `std::function` because the lambda calls itself for the children. Names and frames
            // are gathered in the order of the item tree.
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->objectName() == QLatin1String("petShopName") && item->isVisible())
                    names.append(item);
                if (item->objectName() == QLatin1String("petShopThumbnail") && item->isVisible())
                    frames.append(item);
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(harness.window()->contentItem());
            QStringList shown;
            for (QQuickItem* name : names)
                shown << name->property("text").toString();
            EXPECT_EQ(shown, (QStringList{QStringLiteral("Ball"), QStringLiteral("Food Bowl"), QStringLiteral("Pet Bed")}));
            // The thumbnail frame follows the card width.
            ASSERT_EQ(frames.size(), 3);
            QQuickItem* frame = frames.first();
            // The frame's width comes out of the page's layout, so the expected height is computed
            // from it with the same function the table above checks, not written as a number.
            EXPECT_EQ(int(frame->height()), PetShop::thumbnailHeight(frame->width()));
        }
        PetShopModel::setStarting(nullptr);
        DS::shared().setDark(false);
    }
}
