// Every page of the main window, walked with the keyboard alone: the app starts offscreen on its
// invented preview data, shows each page the page registry holds (the Studio's screens through
// the Studio's route), and Tab walks each one in reading order, reaching every control once and
// nothing hidden or disabled; Shift+Tab walks back the same way (UiProbes::tabOrderProblems). On
// the pages marked so, a screen reader reads every text shown (UiProbes::unreadTexts).
#include "AppStart.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "platform/Settings.h"
#include "services/AppAppearance.h"
#include "shell/AppComposition.h"
#include "ui/QmlEngineSetup.h"
#include "shell/MainWindowModel.h"
#include "base/PageRegistry.h"
#include "shell/SingleInstance.h"
#include "shell/WindowScenes.h"
#include "studio/Studio.h"
#include "studio/StudioRoute.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "ui/FocusReturn.h"
#include "ui/PageLife.h"
#include "world/Shelf.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

// The app's preview data, asked for before the app starts.
struct KeyboardPreview {
    ScopedEnv preview{"TARVEL_PREVIEW", QByteArray()};
    ScopedEnv route{"TARVEL_PREVIEW_ROUTE", std::nullopt};
};

// The app's start on its preview data, offscreen, in a home of its own.
struct KeyboardAppStart : KeyboardPreview, AppStart {};

// One page of the walk: the page shown, what the Studio shows on it, the parts of the page read as
// a whole (columns), by object name, and whether a screen reader reads every text it shows (the
// pages still to be mended show texts outside the tree).
struct KeyboardPage {
    const char* page;
    std::optional<StudioRoute> studio;
    QStringList blocks;
    const char* label;
    bool readsEveryText;
};

std::vector<KeyboardPage> keyboardPages()
{
    using TarvelKit::ObjectID;
    const ObjectID cat(QStringLiteral("tarvel/black-cat"));
    const ObjectID plant(QStringLiteral("tarvel/potted-plant"));
    return {
        {"ledge", {}, {}, "My Tarvel", true},
        {"market", {}, {}, "Market", true},
        {"friends", {}, {QStringLiteral("friendsColumn"), QStringLiteral("friendDetail")}, "Friends", true},
        {"studio", StudioRoute::home(), {}, "Studio", true},
        {"studio", StudioRoute::petStart(), {}, "Studio: a new pet", true},
        {"studio", StudioRoute::arrived(cat), {}, "Studio: a pet arrived", true},
        {"studio", StudioRoute::teach(cat), {}, "Studio: teach a pet", true},
        {"studio", StudioRoute::workbench(cat), {}, "Studio: the pet's own page", true},
        {"studio", StudioRoute::workbench(plant), {}, "Studio: the workbench of a piece", true},
        {"inbox", {}, {}, "Messages", true},
        {"invite", {}, {}, "Invite", true},
        {"account", {}, {}, "Account", true},
        {"settings", {}, {}, "Settings", true},
    };
}

// Pixels of `colour` in a band 6 px wide either side of `item`'s edge, where its focus ring lies.
int keyboardRingPixels(const QImage& shot, QQuickItem* item, const QColor& colour)
{
    const QRect around = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect().adjusted(-6, -6, 6, 6);
    const QRect inside = around.adjusted(12, 12, -12, -12);
    int count = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (shot.rect().contains(x, y) && !inside.contains(x, y)
                && UiProbes::near(shot.pixelColor(x, y), colour, 24))
                ++count;
    return count;
}

QQuickItem* keyboardItem(QQuickWindow* window, const QString& name)
{
    return UiProbes::findItem(window->contentItem(), name);
}

// The page stands still: faded in all the way, and its controls where they were the last few times
// this was asked (`seen` keeps what it saw, `still` how many times in a row nothing moved).
bool keyboardPageSettled(QQuickWindow* window, QQuickItem* page, QList<QRectF>& seen, int& still)
{
    double opacity = 1;
    for (QQuickItem* p = page; p; p = p->parentItem())
        opacity *= p->opacity();
    QList<QRectF> now;
    for (QQuickItem* control : UiProbes::keyboardControls(window, page))
        now << control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    still = (opacity >= 0.999 && !now.isEmpty() && now == seen) ? still + 1 : 0;
    seen = now;
    return still >= 5;
}

// Starts the app on its preview data and gives its main window, shown and active, with the
// Verification Desk on (it shows for administrators only).
void launchForKeys(KeyboardAppStart& start, AppComposition& app, QQuickWindow*& window, MainWindowModel*& model)
{
    start.settings.setValue(QStringLiteral("onboarded"), true);
    start.settings.setValue(mainWindowPageKey, QStringLiteral("ledge"));
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));
    window = app.scenes().window(QStringLiteral("main"));
    window->requestActivate();
    window->setProperty("admin", true);
    model = window->property("model").value<MainWindowModel*>();
    ASSERT_TRUE(model);
}

