// The street's model: its status words, the houses as the view shows them, and the reload loop
// on a stand-in sleep that the test ends by hand.

#include "SocialRig.h"

#include "social/view/StreetModel.h"

#include "ui/DS.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include <QAccessible>
#include <QCoroTimer>
#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace {

TEST(StreetModel, StatusWords)
{
    // The match is exact and case-sensitive: "Walking" with a capital falls back to "Resting" just
    // as the unlisted "dancing" does. An absent word and an empty one are separate cases because
    // the optional tells them apart, yet both must give the same fallback.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {std::nullopt, "Resting"},     {QStringLiteral("asleep"), "Asleep"},
        {QStringLiteral("walking"), "Out for a walk"}, {QStringLiteral("playing"), "Playing"},
        {QStringLiteral("resting"), "Resting"},      {QStringLiteral("Walking"), "Resting"},
        {QStringLiteral("dancing"), "Resting"},      {QString(), "Resting"},
    };
    for (const auto& [doing, word] : cases)
        EXPECT_EQ(StreetModel::statusText(doing), QString::fromUtf8(word)) << doing.value_or("(absent)").toStdString();
}

CloudStreetHouse streetHouse(const char* user, std::optional<bool> open, std::vector<CloudStreetHousePet> pets = {},
                             int level = 0)
{
    CloudStreetHouse house;
    // Level 0 leaves the bond unset, which is how a house without a friendship level is made. With
    // level 2 the spoken description gains the "Friendship level 2. " that the full street expects
    // for its second house.
    if (level > 0)
        house.bond = CloudFriendBond{.days = 40, .level = level, .next = 60, .today = std::nullopt};
    house.userId = QString::fromUtf8(user);
    // Markup in the name shows whether it is treated as plain text: the accessible name and the
    // model's "name" must both come back with the tags intact.
    house.name = QStringLiteral("<b>x</b>");
    house.open = open;
    house.pets = std::move(pets);
    return house;
}

CloudStreetHousePet streetPet(const char* id, std::optional<QString> doing, std::optional<CloudPetCardFile> portrait)
{
    CloudStreetHousePet pet;
    pet.id = QString::fromUtf8(id);
    // A name that is itself a QString::arg placeholder. If a text were built by putting the name
    // in first and the status in by a later arg() call, the status would replace the name; the
    // expected "%1, Out for a walk" catches that.
    pet.name = QStringLiteral("%1");
    pet.doing = std::move(doing);
    pet.portrait = std::move(portrait);
    return pet;
}

// Each house's scene has rounded corners of radius 16, open houses and dimmed closed ones alike:
// the page shows in the tip of every corner, the scene just inside the curve and beside it on
// both edges.
void expectRoundedScenes(const QmlHarness& harness, const QImage& shot, bool dark)
{
    const QColor page = UiProbes::token(ds::ColorToken::background, dark);
    const double ratio = shot.width() / harness.window()->width();
    std::vector<QQuickItem*> scenes;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("houseScene") && item->isVisible())
            scenes.push_back(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(harness.window()->contentItem());
    const QRectF window(0, 0, harness.window()->width(), harness.window()->height());
    int probed = 0;
    for (QQuickItem* scene : scenes) {
        // A scene has to lie wholly inside the window, since all four of its corners are looked up
        // in the grabbed image and a partly scrolled one has corners with no pixel there.
        if (!window.contains(scene->mapRectToScene(QRectF(0, 0, scene->width(), scene->height()))))
            continue; // scrolled out of sight
        ++probed;
        const double w = scene->width();
        const double h = scene->height();
        // Points in the scene, measured from the corner at (ox, oy) towards its inside (sx, sy).
        const struct {
            const char* name;
            double ox, oy, sx, sy;
        } corners[] = {{"top left", 0, 0, 1, 1}, {"top right", w, 0, -1, 1},
                       {"bottom left", 0, h, 1, -1}, {"bottom right", w, h, -1, -1}};
        for (const auto& c : corners) {
            SCOPED_TRACE(std::string(c.name) + " of a house at opacity " + std::to_string(scene->opacity()));
            // Takes a distance inwards from the current corner, so the same four probes serve all
            // corners. For "bottom right", (24, 4) becomes (w - 24, h - 4) in the scene, is then
            // mapped to the window and scaled to image pixels.
            const auto pixel = [&](double dx, double dy) {
                const QPointF at = scene->mapToScene(QPointF(c.ox + c.sx * dx, c.oy + c.sy * dy));
                return shot.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
            };
            // With radius 16 the curve's centre is at (16, 16). The point (1.5, 1.5) is about 20.5
            // away from it, so it is outside the curve and must show the page; (9, 9) is about 9.9
            // away and so inside. The points (24, 4) and (4, 24) lie past the 16 where the curve
            // ends, next to the straight edges, and catch a corner cut too deep.
            EXPECT_TRUE(UiProbes::near(pixel(1.5, 1.5), page, 4));
            EXPECT_FALSE(UiProbes::near(pixel(9, 9), page, 6));
            EXPECT_FALSE(UiProbes::near(pixel(24, 4), page, 6));
            EXPECT_FALSE(UiProbes::near(pixel(4, 24), page, 6));
        }
    }
    // Keeps the check from passing without looking at anything: if there are scenes, at least one
    // must have been fully in view. A street without houses has no scenes and rightly probes none.
    EXPECT_EQ(probed > 0, !scenes.empty());
}

