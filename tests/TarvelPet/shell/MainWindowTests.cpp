// The main window as a user sees it, offscreen: the rail (the Verification Desk for
// administrators only, the Messages badge), the page router (unknown and forbidden pages fall back
// to My Tarvel, registered pages load and get the window's `say`), the drop target and drops, the
// storage warning and the onboarding overlay in place. Pictures in light and dark go to
// main-window-shots/ in the build's tests folder.
#include "MainWindowRig.h"
#include "QmlHarness.h"
#include "ui/DSPlacement.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "shell/MainWindowModel.h"
#include "services/view/OnboardingModel.h"
#include "base/PageRegistry.h"
#include "services/ShellCommands.h"
#include "shell/StorageWarningModel.h"
#include "ui/DS.h"
#include "ui/DesktopPalette.h"
#include "ui/TarvelIconProvider.h"
#include "../cloud/CloudAccountRig.h"
#include "../market/SheetRig.h"
#include "market/MarketSheetEnvironment.h"
#include "market/view/PieceActionsModel.h"
#include "market/ShareToMarket.h"
#include "services/AdminFlag.h"
#include "world/Shelf.h"

#include <QAccessible>
#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QQmlContext>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

struct Appearance {
    explicit Appearance(bool dark) { DS::shared().setDark(dark); }
    ~Appearance() { DS::shared().setDark(false); }
};

// The widgets' palette from the tokens while it lives; Qt's own afterwards.
struct TokenPalette {
    QPalette before = QGuiApplication::palette();
    DesktopPalette palette{DS::shared()};
    ~TokenPalette()
    {
        QApplication::setPalette(before);
        QGuiApplication::setPalette(before);
    }
};

QString accessibleName(QQuickItem* item)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Sends a drag carrying `mime` into the window's middle, as a file manager's drag would arrive.
bool dragEnter(QQuickWindow* window, QMimeData* mime)
{
    QDragEnterEvent enter(QPoint(window->width() / 2, window->height() / 2), Qt::CopyAction, mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    return enter.isAccepted();
}

void dragLeave(QQuickWindow* window)
{
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
}

} // namespace

TEST(MainWindow, OpensWithItsTitleAndSizes)
{
    WindowRig rig;
    ASSERT_TRUE(rig.load());
    QQuickWindow* window = rig.harness.window();
    EXPECT_EQ(window->title(), QStringLiteral("TarvelPet"));
    EXPECT_EQ(window->objectName(), QStringLiteral("mainWindow"));
    // The first size for the screen it opens on (nothing is kept in a fresh settings store).
    ASSERT_NE(window->screen(), nullptr);
    EXPECT_EQ(window->size(), MainWindowModel::firstSize(window->screen()->availableSize()));
    EXPECT_EQ(window->minimumSize(), QSize(760, 580));
    EXPECT_EQ(rig.item("rail")->width(), 76);
}

TEST(MainWindow, FirstSizeFitsTheWorkArea)
{
    const struct {
        const char* name;
        QSize available;
        QSize expected;
    } cases[] = {
        {.name = "a 1366 x 768 laptop with a panel: as wide as it takes, the full height it allows",
         .available = {1366, 738}, .expected = {1200, 700}},
        {.name = "a 1920 x 1080 desktop: the whole first size", .available = {1920, 1050}, .expected = {1200, 840}},
        {.name = "a 1280 x 800 screen", .available = {1280, 770}, .expected = {1200, 722}},
        {.name = "smaller than the old size: never below it", .available = {800, 600}, .expected = {980, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindowModel::firstSize(c.available), c.expected);
    }
}

// The size is the person's once the window is open: a frame kept from the last run comes back as
// it was left (not the first size), the very first opening takes the first size, and the size the
// person then gives it survives a close and a reopening. (A work area that changes later:
// MainWindowFrameX11Tests.)
TEST(MainWindow, KeepsTheSizeItWasLeftAt)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const QSize first = MainWindowModel::firstSize(area.size());
    // Unlike the first size, above the least size and inside the work area.
    const QRect kept(area.topLeft() + QPoint(12, 8), QSize(770, 590));
    ASSERT_NE(kept.size(), first);
    ASSERT_TRUE(area.contains(kept));
    const struct {
        const char* name;
        QRect kept;
        QSize opens;
    } cases[] = {
        {.name = "a frame kept from the last run", .kept = kept, .opens = kept.size()},
        {.name = "the very first opening", .kept = QRect(), .opens = first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainScene scene(c.kept);
        QQuickWindow* window = scene.open();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), c.opens) << "as it shows";
        if (c.kept.isValid()) {
            EXPECT_EQ(window->framePosition(), c.kept.topLeft());
        }

        // The person makes it smaller.
        const QSize theirs(780, 596);
        window->resize(theirs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == theirs; }, 60000));

        ASSERT_TRUE(scene.close());
        window = scene.open();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), theirs) << "reopened";
        ASSERT_TRUE(scene.close());
    }
}

