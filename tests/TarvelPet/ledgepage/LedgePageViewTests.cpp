// The My Tarvel page as drawn (offscreen, software renderer) over a temporary world: the hint, the
// world section's tiles and toggle, the weather question, "My things" with and without pieces, a
// read-only world, and the page in light and dark (PNGs under ledge-page-shots/ in the build
// folder, to look at).
#include "LedgeTestWorld.h"
#include "QmlHarness.h"
#include "UiProbes.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace LedgeTest;
using namespace UiProbes;

namespace {

// Holds one page drawn over one world. A test fills and opens the world first, then calls load(),
// then clicks and reads items by object name. Members are destroyed in reverse order, so the QML
// goes before the world it shows, and the temporary folder goes last.
struct PageView : ::testing::Test {
    TempFolder home; // the app's own stores behind the preview keep their files here
    std::unique_ptr<PageWorld> w;
    QmlHarness harness;

    // Set before a test body makes its world or loads the page, so stores opened from then on find
    // the temporary folder.
    PageView() { qputenv("TARVEL_DATA_DIR", home.path().toUtf8()); }
    // The design settings are shared by the whole process, so a test that forced dark must not
    // leave it on for the next.
    ~PageView() override { DS::shared().followDesktop(); }

    // Call it after the world and any hooks are in place. A failed assertion in here ends only
    // this helper, not the test that called it.
    void load()
    {
        // The provider has to be on the engine before the page is loaded, as the page's icons are
        // asked for while it is built.
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 760; height: 1180
                color: DS.color.background
                LedgePage { objectName: "page"; anchors.fill: parent }
            }
        )")) << harness.errors().toStdString();
        settle();
    }
    // One pass is not enough: handling an event can post further ones, such as deferred deletes or
    // layout work. It does not wait for time to pass, so tests that depend on an animation or
    // later work use qWaitFor instead.
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    // Gives null when no item has that name, so callers check the result or go through visible().
    QQuickItem* item(const QString& name) { return findItem(harness.window()->contentItem(), name); }
    // Reached as a plain QObject through the page's property, so tests read the same model that
    // the drawn page uses.
    QObject* store() { return harness.item(QStringLiteral("page"))->property("store").value<QObject*>(); }
    // An item that was never created counts as not visible, as does one inside a hidden parent.
    bool visible(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Presses the item's centre through the window instead of calling a handler, so a disabled or
    // covered item reacts just as it would to a user.
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
};

