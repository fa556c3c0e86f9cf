// Runs under its own Xvfb: the settings panel and the context menu of a placed piece as real
// windows, opened at a screen position and closed by a click elsewhere or by Escape.
#include "StageWorld.h"
#include "life/ObjectPanel.h"
#include "stage/StageInteraction.h"
#include "stage/StageMenu.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace StageTest;

namespace {

const QString lampID = QStringLiteral("test/lamp");

void settle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Clicks with the X server's own pointer, as a user would.
struct Pointer {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    ~Pointer() { xcb_disconnect(connection); }

    void click(QPoint at)
    {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x()), int16_t(at.y()), 0);
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
    }
};

QQuickItem* find(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = find(child, name))
            return found;
    return nullptr;
}

QMenu* shownStageMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
            return m;
    return nullptr;
}

struct PopupTest : ::testing::Test {
    World world;
    std::vector<Instance> placed;

    void SetUp() override
    {
        ObjectManifest lamp = manifest(lampID, QStringLiteral("Lamp"), {});
        lamp.interaction.params = {Param(QStringLiteral("on"), ParamKind::toggle,
                                         LocalizedText{{QStringLiteral("en"), QStringLiteral("On")}}, {}, {}, {}, {})};
        world.add(lamp);
        placed = world.open({{lampID, 0.5}});
    }

    // What the piece's menu works with, in English, the lamp given its life.
    StageMenuEnvironment menuEnvironment(StageInteraction& interaction)
    {
        StageMenuEnvironment env;
        env.shelf = world.shelf.get();
        env.settings = &world.settings;
        env.interaction = &interaction;
        env.languages = {QStringLiteral("en")};
        env.lifeFor = [this](const QUuid& id) { return world.lifeFor(id); };
        world.life(placed[0]);
        return env;
    }

    // Opens the settings panel a piece's menu asks for once the menu has closed, as the stage does
    // when it hears of the request.
    void openPanelsAsTheStageDoes(StageInteraction& interaction, QPointer<QQuickView>& panel)
    {
        QObject::connect(&interaction, &StageInteraction::settingsForChanged, &interaction, [this, &interaction, &panel] {
            if (const auto id = interaction.settingsFor()) {
                interaction.setSettingsFor(std::nullopt);
                panel = openObjectPanel(*id, QRect(460, 900, 80, 80), *world.shelf);
            }
        }, Qt::QueuedConnection);
    }
};

TEST_F(PopupTest, TheSettingsPanelTakesClicksAndClosesOnAClickElsewhere)
{
    // Another window of ours beside the piece, as the ledge is.
    QWindow ledge;
    ledge.setGeometry(100, 900, 600, 120);
    ledge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ledge));

    QPointer<QQuickView> view = openObjectPanel(placed[0].id(), QRect(360, 920, 80, 80), *world.shelf);
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data()));
    EXPECT_LT(view->geometry().bottom(), 920);

    // A real click on the switch reaches the panel and is stored.
    Pointer pointer;
    QQuickItem* toggle = find(view->rootObject(), QStringLiteral("control.on"));
    ASSERT_NE(toggle, nullptr);
    pointer.click(view->mapToGlobal(toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !world.saved()[0].params.empty(); }, 60000)) << "the click was not stored";
    ASSERT_FALSE(world.saved()[0].params.empty());
    EXPECT_EQ(world.saved()[0].params.at(QStringLiteral("on")), JSONValue(true));
    EXPECT_TRUE(view->isVisible());

    // A click on the ledge closes it.
    pointer.click(QPoint(150, 980));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view || !view->isVisible(); }, 60000)) << "a click elsewhere left it open";
    // The click's aftermath (its release, a window manager's change of focus) passes before the
    // next opening, as it does between a person's actions; landing on the new panel, it closes it.
    settle();

    // Escape closes it too.
    QPointer<QQuickView> again = openObjectPanel(placed[0].id(), QRect(360, 920, 80, 80), *world.shelf);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.data()));
    QTest::keyClick(again.data(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !again || !again->isVisible(); }, 60000)) << "Escape left it open";
}