TEST(MainWindow, PreviewSizeSetsTheContentSize)
{
    WindowRig rig;
    rig.model.setPreviewSize(QSize(800, 600));
    ASSERT_TRUE(rig.load());
    EXPECT_EQ(rig.harness.window()->size(), QSize(800, 600));
}

TEST(MainWindow, VerificationDeskOnlyForAdministrators)
{
    struct Case {
        const char* name;
        QByteArray properties;
        bool offered;
    };
    const Case cases[] = {
        {"nobody signed in", "", false},
        {"not an administrator", "admin: false", false},
        {"administrator", "admin: true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        ASSERT_TRUE(rig.load(c.properties));
        QQuickItem* review = rig.item("rail_review");
        EXPECT_EQ(review != nullptr && review->isVisible(), c.offered);
        QQuickItem* inbox = rig.item("rail_inbox");
        ASSERT_TRUE(inbox);
        if (c.offered) { // first of the lower group, above Messages
            EXPECT_LT(review->mapToScene({0, 0}).y(), inbox->mapToScene({0, 0}).y());
        }
    }
}

// The flag comes from the server's "me" record of whoever signs in to the fake backend: the rail
// offers the desk to its administrator, not to a plain account, and no longer once they sign out.
TEST(MainWindow, TheRailFollowsTheSignedInUsersAdminFlag)
{
    struct Case {
        const char* name;
        std::optional<bool> admin; // the record's flag; none: left out
        bool offered;
    };
    const Case cases[] = {
        {"an administrator", true, true},
        {"a plain account", false, false},
        {"a record without the flag", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig account;
        account.user().admin = c.admin;
        WindowRig rig;
        ASSERT_TRUE(rig.load());
        followAdminFlag(rig.harness.window(), *account.account);
        EXPECT_FALSE(rig.harness.window()->property("admin").isValid()); // nobody signed in yet
        EXPECT_FALSE(rig.model.admin());

        ASSERT_TRUE(account.signIn());
        EXPECT_EQ(rig.model.admin(), c.offered);
        EXPECT_EQ(rig.model.lowerPages().contains(QStringLiteral("review")), c.offered);
        QQuickItem* review = rig.item("rail_review");
        EXPECT_EQ(review != nullptr && review->isVisible(), c.offered);

        run(account.account->signOut());
        EXPECT_FALSE(rig.model.admin());
        EXPECT_FALSE(rig.harness.window()->property("admin").isValid());
    }
}

TEST(MainWindow, PagesTheRailDoesNotOfferShowMyTarvel)
{
    struct Case {
        const char* name;
        QString stored;
        QByteArray properties;
        QString shown;
    };
    const Case cases[] = {
        {"unknown page", "home", "", "ledge"},
        {"review for somebody else", "review", "admin: false", "ledge"},
        {"review for an administrator", "review", "admin: true", "review"},
        {"a rail page", "friends", "", "friends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        rig.settings.setValue(QStringLiteral("page"), c.stored);
        ASSERT_TRUE(rig.load(c.properties));
        QQuickItem* selected = rig.item("rail_" + c.shown);
        ASSERT_TRUE(selected);
        EXPECT_TRUE(selected->property("current").toBool());
        int currentCount = 0;
        for (const QString& page : MainWindowModel::allPages())
            if (QQuickItem* button = rig.item("rail_" + page); button && button->property("current").toBool())
                ++currentCount;
        EXPECT_EQ(currentCount, 1);
        QQuickItem* missing = rig.item("missingPage"); // no page is registered in this test
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->property("title").toString(), rig.model.title(c.shown));
    }
}

TEST(MainWindow, RailButtonsSwitchPagesAndRegisteredPagesLoad)
{
    TempFolder pages;
    const QString file = pages.write(QStringLiteral("FriendsPage.qml"),
                                     "import QtQuick\nRectangle { objectName: \"friendsTestPage\"; color: \"red\"; "
                                     "property var say }\n");
    PageRegistry::shared().registerPage(QStringLiteral("friends"), QUrl::fromLocalFile(file));
    WindowRig rig;
    ASSERT_TRUE(rig.load());
    ASSERT_TRUE(rig.click(QStringLiteral("rail_friends")));
    EXPECT_EQ(rig.settings.string(QStringLiteral("page")), QStringLiteral("friends"));
    QQuickItem* loader = rig.item("pageLoader");
    ASSERT_TRUE(loader);
    EXPECT_TRUE(loader->property("active").toBool());
    EXPECT_EQ(loader->property("source").toUrl(), QUrl::fromLocalFile(file));
    EXPECT_EQ(loader->property("status").toInt(), 1) << loader->property("source").toString().toStdString();
    QQuickItem* page = rig.item("friendsTestPage");
    ASSERT_TRUE(page);
    // The page reports through the window's banner.
    QJSValue say = qvariant_cast<QJSValue>(page->property("say"));
    ASSERT_TRUE(say.isCallable());
    say.call({rig.harness.engine().toScriptValue(Note{QStringLiteral("Saved."), false})});
    EXPECT_TRUE(rig.model.notes()->showing());
    EXPECT_EQ(rig.model.notes()->note().text, QStringLiteral("Saved."));
    PageRegistry::shared().registerPage(QStringLiteral("friends"), QUrl());
    EXPECT_EQ(rig.item("friendsTestPage"), nullptr);
    EXPECT_TRUE(rig.item("missingPage"));
}

TEST(MainWindow, MessagesBadgeShowsUnreadCount)
{
    struct Case {
        QByteArray properties;
        bool shown;
    };
    for (const Case& c : {Case{"unread: 0", false}, Case{"unread: 3", true}}) {
        SCOPED_TRACE(c.properties.toStdString());
        WindowRig rig;
        ASSERT_TRUE(rig.load(c.properties));
        QQuickItem* badge = rig.item("inboxBadge");
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(accessibleName(badge), QStringLiteral("3 new"));
        }
        for (const char* other : {"accountBadge", "ledgeBadge"})
            EXPECT_FALSE(rig.item(other)->isVisible());
    }
}

TEST(MainWindow, FileDragsLightTheDropTargetAndTextDoesNot)
{
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool lit;
    };
    const Case cases[] = {
        {"two files", [](QMimeData& m) { m.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b")}); }, true},
        {"plain text", [](QMimeData& m) { m.setText("a cat"); }, false},
        {"a web link", [](QMimeData& m) { m.setUrls({QUrl("https://example.org/cat.png")}); }, false},
        {"a picture without a file", [](QMimeData& m) { m.setImageData(QImage(4, 4, QImage::Format_ARGB32)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        ASSERT_TRUE(rig.load());
        QMimeData mime;
        c.fill(mime);
        dragEnter(rig.harness.window(), &mime);
        EXPECT_EQ(rig.harness.root()->property("dropping").toBool(), c.lit);
        if (c.lit) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item("dropTarget")->opacity() == 1; }, 60000))
                << "the drop target stopped at opacity " << rig.item("dropTarget")->opacity();
            dragLeave(rig.harness.window());
            EXPECT_FALSE(rig.harness.root()->property("dropping").toBool());
        }
        EXPECT_TRUE(rig.taken.isEmpty()); // hovering hands nothing in
        EXPECT_EQ(rig.settings.string(QStringLiteral("page")), std::nullopt);
    }
}

TEST(MainWindow, ADropTurnsToTheStudioAndHandsEachFileInOnce)
{
    WindowRig rig;
    rig.settings.setValue(QStringLiteral("page"), QStringLiteral("market"));
    ASSERT_TRUE(rig.load());
    QQuickWindow* window = rig.harness.window();
    QMimeData mime;
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/cat.png"), QUrl::fromLocalFile("/tmp/Pet.TARVEL")};
    mime.setUrls(files);
    ASSERT_TRUE(dragEnter(window, &mime));
    QDropEvent drop(QPointF(window->width() / 2, window->height() / 2), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_EQ(rig.taken, files);
    EXPECT_EQ(rig.model.page(), QStringLiteral("studio"));
    EXPECT_TRUE(rig.item("rail_studio")->property("current").toBool());
    EXPECT_FALSE(rig.harness.root()->property("dropping").toBool());
}

TEST(MainWindow, LooksRightInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance appearance(dark);
        WindowRig rig;
        rig.settings.setValue(QStringLiteral("page"), QStringLiteral("market"));
        rig.shelf.setProblem(rig.folder.file("data/world.json"),
                             QStringLiteral("The file “world.json” could not be saved: no space left on the device."));
        ASSERT_TRUE(rig.load("admin: true; unread: 3"));
        rig.model.say(Note{QStringLiteral("The piece is on the Tarvel."), false});
        // The banner's entrance run to its end.
        QQuickItem* banner = rig.item("noteBar");
        ASSERT_TRUE(banner);
        auto* shift = banner->findChild<QObject*>(QStringLiteral("noteShift"));
        ASSERT_TRUE(shift);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return banner->opacity() == 1 && shift->property("y").toDouble() == 0
                && UiProbes::imagesLoaded(rig.harness.window());
        }, 60000)) << "the banner stopped at opacity " << banner->opacity();
        const QImage shot = rig.harness.grab(shotPath("main-window-shots", dark ? "main-dark" : "main-light"));
        // The rail on the chrome colour, the page area on the background, the chosen tile in soft accent.
        EXPECT_TRUE(near(shot.pixelColor(4, 300), token(ds::ColorToken::chrome, dark)));
        EXPECT_TRUE(near(shot.pixelColor(600, 650), token(ds::ColorToken::background, dark)));
        QQuickItem* tile = rig.item("marketTile");
        const QPointF corner = tile->mapToScene({3, tile->height() / 2});
        EXPECT_TRUE(near(shot.pixelColor(corner.toPoint()), token(ds::ColorToken::accentSoft, dark)));
        // The storage warning across the top of the page area.
        QQuickItem* warning = rig.item("storageWarning");
        ASSERT_TRUE(warning->isVisible());
        EXPECT_EQ(warning->mapToScene({0, 0}), QPointF(77, 0));
        EXPECT_TRUE(near(shot.pixelColor(900, 4), token(ds::ColorToken::warningSoft, dark)));

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
        dragEnter(rig.harness.window(), &mime);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item("dropTarget")->opacity() == 1; }, 60000))
            << "the drop target stopped at opacity " << rig.item("dropTarget")->opacity();
        const QImage dropShot = rig.harness.grab(shotPath("main-window-shots", dark ? "drop-dark" : "drop-light"));
        EXPECT_TRUE(near(dropShot.pixelColor(dropShot.width() / 2, dropShot.height() / 2),
                         token(ds::ColorToken::surfaceRaised, dark), 6));
        dragLeave(rig.harness.window());
    }
}

