#include "platform/x11/X11StageWindows.h"

#include <QByteArray>
#include <QDateTime>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <QWindow>
#include <poll.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

namespace {

// QXcbWindow's window type for docks, read by the xcb platform when it makes the native window.
constexpr int qtDockWindowType = 0x4;
constexpr quint32 allDesktops = 0xFFFFFFFF;

// Qt's own connection, where the requests for the windows it shows, hides and makes translucent go.
xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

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
    if (std::find(m_own.begin(), m_own.end(), &window) == m_own.end())
        m_own.emplace_back(&window);
    m_facts.remove(id); // its workspace and state change here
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
    if (const WindowFacts* f = facts(window, Question::Mapped))
        return f->exists ? std::optional<bool>(f->viewable) : std::nullopt;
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
    if (const WindowFacts* f = facts(window, Question::Opacity)) {
        if (!f->exists || !f->opacity)
            return std::nullopt;
        return double(*f->opacity) / double(0xFFFFFFFFu);
    }
    const auto value = cardinal(window, atom("_NET_WM_WINDOW_OPACITY"));
    if (!value)
        return std::nullopt;
    return double(*value) / double(0xFFFFFFFFu);
}

bool X11StageWindows::onActiveWorkspace(quint32 window)
{
    const WindowFacts* f = facts(window, Question::Workspace);
    const auto desktop = f ? f->desktop : cardinal(window, atom("_NET_WM_DESKTOP"));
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
    if (!m_watchingCompositor)
        m_compositing = owned; // what the watch, once started, compares its first answer with
    return owned;
}

