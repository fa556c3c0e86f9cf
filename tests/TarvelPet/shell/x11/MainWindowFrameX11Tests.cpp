// Runs under its own Xvfb: the main window's size stays the person's when the desktop's work
// area changes while it is open (a panel added, a dock that grows), whether the window came back
// at a kept frame or opened at its first size and was then sized by the person.
#include "../MainWindowRig.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Sets the root window's _NET_WORKAREA as a window manager does when a panel comes or goes; an
// empty rectangle takes the property away.
void setWorkArea(const QRect& area)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char name[] = "_NET_WORKAREA";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    xcb_void_cookie_t done;
    if (area.isEmpty()) {
        done = xcb_delete_property_checked(connection, root, atom->atom);
    } else {
        const quint32 values[] = {quint32(area.x()), quint32(area.y()), quint32(area.width()), quint32(area.height())};
        done = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32,
                                           4, values);
    }
    free(atom);
    // Done by the server before the connection goes.
    free(xcb_request_check(connection, done));
    xcb_disconnect(connection);
}

} // namespace

TEST(MainWindowFrame, AWorkAreaChangedLaterLeavesThePersonsSizeAlone)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect whole = screen->geometry();
    ASSERT_EQ(screen->availableGeometry(), whole) << "no work area is set on this display yet";
    // A tall panel on the right and one along the foot: the first size for this area is smaller
    // than the one for the whole screen, so a window still bound to it would shrink.
    const QRect narrower(whole.topLeft(), QSize(1100, 760));
    ASSERT_NE(MainWindowModel::firstSize(narrower.size()), MainWindowModel::firstSize(whole.size()));
    // The person's size: inside both areas, above the window's least size, unlike either first size.
    const QSize theirs(900, 640);

    const struct {
        const char* name;
        QRect kept;
    } cases[] = {
        {.name = "back at a frame kept from the last run", .kept = QRect(whole.topLeft() + QPoint(40, 30), theirs)},
        {.name = "opened the very first time, then made smaller", .kept = QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainScene scene(c.kept);
        QQuickWindow* window = scene.open();
        ASSERT_TRUE(window);
        if (!c.kept.isValid()) {
            ASSERT_EQ(window->size(), MainWindowModel::firstSize(whole.size()));
            window->resize(theirs);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == theirs; }, 60000));

        setWorkArea(narrower);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->availableGeometry() == narrower; }, 60000));
        // What the change set off has run: a binding that sizes the window does so as it hears of it.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), theirs) << "the work area narrowed";

        setWorkArea(QRect());
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->availableGeometry() == whole; }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), theirs) << "the work area whole again";

        ASSERT_TRUE(scene.close());
    }
}