TEST(MainWindow, OnboardingLiesOverThePage)
{
    for (const bool dark : {false, true}) {
        for (const bool trusted : {false, true}) {
            SCOPED_TRACE((dark ? "dark " : "light ") + std::string(trusted ? "tour" : "permission"));
            OnboardingModel::laterThisRun() = false;
            Appearance appearance(dark);
            WindowRig rig(false, trusted);
            ASSERT_TRUE(rig.load());
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item("onboarding")->opacity() == 1; }, 60000))
                << "the onboarding stopped at opacity " << rig.item("onboarding")->opacity();
            rig.harness.grab(shotPath("main-window-shots",
                                      QString("onboarding-%1-%2").arg(trusted ? "tour" : "permission", dark ? "dark" : "light")));
            EXPECT_EQ(rig.item("onboardingSteps")->isVisible(), !trusted);
            EXPECT_EQ(rig.item("onboardingSkip")->isVisible(), trusted);
            // The scrim keeps the rail from being used.
            EXPECT_TRUE(rig.click(QStringLiteral("rail_market")));
            EXPECT_EQ(rig.settings.string(QStringLiteral("page")), std::nullopt);
            // Return presses the main button.
            QTest::keyClick(rig.harness.window(), Qt::Key_Return);
            if (trusted)
                EXPECT_EQ(rig.onboarding->card(), 1);
            else
                EXPECT_EQ(rig.helpOpened, QList<QUrl>{OnboardingModel::helpURL()});
        }
    }
}

