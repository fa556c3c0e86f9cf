// Runs under its own Xvfb: the app's windows carry its icon where window managers and task bars
// read it (_NET_WM_ICON), in the brand's colours.
#include "services/AppIdentity.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <vector>

namespace {

// The window's _NET_WM_ICON as the X server holds it: width, height, then ARGB pixels, per size.
std::vector<quint32> netWmIcon(xcb_window_t window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_WM_ICON";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
    std::vector<quint32> values;
    if (atom && atom->atom != XCB_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
    }
    free(atom);
    xcb_disconnect(connection);
    return values;
}

} // namespace

TEST(AppIdentity, EveryWindowCarriesTheAppIcon)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    AppIdentity::apply();
    QQuickWindow window; // any window of the app: it sets no icon of its own
    window.resize(200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<quint32> icon;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(icon = netWmIcon(xcb_window_t(window.winId()))).empty(); }, 60000))
        << "no _NET_WM_ICON";

    // Every size the icon holds is there, each a square of its pixels.
    QList<int> sizes;
    bool warm = false;
    bool white = false;
    for (std::size_t at = 0; at + 2 <= icon.size();) {
        const quint32 width = icon[at], height = icon[at + 1];
        ASSERT_EQ(width, height);
        ASSERT_LE(at + 2 + std::size_t(width) * height, icon.size());
        sizes << int(width);
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
            const QColor pixel = QColor::fromRgba(icon[at + 2 + i]);
            if (pixel.alpha() < 250)
                continue;
            warm = warm || (pixel.red() > 220 && pixel.green() > 90 && pixel.green() < 200 && pixel.blue() < 130);
            white = white || (pixel.red() > 245 && pixel.green() > 245 && pixel.blue() > 245);
        }
        at += 2 + std::size_t(width) * height;
    }
    EXPECT_TRUE(sizes.contains(16)) << "task bars draw it at 16 px";
    EXPECT_TRUE(sizes.contains(48));
    // The warm square and the white paw.
    EXPECT_TRUE(warm);
    EXPECT_TRUE(white);
}
