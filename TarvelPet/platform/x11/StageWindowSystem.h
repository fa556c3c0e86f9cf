#pragma once

#include <QRectF>
#include <QString>
#include <map>
#include <optional>
#include <set>

class QWindow;

// What the stage's panels need from the window system beyond Qt: the window type and workspace
// properties, the input region that lets clicks through, and what the X server says about a window.
// X11StageWindows is the real one (its own xcb connection); FakeStageWindows records and answers
// what a test sets.
class StageWindowSystem {
public:
    virtual ~StageWindowSystem() = default;

    // Before the first show: marks the window as a dock-type window.
    virtual void prepare(QWindow& window) = 0;
    // After the native window exists, before it is mapped: on every workspace, never a strut.
    virtual void placeOnAllWorkspaces(QWindow& window) = 0;
    // Clicks pass through the whole window (an empty input region) or reach it (the default region,
    // which follows the window's size).
    virtual void setPassThrough(QWindow& window, bool passThrough) = 0;
    // The server's view of a window: mapped and viewable; none when the server does not know it.
    virtual std::optional<bool> viewable(quint32 window) = 0;
    // The opacity the server holds for a window (0…1); none when the window has no opacity set.
    virtual std::optional<double> serverAlpha(quint32 window) = 0;
    // The window is on the current workspace (or on all of them); true when that cannot be told.
    virtual bool onActiveWorkspace(quint32 window) = 0;
    // A compositing manager runs (without one, transparent windows show black).
    virtual bool compositing() = 0;
};

class FakeStageWindows final : public StageWindowSystem {
public:
    void prepare(QWindow& window) override;
    void placeOnAllWorkspaces(QWindow& window) override;
    void setPassThrough(QWindow& window, bool passThrough) override;
    std::optional<bool> viewable(quint32 window) override;
    std::optional<double> serverAlpha(quint32 window) override;
    bool onActiveWorkspace(quint32 window) override;
    bool compositing() override { return compositor; }

    bool compositor = true;
    std::set<const QWindow*> prepared;
    std::set<const QWindow*> onAllWorkspaces;
    std::map<const QWindow*, bool> passThrough;
    // Answers set by the test; a window not listed is viewable exactly while its QWindow is visible.
    std::map<quint32, bool> viewableOverride;
    std::set<quint32> elsewhere; // windows on another workspace
};