// The tour keeps the keys while it shows: it starts on its main button, Tab and Shift+Tab go round
// its own buttons and never to the rail behind the scrim, Escape skips it from any card.
TEST(MainWindow, TheTourKeepsTheKeys)
{
    OnboardingModel::laterThisRun() = false;
    WindowRig rig(false, true);
    ASSERT_TRUE(rig.load());
    QQuickWindow* window = rig.harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item("onboarding")->opacity() == 1; }, 60000));
    EXPECT_TRUE(rig.item("onboardingNext")->hasActiveFocus()) << "the tour did not start on Next";
    const auto focusedName = [&] { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); };
    const QStringList tour{QStringLiteral("onboardingSkip"), QStringLiteral("onboardingNext")};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_TRUE(tour.contains(focusedName())) << "Tab " << i + 1 << " went to " << focusedName().toStdString();
    }
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(tour.contains(focusedName())) << "Shift+Tab " << i + 1 << " went to " << focusedName().toStdString();
    }
    // On to the second card with Next focused, then Escape skips the rest.
    rig.item("onboardingNext")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(rig.onboarding->card(), 1);
    EXPECT_EQ(rig.settings.string(QStringLiteral("page")), std::nullopt) << "Return changed the page under the card";
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(rig.onboarding->showing()) << "focus on " << focusedName().toStdString();
    EXPECT_TRUE(rig.settings.boolean(OnboardingModel::onboardedKey, false));
}

