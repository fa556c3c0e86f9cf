// Runs under its own Xvfb: the stage's panels as the X server sees them, the health check finding an
// unmapped panel and mapping it again, and the settings that change the stage.
#include "TempFolder.h"
#include "XProbe.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/Settings.h"
#include "platform/x11/X11StageWindows.h"
#include "stage/DockObserver.h"
#include "stage/StageController.h"

#include "stage/StagePanel.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>
#include <QGuiApplication>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

struct Record {
    QString event;
    StageFields fields;
};

void settlePanel(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// The test's own view of the X server.
class XView : public XProbe {
public:
    // The 32-bit values of a property; empty when it is missing.
    std::vector<quint32> values(xcb_window_t window, const char* property)
    {
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        std::vector<quint32> result;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            result.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return result;
    }
    bool contains(xcb_window_t window, const char* property, const char* value)
    {
        const auto list = values(window, property);
        return std::find(list.begin(), list.end(), atom(value)) != list.end();
    }
    int inputRectangles(xcb_window_t window)
    {
        auto* reply = xcb_shape_get_rectangles_reply(
            connection, xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_INPUT), nullptr);
        const int count = reply ? int(reply->rectangles_len) : -1;
        std::free(reply);
        return count;
    }
    std::vector<QRect> inputRegion(xcb_window_t window) { return shapeRectangles(window, XCB_SHAPE_SK_INPUT); }
    bool overrideRedirect(xcb_window_t window)
    {
        auto* reply = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool result = reply && reply->override_redirect;
        std::free(reply);
        return result;
    }
    bool viewable(xcb_window_t window)
    {
        auto* reply = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    // A mapped window of another program (with no window manager running, one it would manage).
    xcb_window_t makeWindow(int x, int y, int width, int height)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window,
                          xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, int16_t(x), int16_t(y),
                          uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        xcb_map_window(connection, window);
        sync();
        return window;
    }
    // A mapped unmanaged window of another program (a pop-up menu, a tooltip).
    xcb_window_t makePopup(int x, int y, int width, int height)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        const uint32_t values[] = {1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window,
                          xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, int16_t(x), int16_t(y),
                          uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        sync();
        return window;
    }
    // A mapped dock-type window of another program.
    xcb_window_t makeDock(int x, int y, int width, int height)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window,
                          xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, int16_t(x), int16_t(y),
                          uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &type);
        xcb_map_window(connection, window);
        sync();
        return window;
    }
    void raise(xcb_window_t window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }
    // Where the window stands among the root's children, bottom first; −1 when it is none of them.
    int stackIndex(xcb_window_t window)
    {
        auto* tree = xcb_query_tree_reply(
            connection, xcb_query_tree(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root),
            nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        int index = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            if (children[i] == window)
                index = i;
        std::free(tree);
        return index;
    }
    // Sets a 32-bit property of any window (empty: removes it), as another program would.
    void setValues(xcb_window_t window, const char* property, xcb_atom_t type, const std::vector<quint32>& list)
    {
        if (list.empty())
            xcb_delete_property(connection, window, atom(property));
        else
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                                uint32_t(list.size()), list.data());
        sync();
    }
};

class StageX11 : public ::testing::Test {
protected:
    StageX11()
        : settings(folder.path() + QStringLiteral("/settings.conf")),
          observer(source, clock, [this](const QString& e, const StageFields& f) { records.push_back({e, f}); }),
          controller(observer, settings, clock, windows, nullptr, nullptr,
                     [this](const QString& e, const StageFields& f) { records.push_back({e, f}); })
    {
        // A 1920 × 1080 screen with an 800 × 64 dock flush with its bottom edge.
        source.setScreens({{QStringLiteral("screen"), QRectF(0, 0, 1920, 1080)}});
        source.setDock(quint32(7));
        source.setFrame(QRectF(560, 1016, 800, 64));
    }

    std::vector<QString> events(const QString& name) const
    {
        std::vector<QString> found;
        for (const Record& r : records)
            if (r.event == name)
                found.push_back(r.fields.value(QStringLiteral("attempt"), r.fields.value(QStringLiteral("state"))));
        return found;
    }

