// The market's sheets drawn offscreen, light and dark (PNGs under screenshots/market in the test
// folder), with checks of what they show: no "Make Your Own" for a work that may not be adapted,
// no licence line for a code the app does not know, the count of loaded comments, "Manage Pack"
// only for the pack's author, and the sign-in dialog drawn over an open sheet.

#include "SheetRig.h"

#include "HostileTexts.h"
#include "QmlHarness.h"
#include "UiProbes.h"

#include "life/InstalledWorks.h"
#include "market/MarketSheetEnvironment.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace UiProbes;

namespace {

// Everything one scenario needs: the market's services and a QML window over them. The harness is
// declared after the rig, so it is destroyed first, and the window goes while the gate and account
// its QML refers to still exist.
struct ViewRig {
    SheetRig rig;
    QmlHarness harness;

    ViewRig()
    {
        // The services are put in the app-wide place before any QML is loaded, since the sheets
        // are created later by open() and are handed no services there.
        MarketSheetEnvironment services = rig.services();
        MarketSheetEnvironment::replaceApp(services);
        registerIconProvider(harness.engine());
        // The sign-in dialog of the window the sheet lies in, as the main window has it.
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testGate"), rig.gate.get());
        // The context keeps a bare pointer and takes no ownership; the rig owns the object. The
        // names testGate and testAccount are the ones written in the QML text of open(), so both
        // must be set before that text is loaded.
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testAccount"), rig.market.account.account.get());
    }
    // Runs before the members are destroyed, so the app-wide environment is emptied while the rig
    // behind it is still whole.
    ~ViewRig() { MarketSheetEnvironment::replaceApp(std::nullopt); }

    // Loads `sheet` (a QML element with its properties) in a 1000 x 760 window and opens it.
    bool open(const QByteArray& sheet, const QVariantMap& properties = {})
    {
        // The sheet must carry the objectName "sheetUnderTest", because that is how it is found
        // again below. The sign-in dialog is declared beside it in the same item, so that both
        // share one window.
        const bool loaded = harness.loadText("import QtQuick\nimport TarvelPet\nItem { width: 1000; height: 760\n" + sheet
                                            + "\nAuthDialog { gate: testGate; account: testAccount }\n}");
        if (!loaded)
            return false;
        QObject* popup = harness.find("sheetUnderTest");
        if (!popup)
            return false;
        // Set before the sheet opens, so it opens with its data in place. Each key has to be a
        // property the sheet declares: for another name setProperty() would just add a dynamic
        // property that the QML does not read.
        for (auto it = properties.begin(); it != properties.end(); ++it)
            popup->setProperty(it.key().toUtf8(), it.value());
        QMetaObject::invokeMethod(popup, "open");
        // A Qt Quick Controls popup reports `opened` once its enter transition has ended, so
        // callers can click and grab right away. The 60000 ms are a ceiling, not a delay: the wait
        // ends as soon as the condition holds.
        return QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 60000);
    }

    // Asks the harness first and then walks the window's tree of items from its content item.
    // Gives null when neither finds the name, so callers either check the result or poll until it
    // is there.
    QQuickItem* drawn(const char* name)
    {
        QQuickItem* item = harness.item(QString::fromLatin1(name));
        if (!item && harness.window())
            item = findItem(harness.window()->contentItem(), QString::fromLatin1(name));
        return item;
    }

    // True when the item exists and it and all its parents are visible. An item that was never
    // created counts as not shown, so EXPECT_FALSE(shown(...)) holds for a hidden item and for an
    // absent one alike. Opacity and position play no part, which is why the sign-in test looks at
    // the backdrop's opacity itself.
    bool shown(const char* name)
    {
        QQuickItem* item = drawn(name);
        if (!item)
            return false;
        for (QQuickItem* up = item; up; up = up->parentItem())
            if (!up->isVisible())
                return false;
        return true;
    }