bool X11StageWindows::openEvents()
{
    if (m_watch)
        return true;
    if (!m_connection)
        return false;
    xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
    if (!watch || xcb_connection_has_error(watch)) {
        if (watch)
            xcb_disconnect(watch);
        return false;
    }
    m_watch = watch;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(watch, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // XFixes answers nothing before its version is asked.
        std::free(xcb_xfixes_query_version_reply(
            watch, xcb_xfixes_query_version(watch, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        m_fixesEvent = fixes->first_event;
    }
    m_watchNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_watch), QSocketNotifier::Read);
    QObject::connect(m_watchNotifier.get(), &QSocketNotifier::activated, m_watchNotifier.get(),
                     [this] { readEvents(); });
    m_retry = std::make_unique<QTimer>();
    m_retry->setSingleShot(true);
    QObject::connect(m_retry.get(), &QTimer::timeout, m_retry.get(), [this] { keepInPlace(); });
    return true;
}

void X11StageWindows::watchCompositing(std::function<void(bool)> changed)
{
    m_compositingChanged = std::move(changed);
    if (m_watchingCompositor || !m_compositingChanged || !openEvents() || !m_fixesEvent)
        return;
    m_watchingCompositor = true;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    xcb_xfixes_select_selection_input(m_watch, m_root, atom(name.constData()),
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after selecting and on the same connection, so the server answers after it has selected:
    // a change before the answer is in it, a change after it comes as an event. The answer is
    // compared with what the caller last learnt from compositing(), which asked on another connection
    // and may already be out of date.
    auto cookie = xcb_get_selection_owner(m_watch, atom(name.constData()));
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(m_watch, cookie, nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    if (owned != m_compositing) {
        m_compositing = owned;
        m_compositingChanged(m_compositing);
    }
    readEvents();
}

void X11StageWindows::readEvents()
{
    std::optional<bool> owned;
    bool restacked = false;
    std::vector<xcb_window_t> unmapped;
    const auto kept = [this](xcb_window_t w) {
        return std::find(m_stacking.windows.begin(), m_stacking.windows.end(), w) != m_stacking.windows.end();
    };
    m_eventsQueued = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_watch)) {
        const uint8_t type = event->response_type & 0x7F;
        if (factsEvent(event)) {
            std::free(event);
            continue;
        }
        switch (type) {
        case XCB_CONFIGURE_NOTIFY: {
            // Only a change of the window it lies above is a restack; moves and resizes are not.
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            const auto seen = m_above.constFind(configure->window);
            if (seen == m_above.cend() || *seen != configure->above_sibling)
                restacked = true;
            m_above.insert(configure->window, configure->above_sibling);
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            restacked = true;
            break;
        case XCB_CREATE_NOTIFY:
            m_verdict.reset(); // a new child on top of the stack
            break;
        case XCB_UNMAP_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
            m_verdict.reset();
            if (kept(window))
                unmapped.push_back(window);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_verdict.reset();
            m_above.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        default:
            if (m_fixesEvent && type == m_fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                // The owner's window destroyed or its client gone: no owner any more.
                const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
                owned = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
            }
            break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_watch)) {
        m_watchNotifier->setEnabled(false);
        return;
    }
    if (restacked)
        m_verdict.reset();
    if (restacked && m_watchingStacking)
        keepInPlace();
    if (m_unmapped)
        for (xcb_window_t window : unmapped)
            m_unmapped(window);
    if (!owned || *owned == m_compositing)
        return;
    m_compositing = *owned;
    if (m_compositingChanged)
        m_compositingChanged(m_compositing);
}

bool X11StageWindows::factsEvent(const xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const auto found = m_facts.find(notify->window);
        if (found != m_facts.end()
            && (notify->atom == atom("_NET_WM_WINDOW_OPACITY") || notify->atom == atom("_NET_WM_DESKTOP")
                || notify->atom == atom("_NET_WM_STATE")))
            found->known = false;
        return true;
    }
    // A window's own structure events (the root's come with the root as their event window) have the
    // event window at the same place in each of these.
    xcb_window_t from = 0, window = 0;
    switch (type) {
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY: {
        const auto* structure = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        from = structure->event;
        window = structure->window;
        break;
    }
    default:
        return false;
    }
    if (from == m_root)
        return false;
    if (type == XCB_DESTROY_NOTIFY)
        m_facts.remove(window);
    else if (type != XCB_CONFIGURE_NOTIFY && type != XCB_CIRCULATE_NOTIFY)
        if (const auto found = m_facts.find(window); found != m_facts.end())
            found->known = false;
    return true;
}

bool X11StageWindows::eventsWaiting()
{
    if (!m_watch)
        return false;
    if (m_eventsQueued)
        return true;
    // The health check asks several questions in a row: the socket found quiet is taken as quiet for
    // a millisecond (an event in between is one the questions might as well have come before).
    const auto now = std::chrono::steady_clock::now();
    if (now < m_quietUntil)
        return false;
    pollfd waiting{xcb_get_file_descriptor(m_watch), POLLIN, 0};
    if (::poll(&waiting, 1, 0) > 0)
        return true;
    m_quietUntil = now + std::chrono::milliseconds(1);
    return false;
}

X11StageWindows::WindowFacts X11StageWindows::readFacts(xcb_connection_t* connection, xcb_window_t window)
{
    ++m_windowReads;
    WindowFacts f;
    f.known = true;
    auto attributesCookie = xcb_get_window_attributes(connection, window);
    auto opacityCookie =
        xcb_get_property(connection, 0, window, atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 0, 1);
    auto desktopCookie = xcb_get_property(connection, 0, window, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1);
    auto stateCookie = xcb_get_property(connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024);
    // Errors (a window gone) come back here, not into the connection's event queue.
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(connection, attributesCookie, &error);
    std::free(error);
    if (attributes) {
        f.exists = true;
        f.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    std::free(attributes);
    const auto cardinalOf = [&](xcb_get_property_cookie_t cookie) {
        xcb_generic_error_t* e = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &e);
        std::free(e);
        std::optional<quint32> value;
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const quint32*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    };
    f.opacity = cardinalOf(opacityCookie);
    f.desktop = cardinalOf(desktopCookie);
    xcb_generic_error_t* stateError = nullptr;
    xcb_get_property_reply_t* state = xcb_get_property_reply(connection, stateCookie, &stateError);
    std::free(stateError);
    if (state && state->format == 32 && state->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
        f.state.assign(data, data + xcb_get_property_value_length(state) / 4);
    }
    std::free(state);
    if (connection == m_watch) {
        // Events read along with the answers wait in xcb's queue, where the socket does not tell.
        m_eventsQueued = true;
        QTimer::singleShot(0, m_watchNotifier.get(), [this] { readEvents(); });
    }
    return f;
}

bool X11StageWindows::agrees(const WindowFacts& f, const QWindow& window, Question question)
{
    if (!f.known || !f.exists)
        return false;
    switch (question) {
    case Question::Mapped:
        return f.viewable == window.isVisible();
    case Question::Opacity: {
        // Qt leaves the property unset until the opacity first differs from 1.
        const double server = f.opacity ? double(*f.opacity) / double(0xFFFFFFFFu) : 1.0;
        return std::abs(server - window.opacity()) <= 1e-6;
    }
    case Question::Workspace:
        return f.desktop == allDesktops;
    case Question::State: {
        const bool above = std::find(f.state.begin(), f.state.end(), atom("_NET_WM_STATE_ABOVE")) != f.state.end();
        return above == window.flags().testFlag(Qt::WindowStaysOnTopHint);
    }
    }
    return false;
}

const X11StageWindows::WindowFacts* X11StageWindows::facts(xcb_window_t window, Question question)
{
    // One of the stage's windows (its number changes when Qt makes the native window again).
    std::erase_if(m_own, [](const QPointer<QWindow>& w) { return w.isNull(); });
    const auto own = std::find_if(m_own.begin(), m_own.end(),
                                  [window](const QPointer<QWindow>& w) { return w->handle() && w->winId() == window; });
    if (!m_connection || own == m_own.end() || !openEvents())
        return nullptr;
    auto found = m_facts.find(window);
    if (found == m_facts.end()) {
        // Watched from now on, and read on the same connection after the watch is set: a change
        // after the answer comes as an event.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_watch, window, XCB_CW_EVENT_MASK, &mask);
        found = m_facts.insert(window, readFacts(m_watch, window));
    }
    if (eventsWaiting() || !agrees(*found, **own, question)) {
        // Asked on Qt's connection, after what Qt has sent for the window: a change Qt was just asked
        // for is in the answer. Kept as the server says, so a real mismatch is asked again next time.
        xcb_connection_t* qt = qtConnection();
        *found = readFacts(qt ? qt : m_connection, window);
    }
    return &*found;
}

void X11StageWindows::setInputRegion(QWindow& window, const std::vector<QRect>& rectangles)
{
    if (!m_connection)
        return;
    std::vector<xcb_rectangle_t> list;
    list.reserve(rectangles.size());
    for (const QRect& r : rectangles)
        list.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_YX_BANDED,
                         xcb_window_t(window.winId()), 0, 0, uint32_t(list.size()), list.data());
    xcb_flush(m_connection);
}

