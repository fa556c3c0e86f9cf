#include "platform/x11/X11DockSource.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <xcb/shape.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <unistd.h>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> take(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// Qt's primary screen first, then the others in Qt's order.
QList<QScreen*> orderedScreens()
{
    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    return screens;
}

struct Candidate {
    xcb_window_t window = 0;
    QRect geometry; // X pixels, root coordinates
    bool shown = false;
    bool wide = false;
    int bottomGap = 0; // from the bottom of its screen
    bool primary = false;
};

} // namespace

X11DockSource::X11DockSource(QObject* parent) : DockSource(parent)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data ? it.data->root : 0;

    if (const auto* shape = xcb_get_extension_data(m_connection, &xcb_shape_id); shape && shape->present)
        m_shapeEvent = shape->first_event;
    if (const auto* input = xcb_get_extension_data(m_connection, &xcb_input_id); input && input->present) {
        auto version = take(xcb_input_xi_query_version_reply(
            m_connection, xcb_input_xi_query_version(m_connection, 2, 0), nullptr));
        if (version && version->major_version >= 2)
            m_inputOpcode = input->major_opcode;
    }
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11DockSource::drain);
}

X11DockSource::~X11DockSource()
{
    delete m_notifier;
    xcb_disconnect(m_connection);
}

bool X11DockSource::usable() const
{
    return m_root != 0 && !xcb_connection_has_error(m_connection) && !orderedScreens().isEmpty();
}