TEST_F(PopupTest, TheContextMenuOpensWhereItIsAskedAndRunsTheChosenItem)
{
    StageInteraction interaction;
    const StageMenuEnvironment env = menuEnvironment(interaction);

    QPointer<QQuickView> panel;
    openPanelsAsTheStageDoes(interaction, panel);

    ASSERT_TRUE(StageMenu::popup(placed[0].id(), QPoint(500, 700), env));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = shownStageMenu()) != nullptr; }, 60000));
    EXPECT_EQ(menu->geometry().topLeft(), QPoint(500, 700));

    // Choosing "Settings…" with the real pointer asks for the panel.
    QAction* settings = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == u"Settings…")
            settings = a;
    ASSERT_NE(settings, nullptr);
    Pointer pointer;
    pointer.click(menu->mapToGlobal(menu->actionGeometry(settings).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isNull(); }, 60000)) << "no panel was asked for";
    const auto menuShown = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return qobject_cast<QMenu*>(w) && w->isVisible(); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menuShown(); }, 60000)) << "the menu stayed open";
    settle(); // the menu's closing would take the panel with it within this
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible());
    // The menu closing does not take the new panel with it.
    EXPECT_TRUE(panel && panel->isVisible());
    if (panel)
        panel->close();
}



// The input focus as the X server has it (not as the app believes it is).
xcb_window_t serverFocus(xcb_connection_t* connection)
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    free(reply);
    return focus;
}

// How a person leaves the settings panel opened from the piece's menu.
enum class LeavePanel { escape, clickElsewhere };

struct MenuPanelTest : PopupTest, ::testing::WithParamInterface<LeavePanel> {};

TEST_P(MenuPanelTest, SettingsChosenWithThePointerStaysOpenUntilThePersonLeavesIt)
{
    StageInteraction interaction;
    const StageMenuEnvironment env = menuEnvironment(interaction);
    // Another window of ours below the piece, as the ledge is.
    QWindow ledge;
    ledge.setGeometry(100, 900, 600, 120);
    ledge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ledge));

    QPointer<QQuickView> panel;
    openPanelsAsTheStageDoes(interaction, panel);

    ASSERT_TRUE(StageMenu::popup(placed[0].id(), QPoint(500, 700), env));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = shownStageMenu()) != nullptr; }, 60000));
    EXPECT_EQ(menu->geometry().topLeft(), QPoint(500, 700));

    // Choosing "Settings…" with the real pointer asks for the panel.
    QAction* settings = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == u"Settings…")
            settings = a;
    ASSERT_NE(settings, nullptr);
    Pointer pointer;
    pointer.click(menu->mapToGlobal(menu->actionGeometry(settings).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel && panel->isExposed(); }, 60000));
    EXPECT_FALSE(shownStageMenu());

    // The panel holds the keyboard, and the menu closing does not take it down: the focus it
    // hands back has come and gone once the server's focus is the panel's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel && serverFocus(pointer.connection) == xcb_window_t(panel->winId()); }, 60000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !panel || !panel->isVisible(); }, 500));

    switch (GetParam()) {
    case LeavePanel::escape: {
        // A real key press, to the window the server gives the keyboard to.
        const xcb_keycode_t escape = 9; // Escape in the X server's default keymap
        xcb_test_fake_input(pointer.connection, XCB_KEY_PRESS, escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(pointer.connection, XCB_KEY_RELEASE, escape, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(pointer.connection);
        break;
    }
    case LeavePanel::clickElsewhere:
        pointer.click(QPoint(150, 980)); // on the ledge
        break;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel || !panel->isVisible(); }, 60000));
}

INSTANTIATE_TEST_SUITE_P(PopupTest, MenuPanelTest, ::testing::Values(LeavePanel::escape, LeavePanel::clickElsewhere));


TEST_F(PopupTest, AnItemPressedByAScreenReaderRunsAndClosesTheMenu)
{
    StageInteraction interaction;
    const StageMenuEnvironment env = menuEnvironment(interaction);

    ASSERT_TRUE(StageMenu::popup(placed[0].id(), QPoint(500, 700), env));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = shownStageMenu()) != nullptr; }, 60000));
    ASSERT_EQ(QApplication::activePopupWidget(), menu);

    QAccessibleInterface* menuAccess = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(menuAccess, nullptr);
    QAccessibleInterface* item = nullptr;
    for (int i = 0; i < menuAccess->childCount() && !item; ++i)
        if (QAccessibleInterface* child = menuAccess->child(i); child && child->text(QAccessible::Name) == u"Settings…")
            item = child;
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->actionInterface(), nullptr);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // The item ran, and no menu is left open holding the pointer and keyboard.
    EXPECT_TRUE(QTest::qWaitFor([&] { return interaction.settingsFor().has_value(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !shownStageMenu() && !QApplication::activePopupWidget(); }, 60000));
}

} // namespace