void X11StageWindows::keepStacked(const StageStacking& stacking)
{
    m_stacking = stacking;
    m_verdict.reset();
    if (!m_stacking.windows.empty() && !m_watchingStacking && openEvents()) {
        m_watchingStacking = true;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_watch, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_watch);
    }
    keepInPlace();
}

void X11StageWindows::restack()
{
    m_verdict.reset();
    keepInPlace();
}

std::optional<X11StageWindows::StackingVerdict> X11StageWindows::judgeStacking()
{
    if (!m_connection || m_stacking.windows.empty())
        return std::nullopt;
    // Kept while the root's substructure is watched: any restack, map, unmap, reparent, new or gone
    // window makes it stale. Below windows the desktop windows' types count too, which no event here
    // follows: read each time.
    const bool keep = m_watchingStacking && m_stacking.aboveWindows;
    if (keep && m_verdict)
        return m_verdict;
    ++m_stackingReads;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return std::nullopt;
    // The root's children come bottom to top.
    const xcb_window_t* data = xcb_query_tree_children(tree);
    const std::vector<xcb_window_t> children(data, data + xcb_query_tree_children_length(tree));
    std::free(tree);
    const auto ours = [this](xcb_window_t w) {
        return std::find(m_stacking.windows.begin(), m_stacking.windows.end(), w) != m_stacking.windows.end();
    };
    // What each other child is: asked all at once, then answered.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(children.size());
    for (xcb_window_t child : children)
        cookies.push_back(xcb_get_window_attributes(m_connection, child));
    // Windows that count: mapped windows that draw, of other programs, placed by a window manager.
    std::vector<char> managed(children.size(), 0);
    for (size_t i = 0; i < children.size(); ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(m_connection, cookies[i], nullptr);
        if (a && !ours(children[i]) && a->map_state == XCB_MAP_STATE_VIEWABLE
            && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            managed[i] = a->override_redirect ? 2 : 1; // 2: unmanaged
        std::free(a);
    }
    const auto indexOf = [&children](xcb_window_t w) -> int {
        const auto it = std::find(children.begin(), children.end(), w);
        return it == children.end() ? -1 : int(it - children.begin());
    };
    std::vector<int> at;
    for (xcb_window_t w : m_stacking.windows)
        at.push_back(indexOf(w));

    StackingVerdict verdict;
    int low = -1;                    // the kept windows stand above this index …
    int high = int(children.size()); // … and below this one
    if (m_stacking.aboveWindows) {
        // Above every managed window and the dock (which may be unmanaged itself).
        const int dock = m_stacking.dock ? indexOf(topLevelOf(m_stacking.dock)) : -1;
        for (int i = 0; i < int(children.size()); ++i)
            if (managed[size_t(i)] == 1 || (i == dock && managed[size_t(i)]))
                low = i;
        verdict.sibling = low >= 0 ? children[size_t(low)] : 0;
    } else {
        // Right above the desktop's background windows, below every other managed window.
        std::vector<xcb_window_t> desktops;
        auto cookie = xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096);
        xcb_get_property_reply_t* list = xcb_get_property_reply(m_connection, cookie, nullptr);
        std::vector<xcb_window_t> managedClients;
        if (list && list->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
            managedClients.assign(ids, ids + xcb_get_property_value_length(list) / 4);
        }
        std::free(list);
        const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        for (xcb_window_t client : managedClients) {
            const auto types = atoms(client, atom("_NET_WM_WINDOW_TYPE"));
            if (std::find(types.begin(), types.end(), desktopType) != types.end())
                desktops.push_back(topLevelOf(client));
        }
        for (xcb_window_t desktop : desktops)
            low = std::max(low, indexOf(desktop));
        for (int i = int(children.size()) - 1; i > low; --i)
            if (managed[size_t(i)] == 1)
                high = i;
        verdict.sibling = low >= 0 ? children[size_t(low)] : 0;
        verdict.bottom = low < 0;
    }
    for (size_t k = 0; k < at.size(); ++k)
        verdict.inPlace.push_back(at[k] > low && at[k] < high && (k == 0 || at[k] > at[k - 1]));
    if (keep)
        m_verdict = verdict;
    return verdict;
}