// Shows one page of the walk and gives its loader once the page shows controls and stands still.
void showForKeys(QQuickWindow* window, MainWindowModel& model, const KeyboardPage& entry, QQuickItem*& loader)
{
    if (entry.studio)
        Studio::shared().setRoute(*entry.studio);
    model.showPage(QString::fromLatin1(entry.page));
    ASSERT_EQ(model.page(), QString::fromLatin1(entry.page));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        loader = keyboardItem(window, QStringLiteral("pageLoader"));
        return loader && loader->property("status").toInt() == 1 && loader->isVisible()
               && !UiProbes::keyboardControls(window, loader).isEmpty();
    }, 60000)) << "the page shows no control";
    QList<QRectF> seen;
    int still = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardPageSettled(window, loader, seen, still); }, 60000))
        << "the page never stands still";
}

} // namespace

TEST(PageKeyboard, TabWalksEveryPageInReadingOrder)
{
    KeyboardAppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    QQuickWindow* window = nullptr;
    MainWindowModel* model = nullptr;
    ASSERT_NO_FATAL_FAILURE(launchForKeys(start, app, window, model));

    // Every page the registry holds is walked, the Studio's screens through its route.
    QStringList walked;
    for (const KeyboardPage& entry : keyboardPages()) {
        const QString label = QString::fromLatin1(entry.label);
        SCOPED_TRACE(entry.label);
        QQuickItem* loader = nullptr;
        ASSERT_NO_FATAL_FAILURE(showForKeys(window, *model, entry, loader));
        walked << QString::fromLatin1(entry.page);
        if (entry.studio)
            walked << StudioRouter::pageNameFor(*entry.studio, Shelf::shared());
        QList<QQuickItem*> blocks;
        for (const QString& name : entry.blocks) {
            blocks << keyboardItem(window, name);
            EXPECT_TRUE(blocks.back()) << name.toStdString();
        }
        // What a screen reader cannot read on the page, before the walk moves anything.
        const QStringList unread = UiProbes::unreadTexts(window, loader);
        if (entry.readsEveryText)
            EXPECT_TRUE(unread.isEmpty()) << label.toStdString() << " shows texts a screen reader cannot read:\n  "
                                          << unread.join(QStringLiteral("\n  ")).toStdString();
        else
            EXPECT_FALSE(unread.isEmpty()) << label.toStdString() << " now reads every text it shows: mark it so";
        const QStringList problems = UiProbes::tabOrderProblems(window, loader, blocks);
        EXPECT_TRUE(problems.isEmpty()) << label.toStdString() << " (window " << window->width() << "x"
                                        << window->height() << "):\n  "
                                        << problems.join(QStringLiteral("\n  ")).toStdString();
    }

    // Pages left out of the walk, each for its reason.
    const QMap<QString, const char*> notWalked = {
        {QStringLiteral("studio/onTheWay"), "it shows only while a pet is being made"},
        {QStringLiteral("studio/tools"), "its page starts the local tool service"},
        {QStringLiteral("review"), "the preview data hold nothing to verify: the desk shows no control"},
    };
    for (const QString& page : PageRegistry::shared().pages().keys())
        EXPECT_TRUE(walked.contains(page) || notWalked.contains(page)) << page.toStdString() << " is not walked";

    // The pet's own page draws the focus ring round the buttons Tab reaches on its top bar and
    // card, in light and dark.
    Studio::shared().setRoute(StudioRoute::workbench(TarvelKit::ObjectID(QStringLiteral("tarvel/black-cat"))));
    model->showPage(QStringLiteral("studio"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        start.settings.setValue(appearanceKey, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return DS::shared().dark() == dark; }, 60000));
        for (const char* name : {"petHomeBack", "petHomeMore", "cardAction_Profile"}) {
            SCOPED_TRACE(name);
            QQuickItem* button = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                button = keyboardItem(window, QString::fromLatin1(name));
                return button && button->isVisible();
            }, 60000));
            const QColor focus = UiProbes::token(ds::ColorToken::focus, dark);
            const int unfocused = keyboardRingPixels(window->grabWindow(), button, focus);
            button->forceActiveFocus(Qt::TabFocusReason);
            QImage shot;
            EXPECT_TRUE(QTest::qWaitFor([&] {
                shot = window->grabWindow();
                return keyboardRingPixels(shot, button, focus) > unfocused + 40;
            }, 60000)) << "no focus ring round " << name;
            shot.save(UiProbes::shotPath(QStringLiteral("screenshots/keyboard"),
                                         QString::fromLatin1(name) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
        }
    }
    start.settings.setValue(appearanceKey, QStringLiteral("light"));
}