xcb_atom_t X11DockSource::atom(const char* name)
{
    const QByteArray key(name);
    if (auto found = m_atoms.constFind(key); found != m_atoms.cend())
        return *found;
    auto reply = take(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(key.size()), key.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    m_atoms.insert(key, value);
    return value;
}

std::vector<quint32> X11DockSource::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto reply = take(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<xcb_window_t> X11DockSource::windowsToConsider()
{
    // The window manager's managed clients (reparented into frames: their own properties are on the
    // client, not on the frame), and the root's children: override-redirect and unmanaged docks, and
    // every top-level window on a desktop without a window manager.
    std::vector<xcb_window_t> windows;
    for (quint32 client : cardinals(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        windows.push_back(client);
    if (auto tree = take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    return windows;
}

std::vector<QRect> X11DockSource::nativeScreens() const
{
    std::vector<QRect> result;
    for (const QScreen* screen : orderedScreens()) {
        const double ratio = screen->devicePixelRatio();
        const QRect g = screen->geometry();
        // Qt places each screen at its native origin and scales only its size.
        result.push_back(QRect(g.x(), g.y(), qRound(g.width() * ratio), qRound(g.height() * ratio)));
    }
    return result;
}

std::optional<X11DockSource::Placed> X11DockSource::place(xcb_window_t window)
{
    auto geometry = take(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    auto attributes = take(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    auto origin = take(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !attributes || !origin)
        return std::nullopt; // gone meanwhile
    return Placed{QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                  attributes->map_state == XCB_MAP_STATE_VIEWABLE};
}

std::variant<quint32, DockFailure> X11DockSource::findDock()
{
    absorb();
    if (!m_root) {
        drainLater();
        return DockFailure{QStringLiteral("dock_children"), {}};
    }
    if (keeps() && !m_searchStale) {
        if (m_pendingDock || m_pendingSpace || m_pendingPointer)
            drainLater();
        return quint32(m_dock);
    }
    // Stale from here on: an event read later, even one about a change made while the search runs,
    // makes the next call search again.
    m_searchStale = false;
    ++m_searches;
    drainLater();
    const std::vector<xcb_window_t> windows = windowsToConsider();
    const xcb_atom_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t partialAtom = atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strutAtom = atom("_NET_WM_STRUT");

    // Ask for every window's type, process and struts at once, then read the answers.
    struct Asked {
        xcb_get_property_cookie_t type, pid, partial, strut;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t window : windows)
        asked.push_back({xcb_get_property(m_connection, 0, window, typeAtom, XCB_ATOM_ATOM, 0, 32),
                         xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(m_connection, 0, window, partialAtom, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(m_connection, 0, window, strutAtom, XCB_ATOM_CARDINAL, 0, 4)});
    auto values = [](const Reply<xcb_get_property_reply_t>& reply) {
        std::vector<uint32_t> result;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            result.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return result;
    };
    std::vector<xcb_window_t> docks;
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto type = values(take(xcb_get_property_reply(m_connection, asked[i].type, nullptr)));
        const auto pid = values(take(xcb_get_property_reply(m_connection, asked[i].pid, nullptr)));
        const auto partial = values(take(xcb_get_property_reply(m_connection, asked[i].partial, nullptr)));
        const auto strut = values(take(xcb_get_property_reply(m_connection, asked[i].strut, nullptr)));
        if (m_ownWindows.contains(windows[i]) || (pid.size() == 1 && pid.front() == uint32_t(::getpid())))
            continue;
        // A dock by its type, or a panel that only reserves room at the bottom of the screen.
        const bool typed = std::find(type.begin(), type.end(), dockType) != type.end();
        const bool bottomStrut = (partial.size() >= 12 && partial[3] > 0) || (strut.size() >= 4 && strut[3] > 0);
        if (typed || bottomStrut)
            docks.push_back(windows[i]);
    }

    // Moves of these windows (or of the frames holding them) may change the choice.
    m_candidateTops.clear();
    if (keeps())
        for (xcb_window_t window : docks)
            if (const xcb_window_t top = topLevelOf(window))
                m_candidateTops.insert(top);

    const std::vector<QRect> screens = nativeScreens();
    std::vector<Candidate> candidates;
    for (xcb_window_t window : docks) {
        const auto placed = place(window);
        if (!placed)
            continue;
        const QRect& g = placed->geometry;
        // Not a dock one can stand on: a window of a pixel or two (a window manager's own helper
        // windows), one on no screen, or one hidden that we were not following already (the dock we
        // follow may hide by unmapping itself).
        if (g.width() <= 2 || g.height() <= 2)
            continue;
        // Its screen: the one it overlaps most, else (the dock we follow, slid off) the one it left.
        const QRect* screen = nullptr;
        auto overlap = [&g](const QRect& s) { return s.intersects(g) ? (s & g).width() * (s & g).height() : 0; };
        for (const QRect& s : screens)
            if (overlap(s) > 0 && (!screen || overlap(s) > overlap(*screen)))
                screen = &s;
        const bool followed = window == m_dock;
        if (!screen && followed)
            for (const QRect& s : screens)
                if (s.left() <= g.center().x() && g.center().x() <= s.right() && (!screen || s.y() > screen->y()))
                    screen = &s;
        if (!screen || (!placed->viewable && !followed))
            continue;
        const bool wide = g.width() > g.height();
        // A wide panel in the upper half of its screen is a top bar, never the dock.
        if (wide && g.center().y() < screen->center().y() && !followed)
            continue;
        const int gap = std::abs(screen->y() + screen->height() - (g.y() + g.height()));
        candidates.push_back({window, g, placed->viewable || followed, wide, gap,
                              screen == &screens.front()});
    }
    // Wider than tall first; then the shown ones; then the one closest to the bottom of its screen;
    // then the primary screen's; then the widest.
    auto better = [](const Candidate& a, const Candidate& b) {
        if (a.wide != b.wide)
            return a.wide;
        if (a.shown != b.shown)
            return a.shown;
        if (a.bottomGap != b.bottomGap)
            return a.bottomGap < b.bottomGap;
        if (a.primary != b.primary)
            return a.primary;
        return a.geometry.width() > b.geometry.width();
    };
    const Candidate* best = nullptr;
    for (const auto& candidate : candidates)
        if (!best || better(candidate, *best))
            best = &candidate;
    const xcb_window_t chosen = best ? best->window : 0;
    if (chosen != m_dock)
        m_frameStale = true;
    m_dock = chosen;
    return quint32(m_dock);
}

QRectF X11DockSource::rawFromNative(const QRectF& native) const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double ratio = primary ? primary->devicePixelRatio() : 1.0;
    const QPointF origin = primary ? QPointF(primary->geometry().topLeft()) : QPointF();
    return QRectF(native.x() / ratio - origin.x(), native.y() / ratio - origin.y(), native.width() / ratio,
                  native.height() / ratio);
}

std::variant<QRectF, DockFailure> X11DockSource::standInFrame()
{
    m_hides = false;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return DockFailure{QStringLiteral("dock_not_running"), {}};
    const double ratio = primary->devicePixelRatio();
    // The primary screen in X pixels, and the work area of the current desktop when the window
    // manager publishes one.
    const QRect logical = primary->geometry();
    QRectF area(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio, logical.height() * ratio);
    const auto workAreas = cardinals(m_root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    const auto desktop = cardinals(m_root, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const size_t index = desktop.empty() ? 0 : desktop.front();
    if (workAreas.size() >= 4 * (index + 1)) {
        const QRectF work(workAreas[4 * index], workAreas[4 * index + 1], workAreas[4 * index + 2],
                          workAreas[4 * index + 3]);
        const QRectF inside = area.intersected(work);
        if (!inside.isEmpty())
            area = inside;
    }
    const QRectF raw = rawFromNative(area);
    // A bar the window manager keeps below the work area (a task bar that is no dock window of its
    // own, as icewm's and fluxbox's are) is what the ledge stands on; else a band at the bottom of
    // the work area.
    const QRectF screen = rawFromNative(QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                                               logical.height() * ratio));
    const double below = screen.bottom() - raw.bottom();
    if (below >= 8 && below <= screen.height() / 4)
        return QRectF(raw.x(), raw.bottom(), raw.width(), below);
    const double height = std::min(standInHeight, raw.height());
    return QRectF(raw.x(), raw.y() + raw.height() - height, raw.width(), height);
}

std::variant<QRectF, DockFailure> X11DockSource::readFrame()
{
    absorb();
    const std::vector<QRect> screens = nativeScreens();
    // The frame kept stays right while no event touched the dock we watch and the screens are the same.
    if (keeps() && !m_frameStale && m_frame && m_watched == m_dock && screens == m_frameScreens) {
        if (m_pendingDock || m_pendingSpace || m_pendingPointer)
            drainLater();
        return *m_frame;
    }
    drainLater();
    m_frameStale = false;
    m_frame.reset();
    ++m_frameReads;
    auto result = m_dock == 0 ? standInFrame() : readDockFrame();
    if (const auto* frame = std::get_if<QRectF>(&result)) {
        m_frame = *frame;
        m_frameScreens = screens;
    }
    return result;
}

std::variant<QRectF, DockFailure> X11DockSource::readDockFrame()
{
    const xcb_window_t window = m_dock;
    xcb_generic_error_t* error = nullptr;
    auto geometry = take(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), &error));
    if (!geometry) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        return DockFailure{QStringLiteral("dock_position"), code};
    }
    auto attributes = take(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), &error));
    if (!attributes) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        return DockFailure{QStringLiteral("dock_size"), code};
    }
    // Where the window stands on the root: a window manager's frame around it moves, not the window.
    auto origin = take(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), &error));
    if (!origin) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        return DockFailure{QStringLiteral("dock_position"), code};
    }
    const QRectF bounds(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    QRectF frame;
    bool strut = false;

    const auto partial = cardinals(window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL);
    const auto plain = cardinals(window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL);
    if (partial.size() >= 12 && partial[3] > 0) {
        // The bottom band: bottom_start_x … bottom_end_x (inclusive), `bottom` high, standing on the
        // window's bottom edge (so that a dock sliding away takes its band with it).
        const double left = std::max<double>(partial[10], bounds.left());
        const double right = std::min<double>(double(partial[11]) + 1, bounds.right());
        const double height = std::min<double>(partial[3], bounds.height());
        if (right > left) {
            frame = QRectF(left, bounds.bottom() - height, right - left, height);
            strut = true;
        }
    }
    if (!strut && plain.size() >= 4 && plain[3] > 0) {
        const double height = std::min<double>(plain[3], bounds.height());
        frame = QRectF(bounds.left(), bounds.bottom() - height, bounds.width(), height);
        strut = true;
    }
    if (!strut) {
        frame = bounds;
        if (m_shapeEvent) {
            auto shape = take(xcb_shape_get_rectangles_reply(
                m_connection, xcb_shape_get_rectangles(m_connection, window, XCB_SHAPE_SK_INPUT), nullptr));
            if (shape) {
                const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape.get());
                QRectF box;
                for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(shape.get()); i < n; ++i)
                    box = box.united(QRectF(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
                box = box.intersected(QRectF(0, 0, bounds.width(), bounds.height()));
                if (!box.isEmpty() && box.size() != bounds.size())
                    frame = box.translated(bounds.topLeft());
            }
        }
    }
    const bool mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    m_hides = !strut || !mapped;
    QRectF raw = rawFromNative(frame);
    if (!mapped) {
        // An unmapped dock has slid away: below the bottom of its screen.
        const QPoint middle = bounds.center().toPoint();
        const std::vector<QRect> screens = nativeScreens();
        const QRect* screen = screens.empty() ? nullptr : &screens.front();
        for (const QRect& s : screens)
            if (s.left() <= middle.x() && middle.x() <= s.right() && s.top() <= middle.y() && middle.y() <= s.bottom())
                screen = &s;
        if (screen)
            raw.moveTop(rawFromNative(QRectF(0, screen->y() + screen->height(), 1, 1)).y());
    }
    return raw;
}