    // A missing object gives an empty string, as does one without a text property, so a comparison
    // with the expected words fails instead of crashing.
    QString text(const char* name)
    {
        QObject* item = harness.find(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }

    // Grabs the window as screenshots/market/<name>-<light|dark>.png and checks the sheet's own
    // background in its bottom-left corner, and that the header keeps to the frame's rounded top
    // corners: just inside each top corner what lies under the sheet shows, as it does beside the
    // sheet, while the middle of the top edge is the header's surface.
    void shoot(const QString& name, bool dark)
    {
        const QImage image = harness.grab(shotPath(QStringLiteral("screenshots/market"),
                                                   name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
        // A fatal assertion here leaves shoot() alone, not the test that called it; the test
        // carries on with its next line.
        ASSERT_FALSE(image.isNull());
        // A screen reader reads every text of the sheet.
        const QStringList unread = unreadTexts(harness.window(), harness.window()->contentItem());
        EXPECT_TRUE(unread.isEmpty()) << name.toStdString() << ":\n  " << unread.join(QStringLiteral("\n  ")).toStdString();
        QQuickItem* background = harness.item("sheetBackground");
        ASSERT_TRUE(background);
        // Twelve units in from the left and up from the bottom keeps the probe clear of the edge.
        // The scene point is then used as a pixel position, which relies on the grabbed image
        // having one pixel per scene unit.
        const QPointF corner = background->mapToScene(QPointF(12, background->height() - 12));
        EXPECT_TRUE(near(image.pixelColor(corner.toPoint()), token(ds::ColorToken::background, dark))) << name.toStdString();

        // Six units to the left of the sheet and one below its top: outside the frame, at the
        // height of the corner probes, so it gives the colour that a rounded corner should let
        // through.
        const QColor under = image.pixelColor(background->mapToScene(QPointF(-6, 1)).toPoint());
        const QColor surface = token(ds::ColorToken::surface, dark);
        // If the two colours were alike, a square corner filled with the header's surface would
        // pass the checks below, so the probe stops when it cannot tell them apart.
        ASSERT_FALSE(near(under, surface)) << "the probe tells the header from what lies under the sheet";
        // One unit in from each side: for a sheet 600 wide the points are x = 1 and x = 598, next
        // to the outermost columns 0 and 599. A rounded corner leaves both uncovered.
        for (const QPointF inside : {QPointF(1, 1), QPointF(background->width() - 2, 1)}) {
            const QColor seen = image.pixelColor(background->mapToScene(inside).toPoint());
            EXPECT_TRUE(near(seen, under)) << name.toStdString() << ": a square top corner at " << inside.x();
        }
        // The middle of the width is far from both curves, so here the header has to reach up to
        // the top; without this check a header that was missing or set too low would pass the
        // corner checks.
        const QColor top = image.pixelColor(background->mapToScene(QPointF(background->width() / 2, 4)).toPoint());
        EXPECT_TRUE(near(top, surface)) << name.toStdString() << ": the header's surface along the top";
    }
};

// Publishes the vase in the fake backend under the given licence code and returns it as the market
// lists it, so a sheet gets a CloudWork that came through the market rather than one put together
// by hand.
CloudWork viewWork(SheetRig& rig, const QString& license)
{
    FakeMarketBackend::Work work;
    work.id = "w-vase";
    work.name = "Vase";
    work.description = "A tall blue vase that sways when the wind comes.";
    work.versionId = "v1";
    work.license = license;
    work.installs = 12;
    rig.market.market.addWork(work);
    return rig.market.listed("w-vase");
}

} // namespace

// The work sheet: the adaptation button and the licence line follow the licence, the comments
// header counts the loaded comments, and it draws in both appearances.
TEST(SheetViews, TheWorkSheet)
{
    // One licence code with what the sheet should show for it. The name also becomes the picture's
    // name: "work-open" drawn dark is saved as work-open-dark.png.
    struct Case {
        const char* name;
        const char* license;
        bool adapt;
        bool licence;
    };
    // The two expectations are independent. An unknown code hides the licence line but leaves the
    // adaptation button, so the button goes away for "no_adapt" and not for whatever the app fails
    // to recognise.
    const Case cases[] = {
        {"work-open", "open", true, true},
        {"work-no-adapt", "no_adapt", false, true},
        {"work-unknown-licence", "mystery", true, false},
    };
    for (const bool dark : {false, true}) {
        // Set before the rig is built, so the sheet is created in this appearance. Each of the
        // three cases gets a fresh rig in each appearance, six in all, so no comment or open panel
        // carries over.
        DS::shared().setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            ViewRig view;
            view.rig.market.signIn();
            const CloudWork work = viewWork(view.rig, c.license);
            view.rig.market.market.addComment({.id = "c1", .workId = "w-vase", .authorId = "u-bo", .authorName = "Bo",
                                               .lang = "en", .text = "Lovely colour."});
            // A reply to c1 from an author with an empty name. Replies count as comments, so one
            // comment and one reply make the "Comments (2)" awaited below.
            view.rig.market.market.addComment({.id = "c2", .workId = "w-vase", .parentId = "c1", .authorId = "u-cy",
                                               .authorName = "", .lang = "en", .text = "Agreed!"});
            ASSERT_TRUE(view.open("WorkDetailSheet { objectName: \"sheetUnderTest\" }",
                                  {{"work", QVariant::fromValue(work)}}))
                << view.harness.errors().toStdString();
            // The comments may arrive after the sheet has opened, so the title is polled rather
            // than read once.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.text("commentsTitle") == "Comments (2)"; }, 60000));
            EXPECT_TRUE(view.shown("work-w-vase"));
            EXPECT_EQ(view.shown("makeYourOwnButton"), c.adapt);
            EXPECT_EQ(view.shown("licenceDisclosure"), c.licence);
            EXPECT_FALSE(view.shown("originDisclosure"));
            EXPECT_TRUE(view.shown("downloadRow"));
            EXPECT_FALSE(view.shown("problemBar"));
            QQuickItem* header = view.harness.item("commentsHeader");
            ASSERT_TRUE(header);
            EXPECT_FALSE(view.shown("composer")) << "collapsed at first";
            // The header works as a switch: the click unfolds the comments and brings the
            // composer. The picture is taken after that, so it shows the section open.
            ASSERT_TRUE(view.harness.click("commentsHeader"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown("composer"); }, 60000));
            view.shoot(QString::fromLatin1(c.name), dark);
            // "More" opens the work's menu, under the button, read as a menu named as the button is.
            ASSERT_TRUE(view.harness.click("moreButton"));
            QObject* menu = view.harness.find("sheetUnderTest")->findChild<QObject*>("workMenu");
            ASSERT_TRUE(menu);
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 60000));
            // The content item's parent is the item that stands for the whole popup, padding
            // included. It carries the accessible role and name, and its rectangle is the one to
            // compare with the button.
            auto* menuContent = menu->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(menuContent && menuContent->parentItem());
            QAccessibleInterface* menuNode = QAccessible::queryAccessibleInterface(menuContent->parentItem());
            ASSERT_TRUE(menuNode);
            EXPECT_EQ(menuNode->role(), QAccessible::PopupMenu);
            EXPECT_EQ(menuNode->text(QAccessible::Name), QStringLiteral("More"));
            QQuickItem* more = view.harness.item("moreButton");
            const QRectF button = more->mapRectToScene(QRectF(0, 0, more->width(), more->height()));
            const QRectF shown = menuContent->parentItem()->mapRectToScene(
                QRectF(0, 0, menuContent->parentItem()->width(), menuContent->parentItem()->height()));
            // Either side of the button will do, as a menu may be flipped above it where there is
            // no room below. Touching is allowed: with a button from y = 40 to 72, a menu starting
            // at 72 passes, while one from 71 to 200 covers it and fails.
            EXPECT_TRUE(shown.top() >= button.bottom() || shown.bottom() <= button.top());
        }
    }
    // The appearance is shared by all tests in the process and outlives this one. The sign-in test
    // compares with the light colours without setting the appearance, so it has to be put back.
    DS::shared().setDark(false);
}

