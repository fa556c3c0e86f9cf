#include "platform/x11/X11StageWindows.h"

#include <QByteArray>
#include <QVariant>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/shape.h>

namespace {

// QXcbWindow's window type for docks, read by the xcb platform when it makes the native window.
constexpr int qtDockWindowType = 0x4;
constexpr quint32 allDesktops = 0xFFFFFFFF;

} // namespace

X11StageWindows::X11StageWindows()
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_screenNumber = screen;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data ? it.data->root : 0;
}

X11StageWindows::~X11StageWindows()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t X11StageWindows::atom(const char* name)
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    auto cookie = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::optional<quint32> X11StageWindows::cardinal(xcb_window_t window, xcb_atom_t property)
{
    if (!m_connection || property == XCB_ATOM_NONE)
        return std::nullopt;
    auto cookie = xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    std::optional<quint32> result;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        result = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return result;
}

void X11StageWindows::prepare(QWindow& window)
{
    window.setProperty("_q_xcb_wm_window_type", qtDockWindowType);
}

void X11StageWindows::placeOnAllWorkspaces(QWindow& window)
{
    if (!m_connection)
        return;
    const auto id = xcb_window_t(window.winId());
    const quint32 desktop = allDesktops;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &desktop);
    // A stage window never takes room from other windows.
    xcb_delete_property(m_connection, id, atom("_NET_WM_STRUT"));
    xcb_delete_property(m_connection, id, atom("_NET_WM_STRUT_PARTIAL"));
    // Not listed by task bars and pagers.
    const xcb_atom_t states[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(m_connection);
}

void X11StageWindows::setPassThrough(QWindow& window, bool passThrough)
{
    if (!m_connection)
        return;
    const auto id = xcb_window_t(window.winId());
    if (passThrough)
        xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0,
                             nullptr);
    else
        xcb_shape_mask(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
    xcb_flush(m_connection);
}

std::optional<bool> X11StageWindows::viewable(quint32 window)
{
    if (!m_connection)
        return std::nullopt;
    auto cookie = xcb_get_window_attributes(m_connection, window);
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(m_connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const bool result = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return result;
}

std::optional<double> X11StageWindows::serverAlpha(quint32 window)
{
    const auto value = cardinal(window, atom("_NET_WM_WINDOW_OPACITY"));
    if (!value)
        return std::nullopt;
    return double(*value) / double(0xFFFFFFFFu);
}

bool X11StageWindows::onActiveWorkspace(quint32 window)
{
    const auto desktop = cardinal(window, atom("_NET_WM_DESKTOP"));
    if (!desktop || *desktop == allDesktops)
        return true;
    const auto current = cardinal(m_root, atom("_NET_CURRENT_DESKTOP"));
    return !current || *current == *desktop;
}

bool X11StageWindows::compositing()
{
    if (!m_connection)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    auto cookie = xcb_get_selection_owner(m_connection, atom(name.constData()));
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(m_connection, cookie, nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}