// The window's shortcuts go through a sheet open over the page: Ctrl+Q quits from inside it.
TEST(MainWindow, ShortcutsPassASheet)
{
    WindowRig rig;
    int quits = 0;
    ShellCommands::shared().setEnvironment({[](const QString&) {}, [] {}, [&quits] { ++quits; }});
    ASSERT_TRUE(rig.load(R"(
        DSSheet {
            objectName: "openSheet"
            width: 320; height: 200
            contentItem: DSButton { objectName: "sheetButton"; text: "Close" }
            visible: true
        }
    )"));
    QQuickWindow* window = rig.harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, 60000));
    QObject* sheet = rig.harness.find(QStringLiteral("openSheet"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 60000));
    rig.item("sheetButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 60000)) << "Ctrl+Q stopped at the sheet";
    ShellCommands::shared().setEnvironment({});
}

// Ctrl+Q in the window quits, as "Quit TarvelPet" in its ⋯ menu and in the tray's menu do: the window
// is a way out when the tray cannot be reached.
TEST(MainWindow, CtrlQQuits)
{
    WindowRig rig;
    int quits = 0;
    ShellCommands::shared().setEnvironment({[](const QString&) {}, [] {}, [&quits] { ++quits; }});
    ASSERT_TRUE(rig.load());
    QQuickWindow* window = rig.harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, 60000));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 60000));
    ShellCommands::shared().setEnvironment({});
}

namespace {

// The pop-up menu open now, or null.
QMenu* openMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// Calls `look` with the menu once it shows, then closes it (the menu blocks its opener).
void whenMenuShows(std::function<void(QMenu&)> look)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        QMenu* menu = openMenu();
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        look(*menu);
        menu->close();
    });
    timer->start();
}