std::optional<bool> X11StageWindows::stackedInPlace(quint32 window)
{
    const auto kept = std::find(m_stacking.windows.begin(), m_stacking.windows.end(), window);
    if (kept == m_stacking.windows.end())
        return std::nullopt;
    // Events waiting (on the socket or already read) may make the verdict kept stale: they are
    // handled when the loop comes round to them, and this answer comes from the server.
    if (m_verdict && eventsWaiting())
        m_verdict.reset();
    const auto verdict = judgeStacking();
    if (!verdict)
        return std::nullopt;
    return verdict->inPlace[size_t(kept - m_stacking.windows.begin())];
}

void X11StageWindows::keepInPlace()
{
    const auto verdict = judgeStacking();
    if (!verdict || std::all_of(verdict->inPlace.begin(), verdict->inPlace.end(), [](bool b) { return b; }))
        return;
    // Another program that keeps itself on top as eagerly would make this a duel: at most ten
    // restacks a second, then one more try when the second is over.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::erase_if(m_restackTimes, [now](qint64 t) { return now - t >= 1000; });
    if (m_restackTimes.size() >= 10) {
        if (m_retry && !m_retry->isActive())
            m_retry->start(int(std::max<qint64>(1000 - (now - m_restackTimes.front()), 1)));
        return;
    }
    m_restackTimes.push_back(now);
    ++m_restackCount;
    // The first right above its sibling (or at the bottom), each next one right above the one before.
    xcb_window_t below = verdict->sibling;
    for (xcb_window_t window : m_stacking.windows) {
        if (below) {
            const uint32_t values[] = {below, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else if (verdict->bottom) {
            const uint32_t values[] = {XCB_STACK_MODE_BELOW};
            xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
        below = window;
    }
    xcb_flush(m_connection);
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

std::optional<int> X11StageWindows::level(quint32 window)
{
    if (const WindowFacts* f = facts(window, Question::State)) {
        if (!f->exists)
            return std::nullopt;
        const bool above = std::find(f->state.begin(), f->state.end(), atom("_NET_WM_STATE_ABOVE")) != f->state.end();
        return above ? 19 : 0;
    }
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
