// The My Tarvel page's backing: the grid height, the hungry-piece hint, the weather question (with
// the order of setting, power guard and weather), the owned list's order and the cards' placing,
// sizing and menu rules, on a real Shelf over a temporary folder.
#include "LedgeTestWorld.h"
#include "ledgepage/LedgePageModel.h"
#include "ledgepage/OwnedPieceModel.h"
#include "ledgepage/OwnedPiecesModel.h"
#include "ui/PieceSizes.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace LedgeTest;

// Pins the pure layout sum with no page or world behind it. The expected numbers fit one column
// per full 104 of width, at least one, with the width shared out evenly. Each row is a picture of
// 80/96 of the card's width plus 26, with 20 between rows.
TEST(LedgePageModel, GridHeightFollowsTheCardColumns)
{
    // For 208 and 5 pieces: two columns of 104, so three rows of 86.67 + 26, plus two gaps of 20,
    // makes 378. One unit less leaves a single column and five rows. Width 0 must not divide by
    // zero columns: three rows of 26 and two gaps remain.
    struct Case {
        const char* name;
        double width;
        int count;
        double height;
    } cases[] = {
        {"207 is one column", 207, 5, (207.0 * 80 / 96 + 26) * 5 + 20 * 4},
        {"208 is two columns, three rows", 208, 5, 378},
        {"before the first measurement", 0, 3, 26 * 3 + 40},
        {"an empty list still has one row", 208, 0, 104.0 * 80 / 96 + 26},
        {"four columns", 432, 9, (108.0 * 80 / 96 + 26) * 3 + 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is there because 80/96 has no exact binary value, so sums taken in another
        // order may differ in the last digits.
        EXPECT_NEAR(LedgePageModel::gridHeight(c.width, c.count), c.height, 1e-9);
    }
}

// The hint is worked out from the instances, the templates and the language alone, so each case is
// a plain list and no shelf is opened.
TEST(LedgePageModel, HungryHintNamesTheFirstPlacedPieceWithoutFood)
{
    const QStringList en{QStringLiteral("en")};
    const ObjectManifest cat = eater(QStringLiteral("t/cat"), QStringLiteral("Cat"), true);
    const ObjectManifest dog = eater(QStringLiteral("t/dog"), QStringLiteral("Dog"), true);
    // The last argument makes the bowl a food provider. One bowl anywhere in the world silences
    // the hint for every hungry piece, as the "fed" case shows with a cat before it and a dog
    // after it.
    const ObjectManifest bowl = eater(QStringLiteral("t/bowl"), QStringLiteral("Bowl"), false, true);
    const ObjectManifest lamp = eater(QStringLiteral("t/lamp"), QStringLiteral("Lamp"), false);
    // The packages point at a made-up folder, since this test needs only their manifests.
    // "t/ghost" is left out of the map on purpose, to stand for a placed piece whose template
    // cannot be found.
    std::map<ObjectID, ObjectPackage> templates;
    for (const ObjectManifest& m : {cat, dog, bowl, lamp})
        templates.emplace(m.id, ObjectPackage(QStringLiteral("/nowhere/") + m.id.folderName(), m));
    // Each call makes a fresh instance id, so two calls with the same piece id give two separate
    // copies.
    const auto placed = [](const QString& id, double x) {
        return Instance(QUuid::createUuid(), ObjectID(id), Placement(x, Placement::Layer::ledge, 1, false), {}, {},
                        QDateTime::fromSecsSinceEpoch(0));
    };
    struct Case {
        const char* name;
        std::vector<Instance> instances;
        std::optional<QString> hungry;
    } cases[] = {
        {"nothing placed", {}, std::nullopt},
        {"nobody needs food", {placed("t/lamp", 0.5)}, std::nullopt},
        // World order decides, not where the pieces stand.
        {"two hungry: the first in world order", {placed("t/dog", 0.9), placed("t/cat", 0.1)}, QStringLiteral("Dog")},
        {"fed by a food provider", {placed("t/cat", 0.1), placed("t/bowl", 0.2), placed("t/dog", 0.9)}, std::nullopt},
        {"an unknown template is skipped", {placed("t/ghost", 0.1), placed("t/cat", 0.3)}, QStringLiteral("Cat")},
        // A second copy of the same hungry piece is another piece, but needs food too.
        {"two copies of one piece", {placed("t/cat", 0.1), placed("t/cat", 0.5)}, QStringLiteral("Cat")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is an optional: "no hint" is nullopt, not an empty name.
        EXPECT_EQ(LedgePageModel::hungryPieceName(c.instances, templates, en), c.hungry);
    }
}

// Runs each way through the question: a moving weather chosen on a clear world is held back until
// answered, while any change from rain, and clear on clear, goes straight through. The recorded
// recomputes then prove the order in which setting, guard and weather were touched.
TEST(LedgePageModel, WeatherQuestionWritesTheSettingBeforeTheGuardAndTheWeatherLast)
{
    struct Case {
        const char* name;
        QString from;
        QString choose;
        enum Answer { none, cancel, always, pluggedIn } answer;
        bool asks;
        QString weather;           // after the answer
        // An absent value differs from false: "Always On" writes false, whereas Cancel and the
        // direct changes must leave the key out of the settings altogether.
        std::optional<bool> stored; // the setting after the answer (none: never written)
    } cases[] = {
        {"clear → rain, Cancel", "clear", "rain", Case::cancel, true, "clear", std::nullopt},
        {"clear → rain, Always On", "clear", "rain", Case::always, true, "rain", false},
        {"clear → fireflies, Only While Plugged In", "clear", "fireflies", Case::pluggedIn, true, "fireflies", true},
        {"rain → snow at once", "rain", "snow", Case::none, false, "snow", std::nullopt},
        {"rain → clear at once", "rain", "clear", Case::none, false, "clear", std::nullopt},
        {"clear → clear asks nothing", "clear", "clear", Case::none, false, "clear", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that a setting or a recompute left by one answer cannot
        // satisfy the next.
        PageWorld w;
        w.open({});
        // Set on the world and before the page exists, so the starting weather raises no question
        // of its own.
        w.world.setWeatherRawValue(c.from);
        LedgePageModel page;
        page.chooseWeather(c.choose);
        // For clear to rain, askedWeather is "rain" while weather stays "clear". For rain to snow,
        // nothing is asked and weather is "snow" already.
        EXPECT_EQ(page.askedWeather(), c.asks ? c.choose : QString());
        EXPECT_EQ(page.weather(), c.asks ? c.from : c.choose) << "the question changes nothing yet";
        if (c.asks) {
            // Dereferencing the parsed weather relies on the table holding only valid raw values;
            // an unknown one would give an empty optional here.
            EXPECT_EQ(page.questionTitle(), QStringLiteral("Turn on %1?").arg(title(*weatherFromRawValue(c.choose))));
        }
        switch (c.answer) {
        case Case::none:
            break;
        case Case::cancel:
            page.dismissWeatherQuestion();
            break;
        case Case::always:
        case Case::pluggedIn:
            page.answerWeatherQuestion(c.answer == Case::pluggedIn);
            break;
        }
        // Whichever way the case went, no question may stay open, or a later answer would still
        // apply to it.
        EXPECT_EQ(page.askedWeather(), QString());
        EXPECT_EQ(page.weather(), c.weather);
        // Looks for the key itself, because reading the value could not tell a stored false from a
        // default.
        EXPECT_EQ(w.ledge.settings.contains(PowerGuard::pluggedInOnlyKey), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(page.weatherPluggedInOnly(), *c.stored);
            // The guard saw the new setting while the weather was still the old one.
            ASSERT_FALSE(w.recomputes.empty());
            // For "Always On" from clear to rain, the first recompute must hold false and "clear".
            // Were the weather set first, the guard could judge rain by the old setting.
            EXPECT_EQ(w.recomputes.front().pluggedInOnly, *c.stored);
            EXPECT_EQ(w.recomputes.front().weather, c.from);
            EXPECT_EQ(w.recomputes.back().weather, c.from) << "the weather is set after every recompute";
        } else {
            // Holds for rain to snow as well: a weather change that asks nothing does not by
            // itself run the guard here.
            EXPECT_TRUE(w.recomputes.empty());
        }
    }
}

// Covers the two ways the setting can be written apart from a normal answer: a stray answer, which
// must be ignored, and the toggle, which must reach the guard once per change.
TEST(LedgePageModel, AnAnswerWithoutAQuestionDoesNothingAndTheToggleRecomputes)
{
    PageWorld w;
    w.open({});
    LedgePageModel page;
    // True is the telling value: if the missing question were not checked, the key would appear in
    // the settings.
    page.answerWeatherQuestion(true);
    EXPECT_FALSE(w.ledge.settings.contains(PowerGuard::pluggedInOnlyKey));
    EXPECT_EQ(page.weather(), QStringLiteral("clear"));
    EXPECT_TRUE(w.recomputes.empty()) << "the value the page starts with triggers nothing";

    page.setWeatherPluggedInOnly(true);
    // Exactly one entry, so a change that notified the guard twice would fail too. The second
    // switch must then add index 1 and leave index 0 as it was.
    ASSERT_EQ(w.recomputes.size(), 1u);
    EXPECT_TRUE(w.recomputes[0].pluggedInOnly);
    page.setWeatherPluggedInOnly(false);
    ASSERT_EQ(w.recomputes.size(), 2u);
    EXPECT_FALSE(w.recomputes[1].pluggedInOnly);
}

// Steps build on each other: the non-glass material is chosen first, so that removing it later
// takes away the one in use and forces the fallback.
TEST(LedgePageModel, ChoicesFollowTheWorldAndGlassCannotBeRemoved)
{
    PageWorld w;
    w.open({});
    LedgePageModel page;
    const QVariantList materials = page.materialChoices();
    // Fatal because the rest needs one glass and one other material to work with.
    ASSERT_GE(materials.size(), 2);
    int glass = -1, other = -1;
    // The conditional picks which variable is assigned, so each ends up with the last index of its
    // kind, or stays -1 if there is none.
    for (int i = 0; i < materials.size(); ++i)
        (materials[i].toMap()[QStringLiteral("isGlass")].toBool() ? glass : other) = i;
    ASSERT_GE(glass, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(page.materialIndex(), glass); // the default material
    EXPECT_FALSE(page.canRemoveMaterial(glass));
    EXPECT_TRUE(page.canRemoveMaterial(other));

    page.chooseMaterial(other);
    EXPECT_EQ(page.materialIndex(), other);
    EXPECT_EQ(page.materialName(), materials[other].toMap()[QStringLiteral("name")].toString());

    page.chooseDaylight(QStringLiteral("night"));
    EXPECT_EQ(page.daylightTitle(), QStringLiteral("Night"));
    // The automatic choice takes index 0, which puts golden hour at 3 and night, the last of the
    // five, at 4.
    EXPECT_EQ(page.daylightIndex(), 4);
    // The automatic tile shows the clock's time of day (09:00: morning), the others their own.
    // "Remove" takes a material out of the library (glass never), and the world falls back to glass.
    const int before = int(materials.size());
    // Asking to remove glass must be harmless: the list keeps its length, and only the next
    // removal shortens it by one.
    page.removeMaterial(glass);
    EXPECT_EQ(page.materialChoices().size(), before);
    page.removeMaterial(other);
    EXPECT_EQ(page.materialChoices().size(), before - 1);
    EXPECT_TRUE(w.world.material().isGlass);
    EXPECT_EQ(page.materialIndex(), page.materialChoices().size() > glass ? glass : -1);

    // Night was chosen above, yet the first tile must still read morning: it shows what the clock
    // would give, not the daylight in use.
    const QVariantList daylights = page.daylightChoices();
    ASSERT_EQ(daylights.size(), 5);
    EXPECT_EQ(daylights[0].toMap()[QStringLiteral("time")], QStringLiteral("morning"));
    EXPECT_TRUE(daylights[0].toMap()[QStringLiteral("automatic")].toBool());
    EXPECT_EQ(daylights[3].toMap()[QStringLiteral("time")], QStringLiteral("goldenHour"));
    EXPECT_FALSE(daylights[3].toMap()[QStringLiteral("automatic")].toBool());
}

// The main window is turned by writing the "page" setting, so the test reads that key instead of
// needing a window. The two calls write different values, so neither can pass on what the other
// left behind.
TEST(LedgePageModel, MakeAndBrowseTurnTheMainWindow)
{
    PageWorld w;
    w.open({});
    int made = 0;
    // Making calls this hook as well as turning the page; the counter shows it ran once and that
    // browsing did not add to it.
    LedgePageEnvironment::app().makePet = [&] { ++made; };
    LedgePageModel page;
    page.browse();
    EXPECT_EQ(w.ledge.settings.string(QStringLiteral("page")), QStringLiteral("market"));
    page.make();
    EXPECT_EQ(w.ledge.settings.string(QStringLiteral("page")), QStringLiteral("studio"));
    EXPECT_EQ(made, 1);
}

// The pieces are added in an order that differs from the sorted one, and only "t/b" starts out
// placed, so both the sorting and the placed flag have something to prove.
TEST(OwnedPiecesModel, SortsByNameInCodeOrderAndFollowsTheShelf)
{
    PageWorld w;
    w.ledge.add(manifest(QStringLiteral("t/a"), QStringLiteral("apple"), {}));
    w.ledge.add(manifest(QStringLiteral("t/z"), QStringLiteral("Zebra"), {}));
    w.ledge.add(manifest(QStringLiteral("t/b"), QStringLiteral("banana"), {QStringLiteral("pet")}));
    w.open({{QStringLiteral("t/b")}});
    OwnedPiecesModel owned(w.shelf(), {QStringLiteral("en")});
    // Checks the model's structure and signals on each change from here on, and aborts at once on
    // a broken one. It must exist before the shelf is changed below.
    QAbstractItemModelTester tester(&owned, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Plain code order puts every capital before the small letters: "Z" is 0x5A and "a" is 0x61. A
    // locale-aware sort would put "apple" first.
    EXPECT_EQ(owned.ids(), (QStringList{"t/z", "t/a", "t/b"})); // "Zebra" before "apple"
    EXPECT_EQ(owned.data(owned.index(0), OwnedPiecesModel::NameRole), QStringLiteral("Zebra"));
    EXPECT_TRUE(owned.data(owned.index(2), OwnedPiecesModel::PlacedRole).toBool());
    EXPECT_FALSE(owned.data(owned.index(0), OwnedPiecesModel::PlacedRole).toBool());

    // Placing or removing copies changes a row's flag but neither moves nor drops the row: "t/z"
    // is still row 0, and "t/b" stays as row 2 once it has no copies left.
    w.shelf().place(ObjectID(QStringLiteral("t/z")));
    EXPECT_TRUE(owned.data(owned.index(0), OwnedPiecesModel::PlacedRole).toBool());
    w.shelf().removeInstances(ObjectID(QStringLiteral("t/b")));
    EXPECT_FALSE(owned.data(owned.index(2), OwnedPiecesModel::PlacedRole).toBool());
}

// A card's click reads the size kept for that piece when it places it, and the same scale must
// show up both in the live shelf and in the saved world.
TEST(OwnedPieceModel, PlacingTakesTheRememberedSize)
{
    struct Case {
        const char* name;
        std::optional<double> remembered;
        bool readOnly;
        // Doubles as the flag for the checks below: 0 means there is no copy whose scale could be
        // read.
        size_t placed;
        double scale;
    } cases[] = {
        {"nothing remembered", std::nullopt, false, 1, 1.0},
        {"Large remembered", 1.35, false, 1, 1.35},
        {"within 0.01 of 1 keeps 1", 1.005, false, 1, 1.0},
        {"a read-only world places nothing", 1.35, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld w;
        w.ledge.add(manifest(QStringLiteral("t/fern"), QStringLiteral("Fern"), {}));
        w.open({}, c.readOnly);
        // Skipped when nothing is remembered, so that case meets a settings store with no size in
        // it, not one holding 1.
        if (c.remembered)
            savePieceSize(w.ledge.settings, *c.remembered, QStringLiteral("t/fern"));
        OwnedPieceModel card;
        card.setPieceId(QStringLiteral("t/fern"));
        EXPECT_EQ(card.statusText(), QStringLiteral("Put away"));
        card.toggle();
        const auto copies = w.shelf().instancesOf(ObjectID(QStringLiteral("t/fern")));
        ASSERT_EQ(copies.size(), c.placed);
        if (c.placed) {
            // 1.005 lies within 0.01 of 1 and is placed at exactly 1.0, while 1.35 is taken as it
            // is.
            EXPECT_DOUBLE_EQ(copies[0].placement.scale, c.scale);
            EXPECT_DOUBLE_EQ(w.ledge.saved().at(0).placement.scale, c.scale) << "saved as shown";
            EXPECT_EQ(card.statusText(), QStringLiteral("On the Tarvel"));
        }
    }
}

// With two copies out, a toggle must empty the shelf of that piece and not just drop one; the
// tooltip then offers the opposite action.
TEST(OwnedPieceModel, OneClickTakesEveryCopyOff)
{
    PageWorld w;
    w.ledge.add(manifest(QStringLiteral("t/cat"), QStringLiteral("Cat"), {}));
    w.open({{QStringLiteral("t/cat"), 0.2}, {QStringLiteral("t/cat"), 0.7}});
    OwnedPieceModel card;
    card.setPieceId(QStringLiteral("t/cat"));
    EXPECT_EQ(card.toolTip(), QStringLiteral("Take it off the Tarvel"));
    card.toggle();
    EXPECT_EQ(w.count(QStringLiteral("t/cat")), 0u);
    EXPECT_EQ(card.toolTip(), QStringLiteral("Put it on the Tarvel"));
}

// While copies are placed, the mark comes from the first one's scale; the remembered size counts
// only when none is out. The second copy always has scale 1.0, so reading the wrong copy would
// show.
TEST(OwnedPieceModel, SizeMenuMarksTheFirstCopysScale)
{
    struct Case {
        const char* name;
        std::optional<double> firstScale; // none: nothing placed
        double remembered;
        std::optional<double> checked;
    } cases[] = {
        {"1.34 is Large", 1.34, 1.0, 1.35},
        {"1.3 is none", 1.3, 1.0, std::nullopt},
        {"0.76 is Small", 0.76, 1.35, 0.75},
        {"put away: the remembered size", std::nullopt, 1.35, 1.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld w;
        w.ledge.add(manifest(QStringLiteral("t/cat"), QStringLiteral("Cat"), {}));
        if (c.firstScale)
            w.open({{QStringLiteral("t/cat"), 0.3, Placement::Layer::ledge, *c.firstScale},
                    {QStringLiteral("t/cat"), 0.6, Placement::Layer::ledge, 1.0}});
        else
            w.open({});
        savePieceSize(w.ledge.settings, c.remembered, QStringLiteral("t/cat"));
        OwnedPieceModel card;
        card.setPieceId(QStringLiteral("t/cat"));
        std::optional<double> checked;
        // The variable above keeps only the last marked factor, so the count is needed to catch
        // two marks at once.
        int marks = 0;
        for (const QVariant& choice : card.sizeChoices())
            if (choice.toMap()[QStringLiteral("checked")].toBool()) {
                checked = choice.toMap()[QStringLiteral("factor")].toDouble();
                ++marks;
            }
        EXPECT_EQ(checked, c.checked);
        EXPECT_LE(marks, 1);
    }
}

// One choice has two effects, the stored size for later placings and the scale of copies already
// out. The fern between the two cats shows that other pieces keep theirs.
TEST(OwnedPieceModel, ChoosingASizeRemembersItAndResizesEveryCopy)
{
    PageWorld w;
    w.ledge.add(manifest(QStringLiteral("t/cat"), QStringLiteral("Cat"), {}));
    w.ledge.add(manifest(QStringLiteral("t/fern"), QStringLiteral("Fern"), {}));
    w.open({{QStringLiteral("t/cat"), 0.2}, {QStringLiteral("t/fern"), 0.5}, {QStringLiteral("t/cat"), 0.8}});
    OwnedPieceModel card;
    card.setPieceId(QStringLiteral("t/cat"));
    card.setSize(0.75);
    EXPECT_DOUBLE_EQ(savedPieceSize(w.ledge.settings, QStringLiteral("t/cat")), 0.75);
    // Reads the saved world, so the new scales must have been written and not merely shown.
    for (const Instance& i : w.ledge.saved())
        EXPECT_DOUBLE_EQ(i.placement.scale, i.templateID.rawValue == QStringLiteral("t/cat") ? 0.75 : 1.0);
}

// Publish and delete are decided separately: where the piece comes from rules out deleting, and
// being a pet rules out publishing. The teapot, installed and not a pet, gets both.
TEST(OwnedPieceModel, MenuRules)
{
    PageWorld w;
    w.ledge.add(manifest(QStringLiteral("tarvel/fern"), QStringLiteral("Fern"), {}));
    w.installed(manifest(QStringLiteral("me/mochi"), QStringLiteral("Mochi"), {QStringLiteral("pet")}));
    w.installed(manifest(QStringLiteral("me/teapot"), QStringLiteral("Teapot"), {}));
    w.open({});
    struct Case {
        QString id;
        bool publish;
        bool remove;
    } cases[] = {
        {"tarvel/fern", true, false}, // a starter piece: no "Delete…"
        {"me/mochi", false, true},    // a pet: no "Publish"
        {"me/teapot", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // A new card for each piece, so no answer is carried over from the piece before.
        OwnedPieceModel card;
        card.setPieceId(c.id);
        EXPECT_EQ(card.showsPublish(), c.publish);
        EXPECT_EQ(card.canDelete(), c.remove);
    }
    // "Change it" goes through the page's hook, then to the Studio page.
    OwnedPieceModel card;
    card.setPieceId(QStringLiteral("me/teapot"));
    EXPECT_TRUE(card.canChange());
    card.change();
    // Compares the whole list, so the hook must have run once, with this piece's id.
    EXPECT_EQ(w.workbench, std::vector<ObjectID>{ObjectID(QStringLiteral("me/teapot"))});
    EXPECT_EQ(w.ledge.settings.string(QStringLiteral("page")), QStringLiteral("studio"));
    LedgePageEnvironment::app().openInWorkbench = {};
    OwnedPieceModel unhooked;
    EXPECT_FALSE(unhooked.canChange());
}