// Sets up a world that shows nearly everything at once, checks the items' state, then samples
// pixels from a grab in each colour scheme. Colours are read from the picture because a property
// can be right while the drawing is not.
TEST_F(PageView, ShowsTheWorldAndThingsInLightAndDark)
{
    w = std::make_unique<PageWorld>();
    // The starter folder supplies the potted plant; the cat is installed, needs food and has no
    // provider beside it, which is what brings up the hint.
    w->starter = Shelf::starterFolder();
    w->installed(eater(QStringLiteral("me/cat"), QStringLiteral("Hungry Cat"), true));
    w->open({{QStringLiteral("tarvel/potted-plant"), 0.1}, {QStringLiteral("me/cat"), 0.5}});
    // Written straight to the world, so no question stands in the way of the rain.
    w->world.setWeather(Weather::rain);
    w->world.setDaylight(Daylight::goldenHour);
    load();

    EXPECT_TRUE(visible(QStringLiteral("hungryHint")));
    // The name is wrapped in Unicode isolate marks, so that a right-to-left name cannot reorder
    // the sentence around it.
    EXPECT_EQ(item(QStringLiteral("hungryText"))->property("text").toString(),
              QStringLiteral("\u2068Hungry Cat\u2069 has nothing to eat."));
    EXPECT_TRUE(visible(QStringLiteral("pluggedInRow"))) << "moving weather shows the toggle";
    EXPECT_TRUE(item(QStringLiteral("weather_rain"))->property("isOn").toBool());
    EXPECT_FALSE(item(QStringLiteral("weather_snow"))->property("isOn").toBool());
    EXPECT_TRUE(item(QStringLiteral("light_goldenHour"))->property("isOn").toBool());
    EXPECT_TRUE(visible(QStringLiteral("thingsGrid")));
    EXPECT_FALSE(visible(QStringLiteral("thingsEmpty")));
    // An area can count as visible with no height at all, so its height is checked as well.
    EXPECT_GT(item(QStringLiteral("thingsArea"))->height(), 0);

    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        // The scheme change has to reach the items before the grab, or the picture would still
        // show the old colours.
        settle();
        const QImage shot = harness.grab(shotPath(QStringLiteral("ledge-page-shots"),
                                                  dark ? QStringLiteral("page-dark") : QStringLiteral("page-light")));
        ASSERT_FALSE(shot.isNull());
        // The chosen weather tile wears the accent ring; a tile that is not chosen does not.
        for (const auto& [name, ringed] : {std::pair{QStringLiteral("weather_rain"), true},
                                           std::pair{QStringLiteral("weather_snow"), false}}) {
            // Searched inside the tile, because each weather tile has a frame of this name.
            QQuickItem* frame = findItem(item(name), QStringLiteral("previewFrame"));
            ASSERT_NE(frame, nullptr);
            // One unit below the middle of the top edge, where the ring is drawn and no preview
            // content lies.
            const QPointF ring = frame->mapToScene(QPointF(frame->width() / 2, 1));
            // Scene points are used directly as pixel positions, which relies on the grab having
            // one pixel per scene unit.
            const QColor pixel = shot.pixelColor(ring.toPoint());
            // Compared with the expected flag, so the same line demands the accent on rain and its
            // absence on snow. The tolerance of 24 leaves room for a blended edge.
            EXPECT_EQ(bool(near(pixel, token(ds::ColorToken::accentFill, dark), 24)), ringed)
                << name.toStdString() << (dark ? " dark " : " light ") << describe(pixel).toStdString();
        }
        // The page's background shows beside the form.
        const QColor page = token(ds::ColorToken::background, dark);
        EXPECT_TRUE(near(shot.pixelColor(4, shot.height() - 4), page));
        // A section's card stands apart from the page (in the dark too), and a piece's well is light
        // enough for a black cat to show on it.
        QQuickItem* card = item(QStringLiteral("sectionCard"));
        ASSERT_NE(card, nullptr);
        // Four units in from the left edge at half height, which keeps clear of the border and of
        // the card's content.
        const QColor fill = shot.pixelColor(card->mapToScene(QPointF(4, card->height() / 2)).toPoint());
        EXPECT_TRUE(near(fill, DS::shared().color()->card()));
        // Lightness runs from 0 to 255, and abs() allows the card to be lighter or darker than the
        // page. The dark scheme demands a wider step of 15, the light one 3.
        EXPECT_GE(std::abs(fill.lightness() - page.lightness()), dark ? 15 : 3) << describe(fill).toStdString();
        QQuickItem* owned = item(QStringLiteral("ownedCard"));
        ASSERT_NE(owned, nullptr);
        QQuickItem* well = findItem(owned, QStringLiteral("ownedWell"));
        // A placed piece has a different well colour, and which of the two cards is found first
        // does not matter: the expected colour follows that card's own piece.
        const bool placed = owned->property("piece").value<QObject*>()->property("placed").toBool();
        const QColor wellFill = shot.pixelColor(well->mapToScene(QPointF(3, well->height() / 2)).toPoint());
        EXPECT_TRUE(near(wellFill, placed ? DS::shared().color()->wellPlaced() : DS::shared().color()->well()));
        EXPECT_GE(wellFill.lightness(), 45) << "a black piece vanishes on " << describe(wellFill).toStdString();
    }
}