// The popup shown over the window (an attached tooltip's item), fully faded in; or null.
QQuickItem* shownPopup(QQuickWindow* window)
{
    QList<QQuickItem*> pending{window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                     : window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (QByteArray(item->metaObject()->className()).contains("PopupItem") && item->isVisible()
            && item->opacity() > 0.99)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

} // namespace

TEST(MainWindow, TheCommandsMenuOpensUnderItsButtonInItsGroupsAndWearsTheTokens)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        TokenPalette palette;
        Appearance appearance(dark);
        WindowRig rig;
        ASSERT_TRUE(rig.load());
        QQuickItem* button = rig.item("commandsButton");
        ASSERT_TRUE(button);
        // Under the button, the pop-ups' small gap below it.
        const QPoint under = button->mapToGlobal(QPointF(0, button->height() + placement::gap)).toPoint();
        QImage shot;
        QPoint at;
        QStringList entries;
        QRect aboutRow;
        whenMenuShows([&](QMenu& menu) {
            shot = menu.grab().toImage();
            shot.save(shotPath("main-window-shots", dark ? "commands-menu-dark" : "commands-menu-light"));
            at = menu.geometry().topLeft();
            for (QAction* action : menu.actions())
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text().section(u'\t', 0, 0));
            aboutRow = menu.actionGeometry(menu.actions().first());
        });
        ASSERT_TRUE(rig.click(QStringLiteral("commandsButton")));
        ASSERT_FALSE(shot.isNull());
        EXPECT_LE((at - under).manhattanLength(), 2) << at.x() << "," << at.y();
        // The groups of the commands, separated as the application's menus group them.
        QStringList expected;
        for (const ShellCommand& c : offeredCommands(windowCommands(), ShellCommands::shared().updateCheckOffered()))
            expected << (c.isSeparator() ? QStringLiteral("-") : c.text);
        EXPECT_EQ(entries, expected);
        EXPECT_TRUE(entries.contains(QStringLiteral("-")));
        // The menu's background is the raised surface of the appearance: dark in dark mode.
        const QColor background = shot.pixelColor(aboutRow.right() - 6, aboutRow.center().y());
        EXPECT_TRUE(near(background, token(ds::ColorToken::surfaceRaised, dark), 4));
        EXPECT_EQ(background.lightness() < 64, dark);
    }
}

TEST(MainWindow, TooltipsWearTheTokens)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        TokenPalette palette;
        Appearance appearance(dark);
        WindowRig rig;
        ASSERT_TRUE(rig.load());
        QQuickItem* button = rig.item("commandsButton");
        ASSERT_TRUE(button);
        const QPoint centre = button->mapToScene({button->width() / 2, button->height() / 2}).toPoint();
        QTest::mouseMove(rig.harness.window(), centre + QPoint(1, 1));
        QTest::mouseMove(rig.harness.window(), centre);
        QQuickItem* tip = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tip = shownPopup(rig.harness.window())) != nullptr; }, 60000));
        const QImage shot = rig.harness.grab(shotPath("main-window-shots", dark ? "tooltip-dark" : "tooltip-light"));
        const QPointF corner = tip->mapToScene({3, 3});
        const QColor background = shot.pixelColor(corner.toPoint());
        EXPECT_TRUE(near(background, token(ds::ColorToken::surfaceRaised, dark), 4));
        EXPECT_EQ(background.lightness() < 64, dark) << "not Qt's yellow or white";
        // Its frame is the border token over that surface, not a line in the text colour.
        // (Read across its left edge, which may fall between pixels.)
        const QColor border = over(token(ds::ColorToken::border, dark), token(ds::ColorToken::surfaceRaised, dark));
        const QPointF left = tip->mapToScene({0, tip->height() / 2});
        bool framed = false;
        int brightest = 0;
        for (int x = int(std::floor(left.x())) - 1; x <= int(std::floor(left.x())) + 2; ++x) {
            const QColor pixel = shot.pixelColor(x, int(left.y()));
            framed = framed || near(pixel, border, 6);
            brightest = std::max(brightest, pixel.lightness());
        }
        EXPECT_TRUE(framed);
        if (dark) {
            EXPECT_LE(brightest, border.lightness() + 8) << "a bright line around a dark tooltip";
        }
    }
}

