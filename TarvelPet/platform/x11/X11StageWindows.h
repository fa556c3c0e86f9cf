#pragma once

#include "platform/x11/StageWindowSystem.h"

#include <xcb/xcb.h>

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

private:
    xcb_atom_t atom(const char* name);
    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
};