// At every stop Tab makes on every page of the walk, in light and dark, a screen reader hears a
// control with a name, and the stop draws the focus ring (UiProbes::tabStopProblems): no stop is
// an unnamed panel, and none leaves a person without a sign of where the keys are.
TEST(PageKeyboard, EveryStopIsNamedAndShowsTheRing)
{
    KeyboardAppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    QQuickWindow* window = nullptr;
    MainWindowModel* model = nullptr;
    ASSERT_NO_FATAL_FAILURE(launchForKeys(start, app, window, model));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        start.settings.setValue(appearanceKey, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return DS::shared().dark() == dark; }, 60000));
        for (const KeyboardPage& entry : keyboardPages()) {
            SCOPED_TRACE(entry.label);
            QQuickItem* loader = nullptr;
            ASSERT_NO_FATAL_FAILURE(showForKeys(window, *model, entry, loader));
            const QStringList problems = UiProbes::tabStopProblems(window, loader, UiProbes::token(ds::ColorToken::focus, dark));
            EXPECT_TRUE(problems.isEmpty()) << entry.label << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
        }
    }
    start.settings.setValue(appearanceKey, QStringLiteral("light"));
}

namespace {

// The control that has the keys in the window (the control a field's inner editor belongs to).
QQuickItem* keysOn(QQuickWindow* window)
{
    for (QQuickItem* at = window->activeFocusItem(); at; at = at->parentItem())
        if (at->activeFocusOnTab())
            return at;
    return nullptr;
}

QString keysDescribed(QQuickWindow* window)
{
    QQuickItem* on = keysOn(window);
    return on ? UiProbes::describeItem(on) : QStringLiteral("nothing");
}

} // namespace

// Where the keys come to a page the person did not choose with them (the Studio goes on from the
// teach screen to the pet's page after Start Training, to a piece's workbench after a picture is
// placed or a Make Your Own copy made; the Market's Adoption Hall opens from its banner), they land
// on a control of the new page that shows, past its Back, and never on one whose press removes,
// adopts or spends: the pet's "Take it off the Tarvel", a piece's "Put it on the Tarvel" (its
// second press takes it off), an official pet's "Adopt" (one press adopts it).
TEST(PageKeyboard, KeysLandPastWhatRemovesAdoptsOrSpends)
{
    KeyboardAppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    QQuickWindow* window = nullptr;
    MainWindowModel* model = nullptr;
    ASSERT_NO_FATAL_FAILURE(launchForKeys(start, app, window, model));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    using TarvelKit::ObjectID;
    const ObjectID cat(QStringLiteral("tarvel/black-cat"));
    const ObjectID plant(QStringLiteral("tarvel/potted-plant"));
    struct Case {
        const char* name;
        KeyboardPage from;
        // The control the person used last on the page before, by object name; empty: the page's
        // first control.
        const char* pressed;
        std::function<void()> move;
        // The page the keys come to, by object name.
        const char* to;
    };
    const Case cases[] = {
        {"Start Training gives way to the pet's page", {"studio", StudioRoute::teach(cat), {}, "teach", true}, "",
         [&] { Studio::shared().setRoute(StudioRoute::workbench(cat)); }, "petHome"},
        {"a placed picture's workbench", {"studio", StudioRoute::home(), {}, "home", true}, "",
         [&] { Studio::shared().setRoute(StudioRoute::workbench(plant)); }, "workbench"},
        {"the Adoption Hall opened from the Market's banner", {"market", {}, {}, "market", true}, "adoptionHero",
         [&] { QTest::keyClick(window, Qt::Key_Space); }, "adoptionHall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* loader = nullptr;
        ASSERT_NO_FATAL_FAILURE(showForKeys(window, *model, c.from, loader));
        QQuickItem* pressed = *c.pressed ? keyboardItem(window, QString::fromLatin1(c.pressed))
                                         : FocusReturn::firstControl(loader);
        ASSERT_TRUE(pressed && pressed->isVisible()) << c.pressed;
        pressed->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keysOn(window) == pressed; }, 60000));
        c.move();
        QQuickItem* page = nullptr;
        QQuickItem* landed = nullptr;
        // The keys settle on a control of the new page that shows, and stay there.
        int still = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            page = keyboardItem(window, QString::fromLatin1(c.to));
            QQuickItem* now = keysOn(window);
            still = (now && now == landed) ? still + 1 : 0;
            landed = now;
            return page && page->isVisible() && landed && landed != pressed && page->isAncestorOf(landed)
                   && PageLife::isShowing(landed) && still >= 10;
        }, 60000)) << "the keys are on " << keysDescribed(window).toStdString();
        EXPECT_FALSE(landed->property("weighty").toBool())
            << "the keys landed on " << keysDescribed(window).toStdString();
        const QString label = landed->property("text").toString();
        for (const char* never : {"Take it off the Tarvel", "Put it on the Tarvel", "Adopt", "Back"})
            EXPECT_NE(label, QString::fromLatin1(never)) << "the keys landed on " << keysDescribed(window).toStdString();
        EXPECT_NE(landed->objectName(), QStringLiteral("petHomeBack"));
        // What the page offers that removes, adopts or spends is still there to Tab to.
        if (QQuickItem* placement = keyboardItem(window, QStringLiteral("placementButton")); placement && page->isAncestorOf(placement)) {
            EXPECT_TRUE(placement->activeFocusOnTab());
        }
    }
}