    TempFolder folder;
    Settings settings;
    ManualClock clock;
    FakeDockSource source;
    X11StageWindows windows;
    std::vector<Record> records;
    DockObserver observer;
    StageController controller;
    XView x;
};

TEST_F(StageX11, LedgePanelIsADockOnEveryWorkspaceThatLetsClicksThrough)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(windows.connected());
    controller.start();
    settlePanel();
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    const auto id = xcb_window_t(ledge->windowNumber());

    EXPECT_TRUE(x.contains(id, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"));
    EXPECT_TRUE(x.contains(id, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    EXPECT_FALSE(x.contains(id, "_NET_WM_STATE", "_NET_WM_STATE_BELOW"));
    EXPECT_EQ(x.values(id, "_NET_WM_DESKTOP"), std::vector<quint32>{0xFFFFFFFFu});
    EXPECT_TRUE(x.values(id, "_NET_WM_STRUT").empty());
    EXPECT_TRUE(x.values(id, "_NET_WM_STRUT_PARTIAL").empty());
    EXPECT_EQ(x.inputRectangles(id), 0); // clicks pass through: nothing is placed
    EXPECT_TRUE(x.viewable(id));
    // No window manager's frame around it, whose input region would be the whole frame.
    EXPECT_TRUE(x.overrideRedirect(id));

    // Laid out over the dock: 64 high, lip 13, headroom round(64 × 1.55) = 99; margin min(558, 32).
    // The window reaches past it by its room.
    ASSERT_TRUE(controller.expectedLedgeFrame());
    EXPECT_EQ(*controller.expectedLedgeFrame(), QRectF(528, 0, 864, 176));
    EXPECT_EQ(ledge->frame(), QRectF(528, 0, 864, 176));
    EXPECT_EQ(ledge->geometry(), QRect(528, 1080 - 176, 864, 176).marginsAdded(StageController::ledgeRoom));
    EXPECT_EQ(controller.lastState(), QStringLiteral("visible"));

    // Xvfb runs no compositor: the stage still shows and says that transparency is unavailable.
    EXPECT_FALSE(controller.transparencyAvailable());
    EXPECT_EQ(events(QStringLiteral("stage_transparency_unavailable")).size(), 1u);
}

// A panel takes clicks on exactly the rectangles it is given, and on nothing after an empty list.
TEST_F(StageX11, APanelsInputRegionIsTheRectanglesGiven)
{
    StagePanel panel(windows, StagePanel::belowDockLevel, QStringLiteral("Region"));
    panel.setRoom(QMargins(10, 30, 10, 0));
    panel.setFrame(QRectF(100, 0, 400, 120));
    panel.orderFront();
    const auto id = xcb_window_t(panel.windowNumber());
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.viewable(id); }, 60000)) << "the panel was never mapped";
    EXPECT_TRUE(x.inputRegion(id).empty());
    const std::vector<QRect> region{QRect(20, 5, 30, 10), QRect(70, 5, 5, 10), QRect(20, 15, 55, 40)};
    panel.setInputRegion(region);
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.inputRegion(id) == region; }, 60000));
    EXPECT_EQ(x.inputRegion(id), region);
    EXPECT_EQ(panel.inputRegion(), region);
    panel.setInputRegion({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.inputRegion(id).empty(); }, 60000));
}

TEST_F(StageX11, HealthCheckMapsAnUnmappedLedgeAgain)
{
    controller.start();
    settlePanel();
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    const auto id = xcb_window_t(ledge->windowNumber());
    ASSERT_TRUE(x.viewable(id));

    controller.healthCheck(); // right: nothing to do
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());

    // Someone unmaps the panel behind the stage's back: seen at once, not on the next tick.
    xcb_unmap_window(x.connection, id);
    xcb_flush(x.connection);
    for (int i = 0; i < 200 && events(QStringLiteral("stage_recovery_applied")).empty(); ++i)
        settlePanel(1);
    settlePanel();
    EXPECT_EQ(events(QStringLiteral("stage_visibility_mismatch")), std::vector<QString>{QStringLiteral("1")});
    EXPECT_EQ(events(QStringLiteral("stage_recovery_applied")).size(), 1u);
    EXPECT_TRUE(x.viewable(xcb_window_t(controller.ledgePanel()->windowNumber())));

    // The next check finds it right and says so once.
    clock.advance(2);
    observer.sample();
    controller.healthCheck();
    controller.healthCheck();
    EXPECT_EQ(events(QStringLiteral("stage_recovered")).size(), 1u);
    EXPECT_EQ(controller.recoveryAttempts(), 0);
}

