// The dock read from a real X display (each case runs under its own Xvfb, 1920 × 1080, no window
// manager). The test makes dock windows on a connection of its own.
#include "platform/Clock.h"
#include "platform/x11/X11DockSource.h"
#include "stage/DockObserver.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// A connection of the test's own, standing for another program on the desktop.
class Desktop {
public:
    Desktop()
    {
        connection = xcb_connect(nullptr, nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~Desktop() { xcb_disconnect(connection); }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }
    // A dock-type top-level window.
    xcb_window_t makeDock(int x, int y, int width, int height, bool map = true)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, int16_t(x), int16_t(y), uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        if (map)
            xcb_map_window(connection, window);
        sync();
        return window;
    }
    // A plain top-level window (a window manager's frame, a top bar's frame …).
    xcb_window_t makeWindow(xcb_window_t parent, int x, int y, int width, int height, bool overrideRedirect = false)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, parent, int16_t(x), int16_t(y), uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        sync();
        return window;
    }
    void setType(xcb_window_t window, const char* type)
    {
        const xcb_atom_t value = atom(type);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &value);
        sync();
    }
    // What a reparenting window manager does with a dock: a frame on the root at (x, y), the client
    // inside it at (0, 0), both mapped, and the client listed in _NET_CLIENT_LIST.
    std::pair<xcb_window_t, xcb_window_t> manageDock(int x, int y, int width, int height)
    {
        const xcb_window_t frame = makeWindow(root, x, y, width, height);
        const xcb_window_t client = makeWindow(frame, 0, 0, width, height);
        setType(client, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_map_window(connection, client);
        xcb_map_window(connection, frame);
        clients.push_back(client);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            uint32_t(clients.size()), clients.data());
        sync();
        return {frame, client};
    }
    void setCardinals(xcb_window_t window, const char* property, std::vector<uint32_t> values)
    {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32,
                            uint32_t(values.size()), values.data());
        sync();
    }
    void removeProperty(xcb_window_t window, const char* property)
    {
        xcb_delete_property(connection, window, atom(property));
        sync();
    }
    void setInputShape(xcb_window_t window, xcb_rectangle_t rect)
    {
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 1, &rect);
        sync();
    }
    void move(xcb_window_t window, int x, int y)
    {
        const uint32_t values[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }
    void resize(xcb_window_t window, int width, int height)
    {
        const uint32_t values[] = {uint32_t(width), uint32_t(height)};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        sync();
    }
    void map(xcb_window_t window)
    {
        xcb_map_window(connection, window);
        sync();
    }
    void unmap(xcb_window_t window)
    {
        xcb_unmap_window(connection, window);
        sync();
    }
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(connection, window);
        sync();
    }
    // Waits until the server has done everything asked so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t* connection;
    xcb_window_t root;
    std::vector<xcb_window_t> clients;
};

struct Observed {
    X11DockSource source;
    ManualClock clock;
    std::vector<std::pair<QString, StageFields>> records;
    DockObserver observer{source, clock, [this](const QString& event, const StageFields& fields) {
                              records.emplace_back(event, fields);
                          }};
    // The events of the test's changes have arrived (as they would before the next sample in the
    // app), then one sample.
    void step(double seconds = DockObserver::fastInterval)
    {
        clock.advance(seconds);
        source.catchUp();
        observer.sample();
    }
    std::vector<StageFields> recorded(const QString& event) const
    {
        std::vector<StageFields> found;
        for (const auto& [name, fields] : records)
            if (name == event)
                found.push_back(fields);
        return found;
    }
};

QRectF frameOf(X11DockSource& source)
{
    const auto frame = source.readFrame();
    if (const auto* failure = std::get_if<DockFailure>(&frame)) {
        ADD_FAILURE() << failure->word.toStdString();
        return {};
    }
    return std::get<QRectF>(frame);
}