// A work installed on this computer that published no preview shows the installed piece itself,
// not the kind's icon, in its own sheet and on its card in a pack's sheet; the pack's work that is
// not installed keeps the icon. Light and dark.
TEST(SheetViews, AnInstalledWorkShowsItsPieceInItsSheetAndOnItsPackCard)
{
    // Two listed works without previews; "w-cat" is installed here.
    const auto installCat = [](ViewRig& view) {
        view.rig.market.signIn();
        const TarvelKit::ObjectPackage installed = view.rig.shelf().install(writeTestPackage(
            view.rig.market.home.file(QStringLiteral("ginger")), QStringLiteral("mia/ginger-cat"), QStringLiteral("Ginger Cat"),
            {QStringLiteral("pet")}));
        // Ties the package on disk to the listed work. The version id is the same one the loop
        // below builds for the work, "w-cat" + "-v1", so the installed piece and the listing agree
        // on the version.
        InstalledWorks::remember(view.rig.market.account.settings, installed.manifest.id, QStringLiteral("w-cat"),
                                 QStringLiteral("w-cat-v1"), false);
        for (const char* id : {"w-cat", "w-vase"}) {
            FakeMarketBackend::Work work;
            work.id = QString::fromLatin1(id);
            work.name = work.id == u"w-cat" ? QStringLiteral("Ginger Cat") : QStringLiteral("Vase");
            work.versionId = work.id + QStringLiteral("-v1");
            view.rig.market.market.addWork(work);
        }
        // The folder of the installed package; the tests compare it with the drawn figure's
        // folder, which proves that this very piece is on show and not just some figure.
        return installed.root();
    };
    // Gives the figure loaded inside a piece of artwork, or null when there is no artwork, no
    // loader in it, or nothing loaded yet. The same null serves both to poll for the cat's figure
    // and to show that the vase has none.
    const auto figureIn = [](QQuickItem* art) -> QQuickItem* {
        QQuickItem* loader = art ? findItem(art, QStringLiteral("workArtInstalled")) : nullptr;
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    };
    const auto look = [](bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(look(dark).toStdString());
        DS::shared().setDark(dark);
        {
            SCOPED_TRACE("the work's sheet");
            ViewRig view;
            const QString folder = installCat(view);
            ASSERT_TRUE(view.open("WorkDetailSheet { objectName: \"sheetUnderTest\" }",
                                  {{"work", QVariant::fromValue(view.rig.market.listed("w-cat"))}}))
                << view.harness.errors().toStdString();
            QQuickItem* art = nullptr;
            // The predicate keeps the item it finds, so once the wait succeeds `art` is set and
            // can be used without another search.
            ASSERT_TRUE(QTest::qWaitFor([&] { return (art = view.drawn("sheetWorkArt")) != nullptr; }, 60000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return figureIn(art) != nullptr; }, 60000)) << "the installed piece is not drawn";
            EXPECT_EQ(figureIn(art)->property("folder").toString(), folder);
            EXPECT_FALSE(findItem(art, QStringLiteral("workArtIcon"))->isVisible());
            // A plain grab that saves the picture; the colour and corner checks of shoot() are not
            // made here.
            view.harness.grab(shotPath(QStringLiteral("screenshots/market"), QStringLiteral("work-installed-") + look(dark)));
        }
        {
            SCOPED_TRACE("the pack's cards");
            ViewRig view;
            const QString folder = installCat(view);
            run(view.rig.market.store->loadMarket("new", ""));
            view.rig.market.market.addSeries({.id = "s-1", .name = "Cats", .workIds = {"w-cat", "w-vase"}});
            // The pack is added to the backend first and loaded afterwards; front() below needs
            // the list to hold at least this one pack.
            run(view.rig.series->load(false));
            ASSERT_TRUE(view.open("SeriesDetailSheet { objectName: \"sheetUnderTest\" }",
                                  {{"series", QVariant::fromValue(view.rig.series->series().front())}}))
                << view.harness.errors().toStdString();
            QList<QQuickItem*> cards;
            // A std::function, because a lambda held by auto cannot name itself in its own body to
            // recurse. An item counts as a card when it has a `piece` property and the icon
            // somewhere inside it, which leaves out items that merely have one of the two.
            std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
                if (item->property("piece").isValid() && findItem(item, QStringLiteral("workArtIcon")))
                    cards << item;
                for (QQuickItem* child : item->childItems())
                    collect(child);
            };
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // Each poll starts from an empty list. Otherwise a single card seen on two polls
                // would add up to two, and the wait would end before the second card exists.
                cards.clear();
                collect(view.harness.window()->contentItem());
                return cards.size() == 2;
            }, 60000));
            for (QQuickItem* card : cards) {
                const QString name = card->property("piece").toMap().value(QStringLiteral("name")).toString();
                SCOPED_TRACE(name.toStdString());
                // The cards are told apart by name, so their order in the tree does not matter.
                // The icon can be used unchecked in both branches, since collect() accepts only
                // items that contain it.
                if (name == u"Ginger Cat") {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return figureIn(card) != nullptr; }, 60000)) << "the installed piece is not drawn";
                    EXPECT_EQ(figureIn(card)->property("folder").toString(), folder);
                    EXPECT_FALSE(findItem(card, QStringLiteral("workArtIcon"))->isVisible());
                } else {
                    EXPECT_EQ(figureIn(card), nullptr);
                    EXPECT_TRUE(findItem(card, QStringLiteral("workArtIcon"))->isVisible());
                }
            }
            view.harness.grab(shotPath(QStringLiteral("screenshots/market"), QStringLiteral("series-installed-") + look(dark)));
        }
    }
    DS::shared().setDark(false);
}