// The Size menu of a card is one choice of three: round radio marks, exactly one chosen, and a
// click moves the choice.
TEST_F(PageView, TheSizeMenuHoldsOneChoice)
{
    w = std::make_unique<PageWorld>();
    w->installed(manifest(QStringLiteral("me/mochi"), QStringLiteral("Mochi"), {QStringLiteral("pet")}));
    w->open({});
    load();
    click(QStringLiteral("ownedMoreButton"));
    QObject* menu = item(QStringLiteral("ownedCard"))->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    // Menus are popups and not items, so the submenu is looked up in the object tree and not among
    // the drawn items.
    QObject* sizes = menu->findChild<QObject*>(QStringLiteral("sizeMenu"));
    ASSERT_NE(sizes, nullptr);
    // Opened by calling its method, so the test does not depend on hover timing. "opened" turns
    // true only once any opening transition has ended, hence the wait.
    const auto open = [&] {
        QMetaObject::invokeMethod(sizes, "open");
        return QTest::qWaitFor([&] { return sizes->property("opened").toBool(); }, 60000);
    };
    // Asks the menu afresh on each call, so no stale pointers are used after it has closed and
    // opened again. An index without an item is skipped.
    const auto items = [&] {
        std::vector<QQuickItem*> found;
        for (int i = 0; i < sizes->property("count").toInt(); ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(sizes, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            if (entry)
                found.push_back(entry);
        }
        return found;
    };
    const auto checked = [&] {
        QStringList names;
        for (QQuickItem* entry : items())
            if (entry->property("checked").toBool())
                names << entry->objectName();
        return names;
    };
    ASSERT_TRUE(open());
    ASSERT_EQ(items().size(), 3u);
    // Checked before any click, so a choice must be marked even though no size was ever saved for
    // this piece.
    ASSERT_EQ(checked().size(), 1) << checked().join(u',').toStdString();
    for (QQuickItem* entry : items()) {
        QQuickItem* mark = entry->property("indicator").value<QQuickItem*>();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->objectName(), QStringLiteral("radio")) << "a radio mark, not a check box";
        // A radius of half the width is what makes the mark a circle.
        EXPECT_DOUBLE_EQ(mark->property("radius").toDouble(), mark->width() / 2);
        // Ties the dot to the state for all three entries, so a dot left on an unchosen entry
        // fails too.
        EXPECT_EQ(findItem(mark, QStringLiteral("radioDot"))->isVisible(), entry->property("checked").toBool());
    }
    harness.grab(shotPath(QStringLiteral("ledge-page-shots"), QStringLiteral("size-menu")));

    QQuickItem* other = nullptr;
    for (QQuickItem* entry : items())
        if (!entry->property("checked").toBool())
            other = entry;
    ASSERT_NE(other, nullptr);
    // The name is kept, not the item, to compare with the entries read after reopening.
    const QString chosen = other->objectName();
    const QPointF centre = other->mapToScene(QPointF(other->width() / 2, other->height() / 2));
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
    settle();
    ASSERT_TRUE(open());
    // The whole list must be this one name: a click that added a second mark, or left the old one,
    // would fail.
    EXPECT_EQ(checked(), QStringList{chosen});
}

// Follows the question through the drawn page: asking must leave the world alone, and only the
// button changes it. The toggle's row comes and goes with the moving weather.
TEST_F(PageView, AMovingWeatherOnAClearLedgeAsksFirst)
{
    w = std::make_unique<PageWorld>();
    w->open({});
    load();
    EXPECT_FALSE(visible(QStringLiteral("pluggedInRow")));
    click(QStringLiteral("weather_snow"));
    EXPECT_EQ(store()->property("askedWeather").toString(), QStringLiteral("snow"));
    // Read from the world, not the page, to show that nothing has been applied while the question
    // is open.
    EXPECT_EQ(w->world.weather(), Weather::clear);
    QQuickItem* title = item(QStringLiteral("questionTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Turn on Snow?"));
    // A screen reader hears a dialog named by the question and reads its sentence.
    EXPECT_TRUE(namedDialogAround(title, QStringLiteral("Turn on Snow?")));
    EXPECT_TRUE(readsEveryText(harness.window(), title->parentItem()));
    harness.grab(shotPath(QStringLiteral("ledge-page-shots"), QStringLiteral("weather-question")));

    // "Always On" closes the question, sets the snow and stores false, which is why the switch
    // below shows as off.
    click(QStringLiteral("alwaysOn"));
    EXPECT_EQ(w->world.weather(), Weather::snow);
    EXPECT_EQ(store()->property("askedWeather").toString(), QString());
    EXPECT_TRUE(visible(QStringLiteral("pluggedInRow")));
    EXPECT_FALSE(item(QStringLiteral("pluggedInSwitch"))->property("checked").toBool());

    // Back to clear: at once, and the toggle goes.
    click(QStringLiteral("weather_clear"));
    EXPECT_EQ(w->world.weather(), Weather::clear);
    EXPECT_FALSE(visible(QStringLiteral("pluggedInRow")));
}