TEST(X11DockSource, ReadsTheFrameFromStrutShapeOrGeometry)
{
    struct Case {
        const char* name;
        QRect window;
        std::vector<uint32_t> strutPartial, strut;
        std::optional<xcb_rectangle_t> inputShape;
    };
    const Case cases[] = {
        {"geometry", QRect(460, 1016, 1000, 64), {}, {}, {}},
        {"strut partial", QRect(400, 980, 1120, 100), {0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 460, 1459}, {}, {}},
        {"strut", QRect(460, 980, 1000, 100), {}, {0, 0, 0, 64}, {}},
        {"input shape", QRect(400, 960, 1120, 120), {}, {}, xcb_rectangle_t{60, 56, 1000, 64}},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        const xcb_window_t dock = desktop.makeDock(c.window.x(), c.window.y(), c.window.width(), c.window.height());
        if (!c.strutPartial.empty())
            desktop.setCardinals(dock, "_NET_WM_STRUT_PARTIAL", c.strutPartial);
        if (!c.strut.empty())
            desktop.setCardinals(dock, "_NET_WM_STRUT", c.strut);
        if (c.inputShape)
            desktop.setInputShape(dock, *c.inputShape);

        Observed o;
        o.observer.start();
        EXPECT_EQ(o.observer.dockPID(), dock) << c.name;
        EXPECT_EQ(o.observer.rawFrame(), QRectF(460, 1016, 1000, 64)) << c.name;
        ASSERT_TRUE(o.observer.snapshot()) << c.name;
        EXPECT_EQ(o.observer.snapshot()->resting, QRectF(460, 0, 1000, 64)) << c.name;
        EXPECT_EQ(o.observer.snapshot()->hidden, 0.0) << c.name;
        EXPECT_EQ(o.observer.snapshot()->screen.frame, QRectF(0, 0, 1920, 1080)) << c.name;
        EXPECT_EQ(o.source.hides(), c.strutPartial.empty() && c.strut.empty()) << c.name;
        desktop.destroy(dock);
    }
}

TEST(X11DockSource, ADockSlidingDownHidesAndUnmappedReadsHidden)
{
    Desktop desktop;
    const xcb_window_t dock = desktop.makeDock(460, 1016, 1000, 64);
    Observed o;
    o.observer.start();
    double lastHidden = 0;
    for (int y = 1016; y <= 1080; y += 16) {
        desktop.move(dock, 460, y);
        o.step();
        ASSERT_TRUE(o.observer.snapshot());
        EXPECT_EQ(o.observer.snapshot()->resting, QRectF(460, 0, 1000, 64)) << y;
        EXPECT_GE(o.observer.snapshot()->hidden, lastHidden) << y;
        lastHidden = o.observer.snapshot()->hidden;
    }
    EXPECT_EQ(lastHidden, 1.0);

    desktop.move(dock, 460, 1016);
    for (int i = 0; i < 30; ++i)
        o.step();
    EXPECT_EQ(o.observer.snapshot()->hidden, 0.0);
    desktop.unmap(dock);
    o.step(DockObserver::slowInterval);
    o.step(DockObserver::slowInterval);
    ASSERT_TRUE(o.observer.snapshot());
    EXPECT_EQ(o.observer.dockPID(), dock); // still the dock, only hidden
    EXPECT_EQ(o.observer.snapshot()->hidden, 1.0);
    EXPECT_EQ(o.observer.snapshot()->resting, QRectF(460, 0, 1000, 64));
    EXPECT_TRUE(o.source.hides());
}

TEST(X11DockSource, ADestroyedDockGivesWayToTheWorkAreaAndANewDockIsTaken)
{
    Desktop desktop;
    const xcb_window_t first = desktop.makeDock(460, 1016, 1000, 64);
    Observed o;
    std::vector<std::optional<DockSnapshot>> published;
    o.observer.onChange = [&](const std::optional<DockSnapshot>& s) { published.push_back(s); };
    o.observer.start();
    ASSERT_EQ(published.size(), 1u);

    desktop.destroy(first);
    desktop.setCardinals(desktop.root, "_NET_WORKAREA", {0, 0, 1920, 1040});
    o.step(DockObserver::slowInterval);
    EXPECT_EQ(o.observer.dockPID(), 0u);
    // The 40 pixels kept below the work area hold a bar of some kind: the ledge stands on it.
    EXPECT_EQ(o.observer.rawFrame(), QRectF(0, 1040, 1920, 40));
    ASSERT_TRUE(o.observer.snapshot());
    EXPECT_EQ(o.observer.snapshot()->hidden, 0.0);
    EXPECT_EQ(o.observer.snapshot()->resting, QRectF(0, 0, 1920, 40));

    const xcb_window_t second = desktop.makeDock(460, 1016, 1000, 64);
    o.step(DockObserver::slowInterval);
    EXPECT_EQ(o.observer.dockPID(), second);
    const auto changes = o.recorded("dock_process_changed");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[1].value("previousPID"), QString::number(first));
    EXPECT_EQ(changes[1].value("pid"), "0");
    EXPECT_EQ(changes[2].value("previousPID"), "0");
    EXPECT_EQ(changes[2].value("pid"), QString::number(second));
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[2], published[0]); // the same place, published again after the change
}