// The street drawn offscreen, light and dark, as screenshots/street/<name>-<light|dark>.png, with
// `houses` house rows and the quiet notice only without them. A screen reader reads every text
// shown and hears each house as a button named by the friend, described by `described` in order.
void drawStreet(StreetModel& model, const char* name, int houses, const QStringList& described = {})
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
        DS::shared().setDark(dark);
        QmlHarness harness;
        // Has to come before the QML is loaded, because the text binds the view's model to this
        // name while it is being created.
        harness.engine().rootContext()->setContextProperty(QStringLiteral("streetModel"), &model);
        ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nRectangle { width: 760; height: 640; "
                                     "color: DS.color.background; StreetView { anchors.fill: parent; "
                                     "model: streetModel } }"))
            << harness.errors().toStdString();
        const QImage shot = harness.grab(UiProbes::shotPath(QStringLiteral("screenshots/street"),
                                                            QString::fromUtf8(name) + (dark ? "-dark" : "-light")));
        ASSERT_FALSE(shot.isNull());
        int rows = 0;
        QStringList descriptions;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("houseRow") && item->isVisible()) {
                ++rows;
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
                EXPECT_TRUE(node && node->role() == QAccessible::Button);
                EXPECT_EQ(node ? node->text(QAccessible::Name) : QString(), QStringLiteral("<b>x</b>"));
                // A row without an accessible node still adds an empty entry, so the later
                // descriptions keep their places and the joined comparison shows which row is
                // wrong.
                descriptions << (node ? node->text(QAccessible::Description) : QString());
                EXPECT_TRUE(UiProbes::spokenTwice(node).isEmpty())
                    << UiProbes::spokenTwice(node).join(QStringLiteral(", ")).toStdString();
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(harness.window()->contentItem());
        EXPECT_EQ(rows, houses);
        EXPECT_EQ(descriptions.join(QStringLiteral(" | ")), described.join(QStringLiteral(" | ")));
        EXPECT_TRUE(UiProbes::readsEveryText(harness.window(), harness.window()->contentItem()));
        expectRoundedScenes(harness, shot, dark);
        QQuickItem* quiet = UiProbes::findItem(harness.window()->contentItem(), QStringLiteral("streetQuiet"));
        ASSERT_TRUE(quiet);
        // The notice has to exist in both drawings, which the assertion above ensures; what
        // changes with the number of houses is its visibility.
        EXPECT_EQ(quiet->isVisible(), houses == 0);
    }
    DS::shared().setDark(false);
}