// An empty world swaps the grid for an invitation with two buttons, each of which turns the main
// window to its own page.
TEST_F(PageView, NothingYetOffersTheMarketAndMaking)
{
    w = std::make_unique<PageWorld>();
    w->open({});
    load();
    EXPECT_FALSE(visible(QStringLiteral("hungryHint")));
    // No hook was set in this test, so the pill must not even be loaded, let alone take up room in
    // the header.
    EXPECT_FALSE(item(QStringLiteral("invitePill"))->property("active").toBool()) << "no pill without its hook";
    EXPECT_TRUE(visible(QStringLiteral("thingsEmpty")));
    EXPECT_FALSE(visible(QStringLiteral("thingsArea")));
    QQuickItem* things = item(QStringLiteral("thingsSection"));
    // Looked up inside the section, so that the zero is this section's count and not another's.
    EXPECT_EQ(findItem(things, QStringLiteral("sectionCount"))->property("text").toString(), QStringLiteral("0"));
    harness.grab(shotPath(QStringLiteral("ledge-page-shots"), QStringLiteral("empty")));
    click(QStringLiteral("makeOne"));
    // Making is tried first and the market second; as each writes a different page name, neither
    // check can pass on the other's value.
    EXPECT_EQ(w->ledge.settings.string(QStringLiteral("page")), QStringLiteral("studio"));
    click(QStringLiteral("openMarket"));
    EXPECT_EQ(w->ledge.settings.string(QStringLiteral("page")), QStringLiteral("market"));
}

// The form is switched off as a whole, while the hint stays usable because finding food only turns
// to another page and changes nothing in the world.
TEST_F(PageView, AReadOnlyWorldDisablesTheFormButNotTheHint)
{
    w = std::make_unique<PageWorld>();
    w->ledge.add(eater(QStringLiteral("t/cat"), QStringLiteral("Cat"), true));
    w->open({{QStringLiteral("t/cat"), 0.5}}, true);
    // A fatal check of the setup: on a writable world the disabled checks below would mean
    // nothing.
    ASSERT_TRUE(w->shelf().isReadOnly());
    load();
    EXPECT_FALSE(item(QStringLiteral("ledgeForm"))->isEnabled());
    // On a clear world this click would normally raise the question, so an empty askedWeather
    // shows that the click was not taken.
    click(QStringLiteral("weather_rain"));
    EXPECT_EQ(store()->property("askedWeather").toString(), QString()) << "a disabled tile does nothing";
    click(QStringLiteral("ownedCard"));
    // The cat is already out, so a working click would take it off and leave 0.
    EXPECT_EQ(w->count(QStringLiteral("t/cat")), 1u) << "a disabled card does nothing";
    ASSERT_TRUE(visible(QStringLiteral("hungryHint")));
    EXPECT_TRUE(item(QStringLiteral("findSomething"))->isEnabled());
    click(QStringLiteral("findSomething"));
    EXPECT_EQ(w->ledge.settings.string(QStringLiteral("page")), QStringLiteral("market"));
    harness.grab(shotPath(QStringLiteral("ledge-page-shots"), QStringLiteral("read-only")));
}

