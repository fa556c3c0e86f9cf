#pragma once

#include "platform/x11/StageWindowSystem.h"

#include <QByteArray>
#include <QHash>
#include <memory>
#include <xcb/xcb.h>

class QSocketNotifier;

// The stage's window properties on X11, set and read on a private xcb connection:
// _NET_WM_WINDOW_TYPE_DOCK (through Qt, before the first show), _NET_WM_DESKTOP = all, no strut, and
// the XShape input region. Qt's transparent-for-input flag is not used: after a resize it keeps the
// old input rectangle, so the region is managed here.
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
    std::optional<bool> viewable(quint32 window) override;
    std::optional<double> serverAlpha(quint32 window) override;
    bool onActiveWorkspace(quint32 window) override;
    bool compositing() override;
    void stackOverDock(QWindow& window, quint32 dock) override;
    std::optional<int> level(quint32 window) override;
    std::optional<bool> stackedOver(quint32 window, quint32 dock) override;
    // Follows the owner of _NET_WM_CM_S<screen> through XFixes selection events, on a connection of
    // its own read when its socket wakes (no polling).
    void watchCompositing(std::function<void(bool)> changed) override;
    // Sets (YX-banded rectangles) or resets (none) the window's SHAPE bounding region.
    void setBoundingShape(QWindow& window, const std::optional<std::vector<QRect>>& rectangles) override;

private:
    void readCompositorEvents();

    xcb_atom_t atom(const char* name);
    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property);
    std::vector<xcb_atom_t> atoms(xcb_window_t window, xcb_atom_t property);
    // The root's child holding the window (a window manager's frame, or the window itself); 0 when gone.
    xcb_window_t topLevelOf(xcb_window_t window);
    bool windowManagerSupports(const char* hint);

    xcb_connection_t* m_connection = nullptr;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
    // The compositor watch: its connection, the socket notifier, XFixes' first event and the answer
    // last given.
    xcb_connection_t* m_watch = nullptr;
    std::unique_ptr<QSocketNotifier> m_watchNotifier;
    uint8_t m_fixesEvent = 0;
    bool m_compositing = false;
    std::function<void(bool)> m_compositingChanged;
};