// Signed out, a download raises the window's sign-in dialog over the sheet: the app's sheet itself,
// stacked above the work's sheet and dimming it, named by its headline.
TEST(SheetViews, TheSignInDialogLiesOverTheSheet)
{
    ViewRig view;
    // There is no signIn() in this test, and that is what makes the download ask for an account.
    const CloudWork work = viewWork(view.rig, "open");
    ASSERT_TRUE(view.open("WorkDetailSheet { objectName: \"sheetUnderTest\" }", {{"work", QVariant::fromValue(work)}}))
        << view.harness.errors().toStdString();
    EXPECT_FALSE(view.shown("authDialog"));
    ASSERT_TRUE(view.harness.click("downloadButton"));
    // Checked without waiting: the click itself must have raised the prompt at the gate. The
    // dialog that displays it may take longer, so that is polled.
    ASSERT_TRUE(view.rig.gate->prompt());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown("authDialog"); }, 60000));
    QQuickItem* dialog = view.harness.item("authDialog");
    // Once it has faded in.
    ASSERT_TRUE(QTest::qWaitFor([&] { QQuickItem* backdrop = view.drawn("authBackdrop");
        // Visible is not enough here, as the backdrop is visible while still nearly transparent.
        // Its opacity is compared with 0.99 because an animated fraction need not land exactly on
        // 1, and the later colour check needs the dimming complete.
        return view.shown("authPanel") && backdrop && backdrop->opacity() > 0.99
               && view.harness.find("authSheet")->property("opened").toBool(); }, 60000));
    QQuickItem* sheetContent = view.harness.item("work-w-vase");
    ASSERT_TRUE(dialog && sheetContent);
    QQuickItem* dialogFrame = dialog->parentItem();
    QQuickItem* sheetFrame = sheetContent->parentItem();
    // z orders siblings only, so the comparison that follows means something just when both frames
    // have the same parent.
    ASSERT_EQ(dialogFrame->parentItem(), sheetFrame->parentItem()) << "both in the window's layer of sheets";
    EXPECT_GT(dialogFrame->z(), sheetFrame->z()) << "laid over the sheet, not under it";
    // Screen readers hear a dialog named by the panel's headline.
    QQuickItem* headline = view.drawn("authHeadline");
    ASSERT_TRUE(headline);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(dialogFrame);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Dialog);
    // Checked before the names are compared, because an empty headline would equal an empty
    // accessible name and the next check would pass with nothing to read out.
    EXPECT_FALSE(headline->property("text").toString().isEmpty());
    EXPECT_EQ(node->text(QAccessible::Name), headline->property("text").toString());
    const QImage image = view.harness.grab(shotPath(QStringLiteral("screenshots/market"), QStringLiteral("work-sign-in-light")));
    QQuickItem* background = view.harness.item("sheetBackground");
    const QPointF corner = background->mapToScene(QPointF(12, background->height() - 12));
    // The same point that shoot() probes, with the opposite expectation: there the plain
    // background colour must show, here it must not.
    EXPECT_FALSE(near(image.pixelColor(corner.toPoint()), token(ds::ColorToken::background, false)))
        << "the dialog's backdrop dims the sheet";

    // The keys stay with the prompt: Tab goes round its controls and never reaches the sheet
    // behind; Escape cancels it, and the sheet under it stays until the next Escape.
    QQuickWindow* window = view.harness.window();
    window->requestActivate();
    // Focus and Tab depend on the window being active, so the keys are not sent until the window
    // system has activated it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        // The focused item must lie strictly inside the dialog's frame. No focused item at all
        // fails as well, since isAncestorOf() is false for null.
        EXPECT_TRUE(dialogFrame->isAncestorOf(window->activeFocusItem()))
            << "Tab " << i + 1 << " went to " << describeItem(window->activeFocusItem()).toStdString();
    }
    QObject* authSheet = view.harness.find("authSheet");
    QObject* workSheet = view.harness.find("sheetUnderTest");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(view.rig.gate->prompting()) << "Escape cancels the prompt";
    // The prompt is cancelled at once, but the dialog stays visible until its exit transition is
    // over. Waiting for that makes sure the second Escape goes to the sheet and not to a dialog
    // that is still closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !authSheet->property("visible").toBool(); }, 60000));
    EXPECT_TRUE(workSheet->property("opened").toBool()) << "the sheet under the prompt stays";
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !workSheet->property("visible").toBool(); }, 60000))
        << "Escape closes the sheet once the prompt has gone";
}