TEST_F(StageX11, HealthCheckThrottlesAndRebuildsOnTheThirdAttempt)
{
    controller.start();
    settlePanel();
    // Keep the panel wrong: it sits 5 pixels away from where the stage expects it.
    auto misplace = [&] {
        QRectF frame = *controller.expectedLedgeFrame();
        controller.ledgePanel()->setFrame(frame.translated(5, 0));
        settlePanel(3);
    };
    misplace();
    const quint32 first = controller.ledgePanel()->windowNumber();
    for (int i = 0; i < 3; ++i) {
        clock.advance(2);
        observer.sample();
        controller.healthCheck(); // re-applies
        misplace();
        clock.advance(2);
        observer.sample();
        controller.healthCheck(); // within 5 s of the last recovery: nothing
        misplace();
        clock.advance(1.5);
    }
    EXPECT_EQ(events(QStringLiteral("stage_visibility_mismatch")),
              (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(events(QStringLiteral("stage_recreate_panels")).size(), 1u);
    EXPECT_NE(controller.ledgePanel()->windowNumber(), first);
}

TEST_F(StageX11, OneChangeOfBothSettingsActsOnBoth)
{
    controller.start();
    settlePanel();
    ASSERT_EQ(controller.ledgePanel()->level(), StagePanel::belowDockLevel);

    // Another writer switches the stage off and behind windows at once; one change notification
    // follows.
    settings.setValue(StageController::enabledKey, false);
    {
        QSettings other(settings.filePath(), QSettings::IniFormat);
        other.setValue(StageController::enabledKey, true);
        other.setValue(StageController::behindWindowsKey, true);
    }
    settings.sync();
    settings.setValue(QStringLiteral("unrelated"), 1);
    settlePanel();

    EXPECT_TRUE(observer.isRunning());
    EXPECT_EQ(controller.lastState(), QStringLiteral("visible"));
    EXPECT_EQ(controller.ledgePanel()->level(), StagePanel::normalLevel);
    EXPECT_EQ(events(QStringLiteral("stage_level_changed")).size(), 1u);
}

TEST_F(StageX11, DisablingHidesAndAFadingDockFadesThePanel)
{
    controller.start();
    settlePanel();
    const auto id = xcb_window_t(controller.ledgePanel()->windowNumber());

    // The dock slides half way down: hidden 0.5 × 64 / 64 … the panel follows and fades.
    source.setFrame(QRectF(560, 1016 + 16, 800, 64));
    observer.sample();
    settlePanel();
    const double hidden = 16.0 / 64.0;
    EXPECT_NEAR(controller.ledgePanel()->opacity(), StageController::fadeAlpha(hidden), 1e-6);
    EXPECT_EQ(controller.ledgePanel()->frame().y(), -16);

    settings.setValue(StageController::enabledKey, false);
    settlePanel();
    EXPECT_EQ(controller.lastState(), QStringLiteral("disabled"));
    EXPECT_FALSE(observer.isRunning());
    EXPECT_FALSE(x.viewable(id));
}

TEST_F(StageX11, BehindWindowsKeepsTheLedgeBelowOtherWindows)
{
    settings.setValue(StageController::behindWindowsKey, true);
    controller.start();
    settlePanel();
    const auto id = xcb_window_t(controller.ledgePanel()->windowNumber());
    EXPECT_TRUE(x.contains(id, "_NET_WM_STATE", "_NET_WM_STATE_BELOW"));
    EXPECT_FALSE(x.contains(id, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(x.contains(id, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"));
    EXPECT_EQ(controller.ledgePanel()->level(), StagePanel::normalLevel);
}

// The ledge lies on the dock, above every window: stacked over them when it shows, and put back at
// once (from the X server's events, not the health check) whenever another program raises the dock or
// maps a window over it. Unmanaged pop-ups (menus, tooltips) stay above it.
TEST_F(StageX11, TheLedgeKeepsItsPlaceOverTheDockAndTheWindows)
{
    const xcb_window_t dock = x.makeDock(560, 1016, 800, 64);
    source.setDock(quint32(dock));
    controller.start();
    settlePanel();
    const auto ledge = xcb_window_t(controller.ledgePanel()->windowNumber());
    ASSERT_GE(x.stackIndex(dock), 0);
    EXPECT_GT(x.stackIndex(ledge), x.stackIndex(dock));
    controller.healthCheck();
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());

    const auto above = [&](xcb_window_t other) {
        for (int i = 0; i < 200 && x.stackIndex(ledge) < x.stackIndex(other); ++i)
            settlePanel(1);
        return x.stackIndex(ledge) > x.stackIndex(other);
    };
    x.raise(dock);
    EXPECT_TRUE(above(dock));
    const xcb_window_t window = x.makeWindow(100, 100, 800, 1000);
    EXPECT_TRUE(above(window));
    x.raise(window);
    EXPECT_TRUE(above(window));
    const xcb_window_t popup = x.makePopup(600, 900, 200, 150);
    settlePanel();
    EXPECT_GT(x.stackIndex(popup), x.stackIndex(ledge));
    clock.advance(2);
    observer.sample();
    controller.healthCheck();
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());
    // Moving a window is no restack: nothing is sent.
    const int restacks = windows.restacks();
    const uint32_t moved[] = {150, 120};
    xcb_configure_window(x.connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, moved);
    x.sync();
    settlePanel();
    EXPECT_EQ(windows.restacks(), restacks);
}

// The health check on a quiet desktop asks the server nothing about the stacking: the verdict is
// kept until the stack changes. A window mapped over the ledge is seen as soon as its event is on the
// socket, before the loop has read it (and put the ledge back above it).
TEST_F(StageX11, TheStackingVerdictIsKeptUntilTheStackChanges)
{
    const xcb_window_t dock = x.makeDock(560, 1016, 800, 64);
    source.setDock(quint32(dock));
    controller.start();
    settlePanel();
    const auto ledge = xcb_window_t(controller.ledgePanel()->windowNumber());
    ASSERT_EQ(windows.stackedInPlace(ledge), true);
    const int reads = windows.stackingReads();
    for (int i = 0; i < 3; ++i) {
        clock.advance(2);
        observer.sample();
        controller.healthCheck();
    }
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());
    EXPECT_EQ(windows.stackingReads(), reads);

    const xcb_window_t window = x.makeWindow(100, 100, 800, 1000);
    ASSERT_LT(x.stackIndex(ledge), x.stackIndex(window));
    // No event loop turn here: only the socket tells the verdict is stale.
    QDeadlineTimer deadline(2000);
    std::optional<bool> inPlace = windows.stackedInPlace(ledge);
    while (inPlace == true && !deadline.hasExpired())
        inPlace = windows.stackedInPlace(ledge);
    EXPECT_EQ(inPlace, false);
    EXPECT_GT(windows.stackingReads(), reads);

    for (int i = 0; i < 200 && x.stackIndex(ledge) < x.stackIndex(window); ++i)
        settlePanel(1);
    EXPECT_GT(x.stackIndex(ledge), x.stackIndex(window));
    EXPECT_EQ(windows.stackedInPlace(ledge), true);
}

// Behind windows the ledge stays under every window (and the dock), put back there when raised.
TEST_F(StageX11, BehindWindowsTheLedgeStaysUnderTheWindows)
{
    const xcb_window_t dock = x.makeDock(560, 1016, 800, 64);
    source.setDock(quint32(dock));
    settings.setValue(StageController::behindWindowsKey, true);
    controller.start();
    settlePanel();
    const auto ledge = xcb_window_t(controller.ledgePanel()->windowNumber());
    const xcb_window_t window = x.makeWindow(100, 100, 800, 1000);
    settlePanel();
    EXPECT_LT(x.stackIndex(ledge), x.stackIndex(window));
    EXPECT_LT(x.stackIndex(ledge), x.stackIndex(dock));
    x.raise(ledge);
    for (int i = 0; i < 200 && x.stackIndex(ledge) > x.stackIndex(window); ++i)
        settlePanel(1);
    EXPECT_LT(x.stackIndex(ledge), x.stackIndex(window));
    clock.advance(2);
    observer.sample();
    controller.healthCheck();
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());
}

// Switching to "behind windows" and back changes the state the X server holds for the shown ledge,
// even with no window manager to ask.
TEST_F(StageX11, ALevelChangeReachesTheServer)
{
    controller.start();
    settlePanel();
    settings.setValue(StageController::behindWindowsKey, true);
    settlePanel();
    auto id = xcb_window_t(controller.ledgePanel()->windowNumber());
    EXPECT_TRUE(x.viewable(id));
    EXPECT_TRUE(x.contains(id, "_NET_WM_STATE", "_NET_WM_STATE_BELOW"));
    EXPECT_FALSE(x.contains(id, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ(windows.level(id), StagePanel::normalLevel);
    settings.setValue(StageController::behindWindowsKey, false);
    settlePanel();
    id = xcb_window_t(controller.ledgePanel()->windowNumber());
    EXPECT_TRUE(x.viewable(id));
    EXPECT_TRUE(x.contains(id, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ(windows.level(id), StagePanel::belowDockLevel);
    clock.advance(2);
    observer.sample();
    controller.healthCheck();
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());
}

// On a quiet desktop the health check's questions about the panel are answered from its events. A
// change the stage has just asked Qt for is answered as made at once (no event of it read yet), and a
// change by another program is seen, before the loop reads its event, and recorded as a mismatch.
TEST_F(StageX11, APanelsStateComesFromItsEventsAndOwnChangesReadAsMade)
{
    controller.start();
    settlePanel();
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    // Its number changes when Qt makes the window again (a change of level does).
    const auto id = [&] { return xcb_window_t(controller.ledgePanel()->windowNumber()); };
    const auto check = [&] {
        clock.advance(2);
        observer.sample();
        controller.healthCheck();
    };
    check();
    settlePanel();
    const int reads = windows.windowReads();
    for (int i = 0; i < 3; ++i)
        check();
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());
    EXPECT_EQ(windows.windowReads(), reads);

    // The stage's own changes, asked about with no turn of the loop in between (Qt has not even sent
    // them yet).
    struct OwnChange {
        const char* what;
        std::function<void()> change;
        std::function<bool()> seen;
    };
    const auto alphaNear = [&](double a) { return std::abs(windows.serverAlpha(id()).value_or(1.0) - a) < 1e-3; };
    const std::vector<OwnChange> own = {
        {"translucent", [&] { ledge->setOpacity(0.5); }, [&] { return alphaNear(0.5); }},
        {"opaque", [&] { ledge->setOpacity(1); }, [&] { return alphaNear(1); }},
        {"hidden", [&] { ledge->hide(); }, [&] { return windows.viewable(id()) == false; }},
        {"shown", [&] { ledge->show(); }, [&] { return windows.viewable(id()) == true; }},
        {"below windows", [&] { ledge->setLevel(StagePanel::normalLevel); },
         [&] { return windows.level(id()) == StagePanel::normalLevel && windows.viewable(id()) == true; }},
        {"above windows", [&] { ledge->setLevel(StagePanel::belowDockLevel); },
         [&] { return windows.level(id()) == StagePanel::belowDockLevel && windows.viewable(id()) == true; }},
    };
    for (const OwnChange& c : own) {
        settlePanel(); // no event waits unread
        c.change();
        EXPECT_TRUE(c.seen()) << c.what;
    }
    settlePanel();
    check();
    EXPECT_TRUE(events(QStringLiteral("stage_visibility_mismatch")).empty());

    // Another program's changes.
    struct ForeignChange {
        const char* what;
        const char* property;
        xcb_atom_t type;
        std::vector<quint32> values;
        std::function<bool()> seen;
    };
    const std::vector<ForeignChange> foreign = {
        {"opacity", "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {0x40000000u}, [&] { return alphaNear(0.25); }},
        {"workspace", "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, {3}, [&] { return !windows.onActiveWorkspace(id()); }},
        {"state", "_NET_WM_STATE", XCB_ATOM_ATOM, {x.atom("_NET_WM_STATE_BELOW")},
         [&] { return windows.level(id()) == StagePanel::normalLevel; }},
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data->root;
    x.setValues(root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {0});
    size_t mismatches = 0;
    for (const ForeignChange& c : foreign) {
        const std::vector<quint32> before = x.values(id(), c.property);
        x.setValues(id(), c.property, c.type, c.values);
        QDeadlineTimer deadline(2000);
        bool seen = c.seen();
        while (!seen && !deadline.hasExpired())
            seen = c.seen();
        EXPECT_TRUE(seen) << c.what;
        clock.advance(6); // past the recoveries' pause
        observer.sample();
        controller.healthCheck();
        EXPECT_EQ(events(QStringLiteral("stage_visibility_mismatch")).size(), ++mismatches) << c.what;
        x.setValues(id(), c.property, c.type, before);
        settlePanel();
        check();
        EXPECT_EQ(controller.recoveryAttempts(), 0) << c.what;
    }
    x.setValues(root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {});
}

// A frame the panel is asked for is drawn before the program goes to sleep, in the same wake-up,
// where another window's frame waits on Qt's timer; a frame asked for while the panel draws keeps
// Qt's pace (it is not drawn again at once).
TEST_F(StageX11, AFrameAskedForIsDrawnBeforeTheProgramSleeps)
{
    StagePanel panel(windows, StagePanel::belowDockLevel, QStringLiteral("Frames"));
    panel.setFrame(QRectF(100, 0, 400, 120));
    panel.orderFront();
    QQuickWindow other;
    other.setGeometry(100, 300, 400, 120);
    other.show();
    int panelFrames = 0, otherFrames = 0;
    QObject::connect(&panel, &QQuickWindow::afterAnimating, &panel, [&] { ++panelFrames; });
    QObject::connect(&other, &QQuickWindow::afterAnimating, &other, [&] { ++otherFrames; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isExposed() && other.isExposed() && panelFrames > 0 && otherFrames > 0; }, 60000));
    QTest::qWait(50);

    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    struct Look {
        int panelFrames = 0;
        int otherFrames = 0;
        bool panelWaiting = false;
    };
    // Runs `ask` in a running event loop and looks at both windows each time the loop goes to sleep
    // after it, for a third of a second.
    const auto atSleeps = [&](const std::function<void()>& ask) {
        std::vector<Look> seen;
        bool asked = false;
        QEventLoop loop;
        const auto look = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (asked)
                seen.push_back(Look{panelFrames, otherFrames, panel.frameWaiting()});
        });
        QTimer::singleShot(0, &loop, [&] {
            ask();
            asked = true;
        });
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(look);
        return seen;
    };

    int panelBefore = panelFrames, otherBefore = otherFrames;
    const std::vector<Look> plain = atSleeps([&] {
        panel.update();
        other.update();
    });
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.front().panelFrames, panelBefore + 1) << "the panel's frame waited for Qt's timer";
    EXPECT_FALSE(plain.front().panelWaiting);
    EXPECT_EQ(plain.front().otherFrames, otherBefore) << "another window's frame no longer waits for Qt's timer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return otherFrames > otherBefore; }, 60000));

    // Asked for again while drawing, twice: the frames after the first wait on Qt's timer, also
    // when the loop goes to sleep right after Qt's timer drew one.
    int again = 2;
    const auto whileDrawing = QObject::connect(&panel, &QQuickWindow::afterAnimating, &panel, [&] {
        if (again > 0) {
            --again;
            panel.update();
        }
    });
    panelBefore = panelFrames;
    const std::vector<Look> drawing = atSleeps([&] { panel.update(); });
    QObject::disconnect(whileDrawing);
    ASSERT_FALSE(drawing.empty());
    EXPECT_EQ(drawing.front().panelFrames, panelBefore + 1);
    EXPECT_TRUE(drawing.front().panelWaiting);
    EXPECT_TRUE(std::any_of(drawing.begin(), drawing.end(),
                            [&](const Look& l) { return l.panelFrames == panelBefore + 2 && l.panelWaiting; }))
        << "a frame asked for while Qt's timer drew one was drawn at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelFrames == panelBefore + 3 && !panel.frameWaiting(); }, 60000));
}

} // namespace