// A window where nothing moves draws no frames, once onboarded and during the tour alike: the
// waiting turn of the dock question runs only while its row shows (not for as long as the window
// lives), so the window goes quiet once its opening animations end.
TEST(MainWindow, AWindowWhereNothingMovesDrawsNoFrames)
{
    for (const bool onboarded : {true, false}) {
        SCOPED_TRACE(onboarded ? "onboarded" : "tour");
        WindowRig rig(onboarded);
        // A page where nothing moves (My Tarvel's previews move on their own, when registered).
        rig.settings.setValue(QStringLiteral("page"), QStringLiteral("settings"));
        ASSERT_TRUE(rig.load());
        QQuickWindow* window = rig.harness.window();
        QObject* turn = window->findChild<QObject*>(QStringLiteral("onboardingWaitingTurn"));
        ASSERT_TRUE(turn);
        EXPECT_FALSE(rig.item("onboardingWaiting")->isVisible());
        EXPECT_FALSE(turn->property("running").toBool());

        int frames = 0;
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            ++frames;
            sinceFrame.restart();
        });
        // Frames are counted (a change draws one)…
        window->contentItem()->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 60000));
        // …and then none for a second, well before the deadline.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sinceFrame.elapsed() > 1000; }, 60000))
            << frames << " frames, the last " << sinceFrame.elapsed() << " ms ago";
    }
}

TEST(MainWindow, TheNoteBarKeepsItsSentenceWhileItLeaves)
{
    WindowRig rig;
    ASSERT_TRUE(rig.load());
    rig.model.notes()->say(Note{QStringLiteral("Saved to your pets."), false});
    QQuickItem* bar = rig.item("noteBar");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->opacity() == 1; }, 60000));
    rig.model.notes()->dismiss();
    EXPECT_FALSE(rig.model.notes()->showing());
    // Leaving: still drawn, with its sentence and its icon, until it has faded out.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(findItem(bar, "noteText")->property("text").toString(), QStringLiteral("Saved to your pets."));
    EXPECT_TRUE(findItem(bar, "noteIcon")->property("source").toString().contains("circle-check"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 60000));
    // A new note brings its own sentence.
    rig.model.notes()->say(Note{QStringLiteral("That did not work."), true});
    EXPECT_EQ(findItem(bar, "noteText")->property("text").toString(), QStringLiteral("That did not work."));
    EXPECT_TRUE(findItem(bar, "noteIcon")->property("source").toString().contains("triangle-alert"));
}

// "Publish" on a piece hands the package over in C++ (PieceActionsModel::publish, as the cards'
// hook does): the window's share sheet opens for that piece, and closing it clears the request.
TEST(MainWindow, APieceSentToTheMarketOpensTheShareSheetAndClosingItClearsTheRequest)
{
    SheetRig services;
    MarketSheetEnvironment::replaceApp(services.services());
    struct Reset {
        ~Reset()
        {
            ShareToMarket::shared().clear();
            MarketSheetEnvironment::replaceApp(std::nullopt);
        }
    } reset;
    WindowRig rig;
    ASSERT_TRUE(rig.load());
    QQuickItem* loader = rig.item(QStringLiteral("shareSheetLoader"));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr) << "no sheet before a request";

    const QString folder = writeTestPackage(rig.folder.file(QStringLiteral("pieces/lamp")), QStringLiteral("me/lamp"),
                                            QStringLiteral("Paper lamp"));
    PieceActionsModel::publish(TarvelKit::ObjectPackage::load(folder));
    QObject* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sheet = loader->property("item").value<QObject*>();
            return sheet && sheet->property("opened").toBool();
        },
        60000))
        << "the share sheet did not open for the request";
    QObject* model = sheet->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("pieceId").toString(), QStringLiteral("me/lamp"));

    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ShareToMarket::shared().hasRequest(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->property("item").value<QObject*>() == nullptr; }, 60000));
}