xcb_window_t X11DockSource::topLevelOf(xcb_window_t window)
{
    // Up the tree to the root's child: the window manager's frame, or the window itself.
    for (int depth = 0; window && depth < 16; ++depth) {
        auto tree = take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return 0;
        if (tree->parent == m_root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
    return 0;
}

void X11DockSource::watchAncestors()
{
    // Moves of any window between the dock and the root move the dock: each one's structure is watched.
    std::vector<xcb_window_t> ancestors;
    xcb_window_t frame = 0;
    xcb_window_t window = m_watched;
    for (int depth = 0; window && depth < 16; ++depth) {
        auto tree = take(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            break;
        if (tree->parent == m_root || tree->parent == XCB_NONE) {
            frame = window;
            break;
        }
        window = tree->parent;
        ancestors.push_back(window);
    }
    if (ancestors == m_ancestors && frame == m_watchedFrame)
        return;
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    for (xcb_window_t ancestor : m_ancestors)
        xcb_change_window_attributes(m_connection, ancestor, XCB_CW_EVENT_MASK, &none); // may be gone: ignored
    m_ancestors = std::move(ancestors);
    m_watchedFrame = frame;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t ancestor : m_ancestors)
        xcb_change_window_attributes(m_connection, ancestor, XCB_CW_EVENT_MASK, &mask);
    m_frameStale = true;
}

void X11DockSource::watchDock(quint32 id)
{
    if (m_watched == id) {
        // Reparented meanwhile (a window manager started, or framed the dock anew)?
        if (m_watched) {
            watchAncestors();
            xcb_flush(m_connection);
        }
        return;
    }
    if (m_watched) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_connection, m_watched, XCB_CW_EVENT_MASK, &none); // may be gone: ignored
        if (m_shapeEvent)
            xcb_shape_select_input(m_connection, m_watched, 0);
    }
    m_watched = id;
    m_frameStale = true;
    if (m_watched) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_watched, XCB_CW_EVENT_MASK, &mask);
        if (m_shapeEvent)
            xcb_shape_select_input(m_connection, m_watched, 1);
    }
    // The frame's moves arrive with the root's substructure events too. Selected before the next
    // read: a change after it is never missed.
    watchAncestors();
    xcb_flush(m_connection);
}