TEST(StreetModel, HousesReadOpenOrAwayWithTheirPets)
{
    SocialRig rig;
    StreetEnvironment environment;
    environment.social = rig.store.get();
    environment.client = rig.account.rig.client.get();
    StreetModel model(environment);
    drawStreet(model, "street-empty", 0);
    // One house for each value of `open`: unknown, open and closed. The closed one has pets that
    // differ in their portrait: a store written with the "supabase:" prefix, the bare bucket name,
    // and no portrait.
    const std::vector<CloudStreetHouse> street{
        streetHouse("user-bo", std::nullopt),
        streetHouse("user-cy", true, {}, 2),
        streetHouse("user-di", false,
                    {streetPet("pet-1", QStringLiteral("walking"),
                               CloudPetCardFile{QStringLiteral("supabase:pet-media"), QStringLiteral("di/p1.png"), {}}),
                     streetPet("pet-2", std::nullopt,
                               CloudPetCardFile{QStringLiteral("pet-media"), QStringLiteral("di/p2.png"), {}}),
                     streetPet("pet-3", QStringLiteral("asleep"), std::nullopt)}),
    };
    // The model already exists and has been drawn empty, so the next drawing also shows that it
    // picks up what the store receives later.
    rig.store->applyFixtures(QString(), {}, {}, {}, {}, street);
    // Pets take the place of the empty text in what is spoken: the third house lists its three
    // pets after "Away.", while the first, also away but without pets, says the Tarvel is closed.
    drawStreet(model, "street-full", 3,
               {QStringLiteral("Away. The Tarvel is closed"), QStringLiteral("Friendship level 2. Home now. Nobody's out right now"),
                QStringLiteral("Away. %1, Out for a walk. %1, Resting. %1, Asleep")});

    const QVariantList houses = model.houses();
    ASSERT_EQ(houses.size(), 3);
    struct HouseCase {
        const char* home;
        const char* empty;
        double opacity;
    };
    // An unknown `open` reads the same as a closed one, dimming included. The third house keeps
    // its empty text in the model although it has pets.
    const HouseCase expected[] = {{"Away", "The Tarvel is closed", 0.6},
                                  {"Home now", "Nobody's out right now", 1.0},
                                  {"Away", "The Tarvel is closed", 0.6}};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap house = houses[i].toMap();
        EXPECT_EQ(house.value("homeText").toString(), expected[i].home) << i;
        EXPECT_EQ(house.value("emptyText").toString(), expected[i].empty) << i;
        EXPECT_EQ(house.value("opacity").toDouble(), expected[i].opacity) << i;
        EXPECT_EQ(house.value("name").toString(), "<b>x</b>");
    }
    const QVariantList pets = houses[2].toMap().value("pets").toList();
    ASSERT_EQ(pets.size(), 3) << "a closed house still lists its pets";
    // Both spellings of the store must lead to the same bucket, so the expected addresses are
    // built from plain "pet-media" for the prefixed portrait too.
    const QUrl p1 = rig.account.rig.client->publicURL(QStringLiteral("pet-media"), QStringLiteral("di/p1.png"));
    const QUrl p2 = rig.account.rig.client->publicURL(QStringLiteral("pet-media"), QStringLiteral("di/p2.png"));
    EXPECT_EQ(pets[0].toMap().value("portrait").toString(), p1.toString());
    EXPECT_EQ(pets[1].toMap().value("portrait").toString(), p2.toString());
    EXPECT_EQ(pets[2].toMap().value("portrait").toString(), QString());
    EXPECT_EQ(pets[0].toMap().value("status").toString(), "Out for a walk");
    EXPECT_EQ(pets[1].toMap().value("status").toString(), "Resting");
    EXPECT_EQ(pets[2].toMap().value("status").toString(), "Asleep");
}

// Loads at once on showing, again each time a minute's sleep ends, never after hiding; showing
// again loads at once.
TEST(StreetModel, ReloadsEachMinuteWhileShown)
{
    SocialRig rig;
    rig.signIn();
    // A sleep ends once the test rings after it began.
    int rings = 0;
    std::vector<double> sleeps;
    StreetEnvironment environment;
    environment.social = rig.store.get();
    environment.client = rig.account.rig.client.get();
    environment.sleep = [&](double seconds) -> QCoro::Task<> {
        sleeps.push_back(seconds);
        // The target is taken when the sleep begins, so earlier rings don't count. A sleep begun
        // at 0 rings waits for 1; one begun at 2 waits for 3.
        const int until = rings + 1;
        while (rings < until)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    auto ring = [&] { ++rings; };
    StreetModel model(environment);
    auto loads = [&] { return rig.requestsTo("street"); };
    // Building the model sends nothing; the first load has to come from showing it.
    EXPECT_EQ(loads(), 0);

    model.setShown(true);
    // Waits for the sleep as well as the load. A ring before the sleep had begun would be counted
    // into its target, and the sleep would then wait for yet another ring.
    ASSERT_TRUE(spinUntil([&] { return loads() == 1 && sleeps.size() == 1; }));
    EXPECT_EQ(sleeps.front(), 60.0);
    ring();
    ASSERT_TRUE(spinUntil([&] { return loads() == 2 && sleeps.size() == 2; }));

    model.setShown(false);
    // Ringing just raises a counter, and no events run before the street is shown again. A
    // leftover wait of the old loop, with target 2, could thus end while the street is visible
    // once more, and even then it must not load. The new sleep begins at 2 rings and waits for a
    // third that never comes.
    ring(); // the minute of the hidden street ends: no load follows
    model.setShown(true);
    ASSERT_TRUE(spinUntil([&] { return loads() == 3 && sleeps.size() == 3; }));
    // A load of its own goes out after anything the old loop could still send.
    ASSERT_FALSE(run(rig.store->loadStreet()).error);
    // Three loads by the model and the one made just above; a load from the old loop would make it
    // five.
    EXPECT_EQ(loads(), 4);
    // A fourth sleep would mean that the old loop had gone round again beside the new one.
    EXPECT_EQ(sleeps.size(), 3u);
}

} // namespace
