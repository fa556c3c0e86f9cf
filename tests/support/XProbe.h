// A test's own connection to the X server, beside the app's: what the server holds of windows'
// shapes, and the compositing manager selection taken and given up as a compositor starting and
// stopping does. Tests of the stage's X windows build their own views on it.
#pragma once

#include <QRect>
#include <QRegion>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

class XProbe {
public:
    XProbe() : connection(xcb_connect(nullptr, nullptr)) {}
    ~XProbe() { xcb_disconnect(connection); }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return a;
    }
    // Returns once the server has carried out everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    // Whether the window has a bounding shape of its own.
    bool boundingShaped(xcb_window_t window)
    {
        auto* reply = xcb_shape_query_extents_reply(connection, xcb_shape_query_extents(connection, window), nullptr);
        const bool shaped = reply && reply->bounding_shaped;
        std::free(reply);
        return shaped;
    }
    // The rectangles of a shape as the server holds them; none when it cannot tell.
    std::vector<QRect> shapeRectangles(xcb_window_t window, xcb_shape_kind_t kind)
    {
        auto* reply =
            xcb_shape_get_rectangles_reply(connection, xcb_shape_get_rectangles(connection, window, kind), nullptr);
        std::vector<QRect> result;
        if (reply) {
            const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                result.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
        }
        std::free(reply);
        return result;
    }
    QRegion shapeRegion(xcb_window_t window, xcb_shape_kind_t kind)
    {
        QRegion result;
        for (const QRect& r : shapeRectangles(window, kind))
            result += r;
        return result;
    }

    // Takes the compositing manager selection of screen 0 with a window of its own, as a compositor
    // starting does; the server has taken it when this returns.
    xcb_window_t claimCompositing()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t owner = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection, owner, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        sync();
        return owner;
    }
    void releaseCompositing()
    {
        xcb_set_selection_owner(connection, XCB_NONE, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(connection, window);
        xcb_flush(connection);
    }

    xcb_connection_t* connection;
};