void X11DockSource::setWatching(bool on)
{
    if (!m_root || m_watching == on)
        return;
    m_watching = on;
    forgetAnswers();
    const uint32_t mask = on ? uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE)
                             : uint32_t(XCB_EVENT_MASK_NO_EVENT);
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    if (m_inputOpcode) {
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } select {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
        xcb_input_xi_select_events(m_connection, m_root, 1, &select.head);
    }
    if (!on)
        watchDock(0);
    xcb_flush(m_connection);
}

void X11DockSource::drainLater()
{
    // Replies may have pulled events off the socket without waking the notifier.
    if (m_drainPosted)
        return;
    m_drainPosted = true;
    QMetaObject::invokeMethod(this, &X11DockSource::drain, Qt::QueuedConnection);
}

void X11DockSource::catchUp()
{
    if (!m_root)
        return;
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    absorb();
    if (m_pendingDock || m_pendingSpace || m_pendingPointer)
        drainLater();
}

void X11DockSource::absorb()
{
    if (!m_connection)
        return;
    bool &dock = m_pendingDock, &space = m_pendingSpace, &pointer = m_pendingPointer;
    const auto ofDock = [this](xcb_window_t window) {
        return window && (window == m_watched || window == m_watchedFrame
                          || std::find(m_ancestors.begin(), m_ancestors.end(), window) != m_ancestors.end());
    };
    while (auto event = take(xcb_poll_for_event(m_connection))) {
        const uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case 0: // an error of a request whose answer nobody waits for (a dock gone meanwhile)
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_configure_notify_event_t*>(event.get())->window;
            if (ofDock(window)) {
                dock = true;
                forgetAnswers();
            } else if (m_candidateTops.contains(window)) {
                m_searchStale = true;
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_reparent_notify_event_t*>(event.get())->window;
            m_searchStale = true;
            if (ofDock(window)) {
                watchAncestors();
                xcb_flush(m_connection);
                forgetAnswers();
                dock = true;
            }
            break;
        }
        // A window came (pop-up menus and tooltips, which override redirection, aside), or the dock
        // went. Any window may be a dock: the next search looks again.
        case XCB_CREATE_NOTIFY:
            m_searchStale = true;
            if (!reinterpret_cast<xcb_create_notify_event_t*>(event.get())->override_redirect)
                dock = true;
            break;
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            m_searchStale = true;
            if (ofDock(map->window))
                forgetAnswers();
            if (!map->override_redirect || ofDock(map->window))
                dock = true;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window;
            if (ofDock(window)) {
                dock = true;
                forgetAnswers();
            } else if (m_candidateTops.contains(window)) {
                m_searchStale = true;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window;
            m_searchStale = true;
            if (window == m_watched) {
                dock = true;
                forgetAnswers();
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (property->window == m_root) {
                if (property->atom == atom("_NET_CURRENT_DESKTOP")) {
                    space = true;
                    m_frameStale = true; // the work area standing in is the current desktop's
                } else if (property->atom == atom("_NET_WORKAREA") || property->atom == atom("_NET_CLIENT_LIST")) {
                    dock = true;
                    forgetAnswers();
                }
            } else if (property->window == m_watched) {
                if (property->atom == atom("_NET_WM_STRUT_PARTIAL") || property->atom == atom("_NET_WM_STRUT")
                    || property->atom == atom("_NET_WM_WINDOW_TYPE")) {
                    dock = true;
                    forgetAnswers();
                }
            }
            break;
        }
        case XCB_GE_GENERIC: {
            const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
            if (m_inputOpcode && generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_MOTION)
                pointer = true;
            break;
        }
        default:
            if (m_shapeEvent && type == m_shapeEvent + XCB_SHAPE_NOTIFY) {
                dock = true;
                m_frameStale = true;
            }
            break;
        }
    }
}