// Hostile names from the backend (a line separator that prints an invented "Official" line, an
// override, 160 line breaks, a hundred thousand characters) stay on one line in every place a
// sheet shows them: the work sheet's "by …" chip and the pack sheet's "by …" line end in "…"
// inside the sheet, and a pack's piece card shows its name on one line.
TEST(SheetViews, HostileNamesStayOnOneLineInTheSheets)
{
    // Looks up a hostile text by its description. A description that matches none gives an empty
    // string, which the assertion in the loop turns into a failure, so a renamed case cannot
    // quietly test nothing.
    const auto lineOf = [](const QString& name) {
        for (const HostileTexts::Case& c : HostileTexts::cases(cloudTextLimit))
            if (c.name == name)
                return c.text;
        return QString();
    };
    // These must match the descriptions in HostileTexts word for word. The position in the list
    // goes into the pictures' names, from work-hostile-name-0 to work-hostile-name-3, so a new
    // order renames the pictures.
    const QStringList names{QStringLiteral("a paragraph separator"), QStringLiteral("a right-to-left override that turns an address around"),
                            QStringLiteral("160 line breaks"), QStringLiteral("a hundred thousand characters")};
    // Compares whole rectangles in scene coordinates. For a sheet from x = 200 to 800, a chip from
    // 220 to 640 is inside, and one that ends at 801 is not, even though its start is.
    const auto withinSheet = [](ViewRig& view, QQuickItem* item) {
        QQuickItem* background = view.harness.item("sheetBackground");
        const QRectF sheet = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
        const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return sheet.contains(drawn);
    };
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString() + (dark ? " dark" : " light"));
            const QString hostile = lineOf(name);
            ASSERT_FALSE(hostile.isEmpty());
            ViewRig view;
            view.rig.market.signIn();
            FakeMarketBackend::Work work;
            work.id = "w-vase";
            work.name = hostile;
            work.authorName = hostile;
            work.versionId = "v1";
            view.rig.market.market.addWork(work);
            run(view.rig.market.store->loadMarket("new", ""));
            view.rig.market.market.addSeries({.id = "s-1", .name = "Garden", .authorName = hostile, .workIds = {"w-vase"}});
            run(view.rig.series->load(false));

            const CloudWork listed = view.rig.market.listed("w-vase");
            // The name must be one clean line in the listed work already, before any QML lays it
            // out, so the checks of the drawn line below do not rest on the text item's own
            // settings.
            EXPECT_TRUE(HostileTexts::isOneCleanLine(listed.authorName()));
            ASSERT_TRUE(view.open("WorkDetailSheet { objectName: \"sheetUnderTest\" }", {{"work", QVariant::fromValue(listed)}}))
                << view.harness.errors().toStdString();
            QQuickItem* by = view.drawn("authorLine");
            QQuickItem* chip = view.drawn("authorChip");
            ASSERT_TRUE(by && chip);
            // The count of laid-out lines also catches wrapping and separators other than a line
            // feed, which the search for '\n' alone would miss.
            EXPECT_EQ(by->property("lineCount").toInt(), 1);
            EXPECT_FALSE(by->property("text").toString().contains(u'\n'));
            EXPECT_TRUE(withinSheet(view, chip));
            // The other names need not be wider than the chip, so the cut is required just for the
            // one that cannot fit.
            if (name == QStringLiteral("a hundred thousand characters")) {
                EXPECT_TRUE(by->property("truncated").toBool()) << "ends in an ellipsis";
            }
            view.shoot(QStringLiteral("work-hostile-name-%1").arg(names.indexOf(name)), dark);

            // From here the app-wide environment is this second rig's, while the first still
            // exists until the end of the round. All work with the first view has to be finished
            // before this line.
            ViewRig packView;
            packView.rig.market.signIn();
            packView.rig.market.market.addWork(work);
            run(packView.rig.market.store->loadMarket("new", ""));
            packView.rig.market.market.addSeries({.id = "s-1", .name = "Garden", .authorName = hostile, .workIds = {"w-vase"}});
            run(packView.rig.series->load(false));
            const WorkSeries series = packView.rig.series->series().front();
            ASSERT_TRUE(packView.open("SeriesDetailSheet { objectName: \"sheetUnderTest\" }", {{"series", QVariant::fromValue(series)}}))
                << packView.harness.errors().toStdString();
            QQuickItem* packBy = packView.drawn("seriesAuthorLine");
            ASSERT_TRUE(packBy);
            EXPECT_EQ(packBy->property("lineCount").toInt(), 1);
            EXPECT_TRUE(withinSheet(packView, packBy));
            QQuickItem* card = nullptr;
            // The pack's cards may be created after the sheet has opened, so the name is polled
            // and kept by the predicate.
            ASSERT_TRUE(QTest::qWaitFor([&] { return (card = packView.drawn("pieceName")) != nullptr; }, 60000));
            EXPECT_EQ(card->property("lineCount").toInt(), 1);
            EXPECT_FALSE(card->property("text").toString().contains(u'\n'));
            packView.shoot(QStringLiteral("series-hostile-name-%1").arg(names.indexOf(name)), dark);
        }
    }
    DS::shared().setDark(false);
}

