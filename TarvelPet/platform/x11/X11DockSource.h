#pragma once

#include "platform/DockSource.h"

#include <QHash>
#include <QSet>

#include <xcb/xcb.h>

class QSocketNotifier;

// The dock read from X11 on a private connection, the way window managers publish it: among the
// managed clients (_NET_CLIENT_LIST) and the root's children (override-redirect and unmanaged docks),
// the windows of type _NET_WM_WINDOW_TYPE_DOCK or with a strut at the bottom, never one of our own.
// Their type, state and strut are read on the client window, their place translated to the root
// (a reparenting window manager moves the frame around them). Windows of a pixel or two, off every
// screen, unmapped (unless it is the dock we follow, hiding) or top bars are not docks; of the rest
// the widest at the bottom of its screen is taken. Its frame is its strut band
// (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), else the box of its input shape, else its geometry; an
// unmapped dock reads as slid off the bottom of its screen. Without any dock the primary screen's work
// area stands in for it (identity 0): the bar below it when something keeps one there, else a band
// at its bottom.
//
// X events wake the observer: structure, property and shape changes of the dock, moves of its frame,
// windows created, mapped, unmapped or destroyed on the root, _NET_WORKAREA and _NET_CLIENT_LIST
// (dockChanged), _NET_CURRENT_DESKTOP (spaceChanged) and XInput 2 raw pointer motion (pointerMoved).
//
// While watching, the same events keep the answers: the dock found stays the dock until a window
// comes, goes, maps, unmaps or is reparented, a dock candidate moves, or the client list or work area
// changes; its frame stays until the dock, one of its ancestors or the root's work area changes, or
// the screens do. A quiet desktop is read without a single round trip to the server.
class X11DockSource final : public DockSource {
    Q_OBJECT
public:
    // Height of the work area's stand-in dock, logical pixels.
    static constexpr double standInHeight = 48.0;

    // Connects to the display Qt uses (or $DISPLAY).
    explicit X11DockSource(QObject* parent = nullptr);
    ~X11DockSource() override;

    // Our own windows are never taken for the dock (windows with our _NET_WM_PID never are either).
    void excludeWindow(quint32 window)
    {
        m_ownWindows.insert(window);
        m_searchStale = true;
    }
    void includeWindow(quint32 window)
    {
        m_ownWindows.remove(window);
        m_searchStale = true;
    }

    bool usable() const override;
    std::variant<quint32, DockFailure> findDock() override;
    std::variant<QRectF, DockFailure> readFrame() override;
    void watchDock(quint32 id) override;
    void setWatching(bool on) override;
    bool magnifies() const override { return false; }
    bool hides() const override { return m_hides; }
    std::vector<DockScreen> screens() const override;
    QPointF pointer() const override;

    // Full searches among the desktop's windows and frame reads from the server so far (answers
    // kept from before are not counted).
    int searches() const { return m_searches; }
    int frameReads() const { return m_frameReads; }
    // Waits until every event the server sent so far has been read (one round trip): for a caller
    // that changed the desktop itself and wants the next answer to see it.
    void catchUp();

private:
    struct Placed {
        QRect geometry; // X pixels, root coordinates
        bool viewable = false;
    };
    std::vector<xcb_window_t> windowsToConsider();
    std::vector<QRect> nativeScreens() const; // X pixels, primary first
    std::optional<Placed> place(xcb_window_t window);
    xcb_window_t topLevelOf(xcb_window_t window);
    xcb_atom_t atom(const char* name);
    std::vector<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    void drain();
    void drainLater();
    // Reads the events already received: marks the kept answers stale and notes what to announce.
    void absorb();
    bool keeps() const { return m_watching && m_root; }
    void forgetAnswers() { m_searchStale = m_frameStale = true; }
    void watchAncestors();
    QRectF rawFromNative(const QRectF& native) const; // X pixels → screen space
    std::variant<QRectF, DockFailure> standInFrame();
    std::variant<QRectF, DockFailure> readDockFrame();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QSet<quint32> m_ownWindows;
    quint32 m_dock = 0;          // the dock found last (0: the stand-in)
    xcb_window_t m_watched = 0;  // the dock window whose events we select
    xcb_window_t m_watchedFrame = 0; // its top-level ancestor (a window manager's frame, or itself)
    bool m_watching = false;
    bool m_hides = false;
    bool m_drainPosted = false;
    uint8_t m_shapeEvent = 0;    // first event of the SHAPE extension; 0 without it
    uint8_t m_inputOpcode = 0;   // major opcode of XInputExtension; 0 without XI 2

    // What the events read but not yet announced asked for.
    bool m_pendingDock = false, m_pendingSpace = false, m_pendingPointer = false;
    // The answers kept while watching, and whether an event has made them stale.
    bool m_searchStale = true;
    bool m_frameStale = true;
    std::optional<QRectF> m_frame;             // the last frame read, screen space
    std::vector<QRect> m_frameScreens;         // the screens it was read against
    QSet<xcb_window_t> m_candidateTops;        // the root's children holding the last search's docks
    std::vector<xcb_window_t> m_ancestors;     // the dock's ancestors below the root (structure watched)
    int m_searches = 0;
    int m_frameReads = 0;
};