// One card taken through its whole life: placed by a click, its menu inspected, a delete
// cancelled, then a delete carried out.
TEST_F(PageView, ACardClickPutsThePieceOnAndTheMenuFollowsItsRules)
{
    w = std::make_unique<PageWorld>();
    w->installed(manifest(QStringLiteral("me/mochi"), QStringLiteral("Mochi"), {QStringLiteral("pet")}));
    w->open({});
    load();
    QQuickItem* card = item(QStringLiteral("ownedCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(findItem(card, QStringLiteral("ownedStatus"))->property("text").toString(), QStringLiteral("Put away"));
    click(QStringLiteral("ownedCard"));
    EXPECT_EQ(w->count(QStringLiteral("me/mochi")), 1u);
    // The same card item is read again, so its text must have followed the shelf without the page
    // being reloaded.
    EXPECT_EQ(findItem(card, QStringLiteral("ownedStatus"))->property("text").toString(),
              QStringLiteral("On the Tarvel"));
    click(QStringLiteral("ownedMoreButton"));
    QObject* publish = item(QStringLiteral("publishItem"));
    QObject* remove = item(QStringLiteral("deleteItem"));
    QObject* change = item(QStringLiteral("changeItem"));
    // Fatal, because the lines below dereference all three.
    ASSERT_TRUE(publish && remove && change);
    EXPECT_FALSE(publish->property("visible").toBool()) << "no Publish for a pet";
    EXPECT_TRUE(remove->property("visible").toBool());
    EXPECT_TRUE(change->property("enabled").toBool());
    harness.grab(shotPath(QStringLiteral("ledge-page-shots"), QStringLiteral("card-menu")));
    // The menu has to be closed first, or it would take the clicks meant for the dialog.
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    settle();

    // "Delete…", then "Cancel": nothing changes; then "Move to Trash": the package goes.
    card->setProperty("deleteRequested", true);
    settle();
    ASSERT_NE(item(QStringLiteral("deleteTitle")), nullptr);
    EXPECT_EQ(item(QStringLiteral("deleteTitle"))->property("text").toString(), QStringLiteral("Delete \u2068Mochi\u2069?"));
    click(QStringLiteral("cancelDeleteButton"));
    // Cancel must clear the flag. Setting true again further down opens the dialog only because
    // the value really changes.
    EXPECT_FALSE(card->property("deleteRequested").toBool());
    EXPECT_TRUE(w->trashed.empty());
    EXPECT_EQ(w->count(QStringLiteral("me/mochi")), 1u);
    card->setProperty("deleteRequested", true);
    settle();
    click(QStringLiteral("moveToTrashButton"));
    // The package may reach the trash after the click has been handled, so this waits for it
    // instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->trashed.empty(); }, 60000)) << "nothing reached the trash";
    EXPECT_EQ(w->trashed.size(), 1u);
    // Deleting a piece that is still out must take its copies off as well, or the world would hold
    // a piece with no package.
    EXPECT_EQ(w->count(QStringLiteral("me/mochi")), 0u);
}

// Another account's pet: its card's menu holds no "Delete…", and the arrow keys walking the open
// menu, as a keyboard or screen-reader user does, never land on it either.
TEST_F(PageView, AnotherAccountsPetsCardOffersNoDeleteToTheKeyboardEither)
{
    w = std::make_unique<PageWorld>();
    w->installed(manifest(QStringLiteral("me/mochi"), QStringLiteral("Mochi"), {QStringLiteral("pet")}));
    w->open({});
    // The rule is replaced first and announced second, so whatever listens to the signal already
    // gets the new answer when it asks again.
    w->ledge.shelf->hooks().mayRemove = [](const TarvelKit::ObjectPackage&) { return false; };
    emit w->ledge.shelf->removalRulesChanged();
    load();
    click(QStringLiteral("ownedMoreButton"));
    QQuickItem* remove = item(QStringLiteral("deleteItem"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isVisible());
    // Hidden and disabled are checked separately, since the entry has to be out of reach of the
    // keyboard as well as out of sight.
    EXPECT_FALSE(remove->isEnabled());
    QQuickItem* change = item(QStringLiteral("changeItem"));
    ASSERT_NE(change, nullptr);
    // Keys go to whatever has the focus, so the walk must not start before the menu is really
    // showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return change->isVisible(); }, 60000));
    harness.grab(shotPath(QStringLiteral("ledge-page-shots"), QStringLiteral("card-menu-anothers")));
    QStringList reached;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(harness.window(), Qt::Key_Down);
        settle();
        // The focus may sit on an unnamed inner item, so this climbs to the nearest parent with a
        // name and records that one for each key press.
        for (QQuickItem* at = harness.window()->activeFocusItem(); at; at = at->parentItem())
            if (!at->objectName().isEmpty()) {
                reached << at->objectName();
                break;
            }
    }
    // Without this the next check would prove nothing: if the keys never reached the menu,
    // "deleteItem" would be missing from the list as well.
    EXPECT_TRUE(reached.contains(QStringLiteral("changeItem"))) << reached.join(u' ').toStdString();
    EXPECT_FALSE(reached.contains(QStringLiteral("deleteItem"))) << reached.join(u' ').toStdString();
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    settle();
}

// The pill is given as the address of a QML file, so a small file in the temporary folder stands
// in for the real one.
TEST_F(PageView, TheInvitePillComesFromItsHook)
{
    w = std::make_unique<PageWorld>();
    w->open({});
    const QString pill = home.file(QStringLiteral("Pill.qml"));
    writeTestFile(pill, "import QtQuick\nRectangle { objectName: \"testPill\"; width: 60; height: 20 }");
    // Set before load(), so the header finds the address when the page is built.
    LedgePageEnvironment::app().invitePill = QUrl::fromLocalFile(pill);
    load();
    QQuickItem* shown = item(QStringLiteral("testPill"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    // At the trailing end of the header, level with the title.
    EXPECT_GT(shown->mapToScene(QPointF(0, 0)).x(), 600);
}

// Presses the real menu entry with the mouse and checks what arrives at the hook, so the entry,
// its position and the id it passes on are all covered.
TEST_F(PageView, PublishInAPiecesMenuHandsThatPieceToThePublishHook)
{
    w = std::make_unique<PageWorld>();
    w->installed(manifest(QStringLiteral("me/lamp"), QStringLiteral("Lamp"), {}));
    w->open({});
    load();
    QQuickItem* card = item(QStringLiteral("ownedCard"));
    ASSERT_NE(card, nullptr);
    click(QStringLiteral("ownedMoreButton"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Read anew at each poll, as the card may not have its menu yet the first time round.
            QObject* menu = card->property("menu").value<QObject*>();
            return menu && menu->property("opened").toBool();
        },
        60000));
    // The item of the menu that opened: every card has its own menu. A popup takes its place
    // when the window polishes it: press where the drawn frame shows the item.
    auto* menuContent = card->property("menu").value<QObject*>()->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(menuContent, nullptr);
    QQuickItem* publish = findItem(menuContent, QStringLiteral("publishItem"));
    ASSERT_NE(publish, nullptr);
    EXPECT_TRUE(publish->isEnabled());
    // The spy is made before the update is requested, so the frame cannot be drawn before anyone
    // is counting.
    QSignalSpy drawn(harness.window(), &QQuickWindow::frameSwapped);
    harness.window()->update();
    ASSERT_TRUE(drawn.wait(60000));
    // Worked out only after that frame, when the popup has its final position.
    const QPointF centre = publish->mapToScene(QPointF(publish->width() / 2, publish->height() / 2));
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->published.empty(); }, 60000)) << "Publish reached no hook";
    ASSERT_EQ(w->published.size(), 1u);
    // The hook must get the id of the card's own piece, and the size check above makes sure it got
    // it once.
    EXPECT_EQ(w->published.front().rawValue, QStringLiteral("me/lamp"));
}

} // namespace