// The starter, series, creator, add-to-series and pack-editor sheets in both appearances; "Manage
// Pack" only on the author's own pack.
TEST(SheetViews, TheOtherSheets)
{
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        for (const bool mine : {true, false}) {
            ViewRig view;
            view.rig.market.signIn();
            const QString me = view.rig.market.account.userId();
            FakeMarketBackend::Work vase;
            vase.id = "w-vase";
            vase.name = "Vase";
            vase.versionId = "v1";
            // The vase is the signed-in user's in both rounds; just the pack's author changes. So
            // the button is shown to follow who made the pack, not who made the pieces in it.
            vase.authorId = me;
            vase.installs = 3;
            view.rig.market.market.addWork(vase);
            run(view.rig.market.store->loadMarket("new", ""));
            view.rig.market.market.addSeries({.id = "s-1", .name = "Garden", .description = "Green things for the sill.",
                                              .authorId = mine ? std::optional<QString>(me) : std::optional<QString>("u-bo"),
                                              .workIds = {"w-vase", "tarvel/plant"}});
            run(view.rig.series->load(false));
            const WorkSeries series = view.rig.series->series().front();
            ASSERT_TRUE(view.open("SeriesDetailSheet { objectName: \"sheetUnderTest\" }", {{"series", QVariant::fromValue(series)}}))
                << view.harness.errors().toStdString();
            EXPECT_EQ(view.shown("managePackButton"), mine);
            // The pack names one market work and one starter by its package id, and both count as
            // pieces, which gives the 2.
            EXPECT_EQ(view.text("piecesHeading"), "Included Pieces (2)");
            view.shoot(mine ? "series-mine" : "series-other", dark);
        }

        {
            ViewRig view;
            view.rig.market.signIn();
            view.rig.market.market.addSeries({.id = "s-1", .name = "Garden", .workIds = {"tarvel/plant"}});
            run(view.rig.series->load(false));
            // The starter's sheet is opened by package id alone, with no CloudWork; no work is
            // published in this rig.
            ASSERT_TRUE(view.open("StarterDetailSheet { objectName: \"sheetUnderTest\" }", {{"packageId", "tarvel/plant"}}))
                << view.harness.errors().toStdString();
            EXPECT_TRUE(view.shown("officialBadge"));
            view.shoot("starter", dark);
        }

        {
            ViewRig view;
            view.rig.market.signIn();
            FakeMarketBackend::Work vase;
            vase.id = "w-vase";
            vase.name = "Vase";
            vase.versionId = "v1";
            vase.authorId = "u-bo";
            view.rig.market.market.addWork(vase);
            run(view.rig.market.store->loadMarket("new", ""));
            ASSERT_TRUE(view.open("CreatorProfileSheet { objectName: \"sheetUnderTest\" }",
                                  {{"authorId", "u-bo"}, {"authorName", "Bo"}}))
                << view.harness.errors().toStdString();
            // The item's name is "creatorWork_" followed by the work's id. The work is listed here
            // because its authorId equals the one the sheet is opened with.
            EXPECT_TRUE(view.shown("creatorWork_w-vase"));
            EXPECT_TRUE(view.shown("friendButton"));
            view.shoot("creator", dark);
        }

        {
            ViewRig view;
            view.rig.market.signIn();
            const QString me = view.rig.market.account.userId();
            FakeMarketBackend::Work vase;
            vase.id = "w-vase";
            vase.name = "Vase";
            vase.versionId = "v1";
            vase.authorId = me;
            view.rig.market.market.addWork(vase);
            view.rig.market.market.addSeries({.id = "s-1", .name = "Garden", .description = "Green", .authorId = me, .workIds = {"w-vase"}});
            // A pack without works beside one that already holds the vase, so the sheet is drawn
            // with both kinds of pack to choose from.
            view.rig.market.market.addSeries({.id = "s-2", .name = "Night", .authorId = me});
            run(view.rig.series->load(false));
            ASSERT_TRUE(view.open("AddToSeriesSheet { objectName: \"sheetUnderTest\" }",
                                  {{"work", QVariant::fromValue(view.rig.market.listed("w-vase"))}}))
                << view.harness.errors().toStdString();
            // The work and both packs belong to the signed-in user, so the editor appears and the
            // notice for other people's works does not.
            EXPECT_TRUE(view.shown("seriesEditor"));
            EXPECT_FALSE(view.shown("authorOnlyNotice"));
            ASSERT_TRUE(view.harness.click("createPackButton"));
            // The form is unfolded by the click, so the picture waits for it and shows the sheet
            // with the form open.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.shown("createForm"); }, 60000));
            view.shoot("add-to-series", dark);
        }
    }
    DS::shared().setDark(false);
}