TEST(X11DockSource, OurOwnWindowsAreNeverTheDock)
{
    Desktop desktop;
    const xcb_window_t dock = desktop.makeDock(460, 1016, 1000, 64);
    // A wider, lower dock-type window of this process (as the ledge panel is) …
    QWindow panel;
    panel.setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel.setProperty("_q_xcb_wm_window_type", QVariant(0x000004));
    panel.setGeometry(0, 1000, 1920, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    {
        // It really is a dock-type window, lower and wider than the dock.
        auto* reply = xcb_get_property_reply(desktop.connection,
            xcb_get_property(desktop.connection, 0, xcb_window_t(panel.winId()), desktop.atom("_NET_WM_WINDOW_TYPE"),
                             XCB_ATOM_ATOM, 0, 32), nullptr);
        ASSERT_TRUE(reply);
        const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        EXPECT_NE(std::find(types, types + count, desktop.atom("_NET_WM_WINDOW_TYPE_DOCK")), types + count);
        std::free(reply);
    }
    // … and one registered as ours.
    const xcb_window_t registered = desktop.makeDock(0, 1040, 1920, 40);

    X11DockSource source;
    source.excludeWindow(registered);
    const auto found = source.findDock();
    ASSERT_TRUE(std::holds_alternative<quint32>(found));
    EXPECT_EQ(std::get<quint32>(found), dock);
    source.includeWindow(registered);
    EXPECT_EQ(std::get<quint32>(source.findDock()), registered);
    EXPECT_NE(std::get<quint32>(source.findDock()), quint32(panel.winId()));
}

TEST(X11DockSource, AVerticalDockIsUnsupported)
{
    Desktop desktop;
    desktop.makeDock(0, 240, 64, 600);
    Observed o;
    o.observer.start();
    o.step(DockObserver::slowInterval);
    EXPECT_FALSE(o.observer.snapshot());
    ASSERT_EQ(o.recorded("dock_read_failed").size(), 1u);
    EXPECT_EQ(o.recorded("dock_read_failed")[0].value("failure"), "unsupported_geometry");
}

// Without a dock window the work area stands in: a bar kept below it (a window manager's own task
// bar) is what the ledge stands on; with nothing below it, or far too much, a band at its bottom.
TEST(X11DockSource, WithoutADockTheWorkAreaStandsIn)
{
    struct Case {
        std::vector<uint32_t> workArea;
        QRectF frame;
    } cases[] = {
        {{0, 0, 1920, 1054}, QRectF(0, 1054, 1920, 26)},
        {{0, 28, 1920, 1052}, QRectF(0, 1080 - X11DockSource::standInHeight, 1920, X11DockSource::standInHeight)},
        {{0, 0, 1920, 700}, QRectF(0, 700 - X11DockSource::standInHeight, 1920, X11DockSource::standInHeight)},
        {{0, 0, 1920, 1076}, QRectF(0, 1076 - X11DockSource::standInHeight, 1920, X11DockSource::standInHeight)},
    };
    Desktop desktop;
    for (const Case& c : cases) {
        desktop.setCardinals(desktop.root, "_NET_WORKAREA", c.workArea);
        X11DockSource source;
        EXPECT_EQ(std::get<quint32>(source.findDock()), 0u);
        EXPECT_EQ(frameOf(source), c.frame) << c.workArea[3];
    }
}

TEST(X11DockSource, WithoutADockTheScreenBottomStandsIn)
{
    Desktop desktop;
    desktop.removeProperty(desktop.root, "_NET_WORKAREA"); // no window manager
    X11DockSource source;
    EXPECT_EQ(std::get<quint32>(source.findDock()), 0u);
    EXPECT_EQ(frameOf(source), QRectF(0, 1080 - X11DockSource::standInHeight, 1920, X11DockSource::standInHeight));
}

TEST(X11DockSource, XEventsWakeTheObserver)
{
    Desktop desktop;
    const xcb_window_t dock = desktop.makeDock(460, 1016, 1000, 64);
    X11DockSource source;
    QSignalSpy changed(&source, &X11DockSource::dockChanged);
    QSignalSpy space(&source, &X11DockSource::spaceChanged);
    QSignalSpy pointer(&source, &X11DockSource::pointerMoved);
    source.setWatching(true);
    source.watchDock(std::get<quint32>(source.findDock()));
    QCoreApplication::processEvents();
    changed.clear();

    desktop.move(dock, 460, 1030);
    EXPECT_TRUE(changed.wait(60000));
    changed.clear();
    const xcb_window_t another = desktop.makeDock(0, 1050, 1920, 30); // a new window
    EXPECT_TRUE(changed.wait(60000));
    changed.clear();
    desktop.destroy(dock); // the dock goes
    EXPECT_TRUE(changed.wait(60000));
    source.watchDock(std::get<quint32>(source.findDock()));
    EXPECT_EQ(std::get<quint32>(source.findDock()), another);
    desktop.setCardinals(desktop.root, "_NET_CURRENT_DESKTOP", {1});
    EXPECT_TRUE(space.wait(60000));
    xcb_test_fake_input(desktop.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, desktop.root, 300, 300, 0);
    desktop.sync();
    EXPECT_TRUE(pointer.wait(60000));

    // Watching off: nothing more.
    source.setWatching(false);
    QCoreApplication::processEvents();
    changed.clear();
    desktop.move(another, 0, 1040);
    desktop.makeDock(0, 100, 400, 30);
    EXPECT_FALSE(changed.wait(300));
}

// Under a reparenting window manager the dock's client lives inside a frame: its type and strut are
// read on the client, its place where the frame puts it; the window manager's own 1 × 1 dock-type
// helper and a top bar are not the dock; the frame's moves wake the observer.
TEST(X11DockSource, FindsADockInsideAWindowManagersFrame)
{
    Desktop desktop;
    const xcb_window_t helper = desktop.makeWindow(desktop.root, 0, 0, 1, 1, true);
    desktop.setType(helper, "_NET_WM_WINDOW_TYPE_DOCK");
    const auto [topFrame, topBar] = desktop.manageDock(0, 0, 1920, 28);
    const auto [frame, client] = desktop.manageDock(384, 1036, 1152, 44);
    desktop.setCardinals(client, "_NET_WM_STRUT_PARTIAL", {0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 384, 1535});

    X11DockSource source;
    QSignalSpy changed(&source, &X11DockSource::dockChanged);
    source.setWatching(true);
    const auto found = source.findDock();
    ASSERT_TRUE(std::holds_alternative<quint32>(found));
    EXPECT_EQ(std::get<quint32>(found), client);
    source.watchDock(client);
    EXPECT_EQ(frameOf(source), QRectF(384, 1036, 1152, 44));
    EXPECT_FALSE(source.hides());
    QCoreApplication::processEvents();
    changed.clear();

    // The window manager moves the frame (the client does not move inside it).
    desktop.move(frame, 300, 1036);
    desktop.setCardinals(client, "_NET_WM_STRUT_PARTIAL", {0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 300, 1451});
    EXPECT_TRUE(changed.wait(60000));
    EXPECT_EQ(std::get<quint32>(source.findDock()), client);
    EXPECT_EQ(frameOf(source), QRectF(300, 1036, 1152, 44));
    (void)topFrame;
    (void)topBar;
}

// Candidates that are no docks leave the work area's bottom standing in.
TEST(X11DockSource, HelpersTopBarsAndWindowsOffScreenAreNoDocks)
{
    Desktop desktop;
    desktop.setCardinals(desktop.root, "_NET_WORKAREA", {0, 28, 1920, 1052});
    const xcb_window_t helper = desktop.makeWindow(desktop.root, 0, 0, 1, 1, true);
    desktop.setType(helper, "_NET_WM_WINDOW_TYPE_DOCK");
    desktop.manageDock(0, 0, 1920, 28);        // a top bar
    desktop.manageDock(-2000, 1036, 1152, 44); // off every screen
    const xcb_window_t unmapped = desktop.makeDock(384, 1036, 1152, 44, false);
    (void)unmapped;
    Observed o;
    o.observer.start();
    EXPECT_EQ(o.observer.dockPID(), 0u);
    EXPECT_FALSE(o.observer.readFailure());
    ASSERT_TRUE(o.observer.snapshot());
    EXPECT_EQ(o.observer.rawFrame(), QRectF(0, 1080 - X11DockSource::standInHeight, 1920, X11DockSource::standInHeight));
    EXPECT_EQ(o.observer.snapshot()->hidden, 0.0);
}

// A panel that sets no window type but reserves room at the bottom is the dock too.
TEST(X11DockSource, APanelWithOnlyABottomStrutIsADock)
{
    Desktop desktop;
    const xcb_window_t panel = desktop.makeWindow(desktop.root, 0, 1040, 1920, 40);
    desktop.setCardinals(panel, "_NET_WM_STRUT", {0, 0, 0, 40});
    xcb_map_window(desktop.connection, panel);
    desktop.sync();
    X11DockSource source;
    EXPECT_EQ(std::get<quint32>(source.findDock()), panel);
    EXPECT_EQ(frameOf(source), QRectF(0, 1040, 1920, 40));
}

// On a quiet desktop the dock is neither searched for nor read again, however often it is sampled;
// every change to it is still followed at the next sample, and once quiet again it costs nothing more.
TEST(X11DockSource, AQuietDeskCostsNoReadsAndEveryChangeIsStillFollowed)
{
    Desktop desktop;
    xcb_window_t dock = desktop.makeDock(460, 1016, 1000, 64);
    xcb_window_t replacement = 0;
    Observed o;
    o.observer.start();
    const auto staysQuiet = [&o](const char* after) {
        for (int i = 0; i < 30; ++i)
            o.step();
        const int searches = o.source.searches(), reads = o.source.frameReads();
        for (int i = 0; i < 6; ++i)
            o.step(DockObserver::slowInterval);
        EXPECT_EQ(o.source.searches(), searches) << after;
        EXPECT_EQ(o.source.frameReads(), reads) << after;
    };
    staysQuiet("start");
    EXPECT_EQ(o.source.searches(), 1);

    struct Change {
        const char* name;
        std::function<void()> make;
        std::function<quint32()> dock; // the dock expected after it
        QRectF raw;
    };
    const auto same = [&dock] { return quint32(dock); };
    const Change changes[] = {
        {"moved", [&] { desktop.move(dock, 300, 1016); }, same, QRectF(300, 1016, 1000, 64)},
        {"resized", [&] { desktop.resize(dock, 1200, 64); }, same, QRectF(300, 1016, 1200, 64)},
        {"strut", [&] { desktop.setCardinals(dock, "_NET_WM_STRUT", {0, 0, 0, 40}); }, same, QRectF(300, 1040, 1200, 40)},
        {"hidden", [&] { desktop.unmap(dock); }, same, QRectF(300, 1080, 1200, 40)},
        {"shown", [&] { desktop.map(dock); }, same, QRectF(300, 1040, 1200, 40)},
        {"replaced",
         [&] {
             desktop.destroy(dock);
             replacement = desktop.makeDock(0, 1030, 1920, 50);
         },
         [&replacement] { return quint32(replacement); }, QRectF(0, 1030, 1920, 50)},
        {"gone", [&] { desktop.destroy(replacement); }, [] { return 0u; },
         QRectF(0, 1080 - X11DockSource::standInHeight, 1920, X11DockSource::standInHeight)},
        // An unmanaged dock (override-redirect: its coming wakes nobody) is still found.
        {"unmanaged",
         [&] {
             replacement = desktop.makeWindow(desktop.root, 200, 1020, 1500, 60, true);
             desktop.setType(replacement, "_NET_WM_WINDOW_TYPE_DOCK");
             desktop.map(replacement);
         },
         [&replacement] { return quint32(replacement); }, QRectF(200, 1020, 1500, 60)},
    };
    for (const Change& change : changes) {
        change.make();
        o.step(DockObserver::slowInterval);
        EXPECT_EQ(o.observer.dockPID(), change.dock()) << change.name;
        EXPECT_EQ(o.observer.rawFrame(), change.raw) << change.name;
        staysQuiet(change.name);
    }
}

// A window between the dock and its top-level frame (a window manager's inner frame) moves the dock
// with it: its moves are followed too.
TEST(X11DockSource, AMoveOfAWindowBetweenTheDockAndTheRootIsFollowed)
{
    Desktop desktop;
    const xcb_window_t frame = desktop.makeWindow(desktop.root, 300, 1000, 1300, 80);
    const xcb_window_t inner = desktop.makeWindow(frame, 0, 0, 1300, 80);
    const xcb_window_t client = desktop.makeWindow(inner, 0, 10, 1200, 64);
    desktop.setType(client, "_NET_WM_WINDOW_TYPE_DOCK");
    for (xcb_window_t window : {client, inner, frame})
        desktop.map(window);
    Observed o;
    o.observer.start();
    EXPECT_EQ(o.observer.dockPID(), client);
    EXPECT_EQ(o.observer.rawFrame(), QRectF(300, 1010, 1200, 64));
    const int reads = o.source.frameReads();
    o.step(DockObserver::slowInterval);
    EXPECT_EQ(o.source.frameReads(), reads);

    desktop.move(inner, 50, 6);
    o.step(DockObserver::slowInterval);
    EXPECT_EQ(o.observer.rawFrame(), QRectF(350, 1016, 1200, 64));
    desktop.move(frame, 100, 1000);
    o.step();
    EXPECT_EQ(o.observer.rawFrame(), QRectF(150, 1016, 1200, 64));
}

} // namespace