void X11DockSource::drain()
{
    m_drainPosted = false;
    absorb();
    const bool dock = std::exchange(m_pendingDock, false);
    const bool space = std::exchange(m_pendingSpace, false);
    const bool pointer = std::exchange(m_pendingPointer, false);
    // Events the server sent before it took our unselect (another client's request may overtake it) are
    // read and dropped: once watching is off, nothing wakes the observer.
    if (!m_watching)
        return;
    if (space)
        emit spaceChanged();
    if (dock)
        emit dockChanged();
    if (pointer)
        emit pointerMoved();
}

std::vector<DockScreen> X11DockSource::screens() const
{
    std::vector<DockScreen> result;
    const auto screens = orderedScreens();
    if (screens.isEmpty())
        return result;
    const QRect primary = screens.front()->geometry();
    const double top = primary.y() + primary.height();
    for (const QScreen* screen : screens) {
        const QRect g = screen->geometry();
        result.push_back({screen->name(), QRectF(g.x() - primary.x(), top - (g.y() + g.height()), g.width(), g.height())});
    }
    return result;
}

QPointF X11DockSource::pointer() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QRect g = primary->geometry();
    const QPoint at = QCursor::pos();
    return QPointF(at.x() - g.x(), g.y() + g.height() - at.y());
}

#include "moc_X11DockSource.cpp"
