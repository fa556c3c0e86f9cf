#pragma once

#include "platform/x11/StageWindowSystem.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <chrono>
#include <memory>
#include <xcb/xcb.h>

class QSocketNotifier;
class QTimer;

// The stage's window properties on X11, set and read on a private xcb connection:
// _NET_WM_WINDOW_TYPE_DOCK (through Qt, before the first show), _NET_WM_DESKTOP = all, no strut, and
// the XShape input region. Qt's transparent-for-input flag is not used: after a resize it keeps the
// old input rectangle, so the region is managed here.
//
// The stacking of the unmanaged stage windows is kept from the root's substructure events (windows
// mapped, restacked or reparented by anyone), read on a second connection when its socket wakes: no
// polling. A restack whose only change is a window's place or size is not looked at. The verdict on
// the stacking is kept until such an event (or a new stacking to keep) makes it stale, so the health
// check's question costs no round trip on a quiet desktop.
//
// The same holds for what the health check asks about the stage's own windows (mapped, opacity,
// workspace, state): kept from their structure and property events on that connection. A kept fact is
// answered only while it agrees with what the window was last asked to be (shown, its opacity, kept
// above) and no event waits unread; otherwise the server is asked on Qt's connection, after Qt's own
// requests, so a change Qt has just sent never reads as a mismatch while one by another program is
// still seen.
class X11StageWindows final : public StageWindowSystem {
public:
    // Connects to $DISPLAY; without a display every call does nothing and answers "unknown".
    X11StageWindows();
    ~X11StageWindows() override;
    X11StageWindows(const X11StageWindows&) = delete;
    X11StageWindows& operator=(const X11StageWindows&) = delete;

    bool connected() const { return m_connection != nullptr; }

    void prepare(QWindow& window) override;
    void placeOnAllWorkspaces(QWindow& window) override;
    void setPassThrough(QWindow& window, bool passThrough) override;
    void setInputRegion(QWindow& window, const std::vector<QRect>& rectangles) override;
    std::optional<bool> viewable(quint32 window) override;
    std::optional<double> serverAlpha(quint32 window) override;
    bool onActiveWorkspace(quint32 window) override;
    bool compositing() override;
    void keepStacked(const StageStacking& stacking) override;
    void restack() override;
    std::optional<bool> stackedInPlace(quint32 window) override;
    void watchUnmapping(std::function<void(quint32)> unmapped) override { m_unmapped = std::move(unmapped); }
    std::optional<int> level(quint32 window) override;
    // How often the kept windows were put back in place (restack requests sent).
    int restacks() const { return m_restackCount; }
    // How often the stacking was read from the server (the root's children and their attributes).
    int stackingReads() const { return m_stackingReads; }
    // How often facts about one of the stage's windows (mapped, opacity, workspace, state) were read
    // from the server rather than answered from its events.
    int windowReads() const { return m_windowReads; }
    // Follows the owner of _NET_WM_CM_S<screen> through XFixes selection events, on a connection of
    // its own read when its socket wakes (no polling).
    void watchCompositing(std::function<void(bool)> changed) override;
    // Sets (YX-banded rectangles) or resets (none) the window's SHAPE bounding region.
    void setBoundingShape(QWindow& window, const std::optional<std::vector<QRect>>& rectangles) override;

private:
    // Where the kept windows stand and where they belong.
    struct StackingVerdict {
        std::vector<bool> inPlace;    // per kept window
        xcb_window_t sibling = 0;     // the first kept window goes right above it (0: see bottom)
        bool bottom = false;          // … or to the bottom of the stack
    };

    // The connection that receives the events (made on first use); false without one.
    bool openEvents();
    void readEvents();
    std::optional<StackingVerdict> judgeStacking();
    // Restacks the kept windows when they are out of place (at most ten times a second).
    void keepInPlace();

    xcb_atom_t atom(const char* name);
    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property);
    std::vector<xcb_atom_t> atoms(xcb_window_t window, xcb_atom_t property);
    // The root's child holding the window (a window manager's frame, or the window itself); 0 when gone.
    xcb_window_t topLevelOf(xcb_window_t window);

    xcb_connection_t* m_connection = nullptr;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
    // What the server said about one of the stage's windows, kept while no event touches it.
    struct WindowFacts {
        bool known = false;
        bool exists = false;
        bool viewable = false;
        std::optional<quint32> opacity;
        std::optional<quint32> desktop;
        std::vector<xcb_atom_t> state;
    };
    enum class Question { Mapped, Opacity, Workspace, State };
    // The facts about one of the stage's windows, read again when none are kept, an event waits or
    // their answer to the question disagrees with what the window was asked to be; null for other
    // windows.
    const WindowFacts* facts(xcb_window_t window, Question question);
    bool agrees(const WindowFacts& facts, const QWindow& window, Question question);
    // Reads the facts on `connection`, all questions sent before the first answer is awaited.
    WindowFacts readFacts(xcb_connection_t* connection, xcb_window_t window);
    // Events may wait unread: on the watch socket, or already taken into xcb's queue.
    bool eventsWaiting();
    // Takes an event about the facts kept (a window's own structure and property events); false for
    // the root's events, which the stacking and compositor watches read.
    bool factsEvent(const xcb_generic_event_t* event);

    // The event connection (compositor and stacking watches), its socket notifier, XFixes' first
    // event (0 without the extension) and the compositor's answer last given.
    xcb_connection_t* m_watch = nullptr;
    std::unique_ptr<QSocketNotifier> m_watchNotifier;
    uint8_t m_fixesEvent = 0;
    bool m_watchingCompositor = false;
    bool m_compositing = false;
    std::function<void(bool)> m_compositingChanged;
    // The stacking kept, the window each root child was last seen above (a restack changes it, a
    // move does not), when the last restacks were sent and the retry once they were too many.
    StageStacking m_stacking;
    bool m_watchingStacking = false;
    QHash<xcb_window_t, xcb_window_t> m_above;
    std::vector<qint64> m_restackTimes;
    std::unique_ptr<QTimer> m_retry;
    int m_restackCount = 0;
    int m_stackingReads = 0;
    // The last verdict while the root's events are watched; none when stale.
    std::optional<StackingVerdict> m_verdict;
    std::function<void(quint32)> m_unmapped;
    // The stage's windows, and the facts kept about those asked about.
    std::vector<QPointer<QWindow>> m_own;
    QHash<xcb_window_t, WindowFacts> m_facts;
    // A reply was read on the watch connection: events may have come along into xcb's queue.
    bool m_eventsQueued = false;
    std::chrono::steady_clock::time_point m_quietUntil;
    int m_windowReads = 0;
};
