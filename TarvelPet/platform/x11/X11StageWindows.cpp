#include "platform/x11/X11StageWindows.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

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
    m_watchNotifier.reset();
    if (m_watch)
        xcb_disconnect(m_watch);
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t X11StageWindows::atom(const char* name)
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    // Atoms live as long as the server: each is asked for once (the health check reads several
    // every two seconds).
    const QByteArray key(name);
    if (const auto found = m_atoms.constFind(key); found != m_atoms.cend())
        return *found;
    auto cookie = xcb_intern_atom(m_connection, 0, uint16_t(key.size()), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (result != XCB_ATOM_NONE)
        m_atoms.insert(key, result);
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

void X11StageWindows::watchCompositing(std::function<void(bool)> changed)
{
    m_compositingChanged = std::move(changed);
    if (m_watch || !m_connection || !m_compositingChanged)
        return;
    xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
    if (!watch || xcb_connection_has_error(watch)) {
        if (watch)
            xcb_disconnect(watch);
        return;
    }
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(watch, &xcb_xfixes_id);
    if (!fixes || !fixes->present) {
        xcb_disconnect(watch);
        return;
    }
    // XFixes answers nothing before its version is asked.
    std::free(xcb_xfixes_query_version_reply(
        watch, xcb_xfixes_query_version(watch, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    m_watch = watch;
    m_fixesEvent = fixes->first_event;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    xcb_xfixes_select_selection_input(m_watch, m_root, atom(name.constData()),
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(m_watch);
    // Asked after selecting, so that a change between the two is not missed.
    m_compositing = compositing();
    m_watchNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_watch), QSocketNotifier::Read);
    QObject::connect(m_watchNotifier.get(), &QSocketNotifier::activated, m_watchNotifier.get(),
                     [this] { readCompositorEvents(); });
    readCompositorEvents();
}

void X11StageWindows::readCompositorEvents()
{
    std::optional<bool> owned;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_watch)) {
        if ((event->response_type & 0x7F) == m_fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            // The owner's window destroyed or its client gone: no owner any more.
            const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            owned = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_watch)) {
        m_watchNotifier->setEnabled(false);
        return;
    }
    if (!owned || *owned == m_compositing)
        return;
    m_compositing = *owned;
    if (m_compositingChanged)
        m_compositingChanged(m_compositing);
}

void X11StageWindows::setBoundingShape(QWindow& window, const std::optional<std::vector<QRect>>& rectangles)
{
    if (!m_connection)
        return;
    const auto id = xcb_window_t(window.winId());
    if (!rectangles) {
        xcb_shape_mask(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    } else {
        std::vector<xcb_rectangle_t> list;
        list.reserve(rectangles->size());
        for (const QRect& r : *rectangles)
            list.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, id,
                             0, 0, uint32_t(list.size()), list.data());
    }
    xcb_flush(m_connection);
}

std::vector<xcb_atom_t> X11StageWindows::atoms(xcb_window_t window, xcb_atom_t property)
{
    std::vector<xcb_atom_t> result;
    if (!m_connection || property == XCB_ATOM_NONE)
        return result;
    auto cookie = xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        result.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return result;
}

xcb_window_t X11StageWindows::topLevelOf(xcb_window_t window)
{
    for (int depth = 0; m_connection && window && depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == m_root || parent == XCB_NONE)
            return window;
        window = parent;
    }
    return 0;
}

bool X11StageWindows::windowManagerSupports(const char* hint)
{
    // A window manager runs while the root names its check window.
    if (!m_connection)
        return false;
    auto cookie = xcb_get_property(m_connection, 0, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    const bool present = reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4;
    std::free(reply);
    if (!present)
        return false;
    const auto supported = atoms(m_root, atom("_NET_SUPPORTED"));
    return std::find(supported.begin(), supported.end(), atom(hint)) != supported.end();
}

void X11StageWindows::stackOverDock(QWindow& window, quint32 dock)
{
    if (!m_connection || !dock)
        return;
    const auto id = xcb_window_t(window.winId());
    if (windowManagerSupports("_NET_RESTACK_WINDOW")) {
        // The window manager stacks frames: ask it, naming the dock's client window as the sibling.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = atom("_NET_RESTACK_WINDOW");
        message.data.data32[0] = 2; // from a pager-like tool: obeyed as asked
        message.data.data32[1] = dock;
        message.data.data32[2] = XCB_STACK_MODE_ABOVE;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        // No window manager (or one that does not restack): the two top-level windows are siblings.
        const xcb_window_t ours = topLevelOf(id), theirs = topLevelOf(dock);
        if (!ours || !theirs || ours == theirs)
            return;
        const uint32_t values[] = {theirs, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_connection, ours, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(m_connection);
}

std::optional<int> X11StageWindows::level(quint32 window)
{
    if (!m_connection)
        return std::nullopt;
    // A window that is gone has no level.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    if (!attributes)
        return std::nullopt;
    std::free(attributes);
    const auto state = atoms(window, atom("_NET_WM_STATE"));
    const bool above = std::find(state.begin(), state.end(), atom("_NET_WM_STATE_ABOVE")) != state.end();
    return above ? 19 : 0;
}

std::optional<bool> X11StageWindows::stackedOver(quint32 window, quint32 dock)
{
    if (!m_connection || !dock)
        return std::nullopt;
    const xcb_window_t ours = topLevelOf(window), theirs = topLevelOf(dock);
    if (!ours || !theirs)
        return std::nullopt;
    if (ours == theirs)
        return true;
    // The root's children come bottom to top.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int oursAt = -1, theirsAt = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == ours)
            oursAt = i;
        if (children[i] == theirs)
            theirsAt = i;
    }
    std::free(tree);
    if (oursAt < 0 || theirsAt < 0)
        return std::nullopt;
    return oursAt > theirsAt;
}
