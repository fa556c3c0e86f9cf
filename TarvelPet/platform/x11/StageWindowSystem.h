#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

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
    // Stacks the window directly above the dock window (above the window manager's frame around
    // it): the ledge lies on the dock. Asks the window manager when one runs.
    virtual void stackOverDock(QWindow& window, quint32 dock) = 0;
    // The level the server holds for a window, as the stage numbers them: 19 while its state keeps
    // it above other windows, 0 otherwise; none when the server cannot tell.
    virtual std::optional<int> level(quint32 window) = 0;
    // Whether the window is stacked above the dock window; none when either is unknown.
    virtual std::optional<bool> stackedOver(quint32 window, quint32 dock) = 0;
    // Calls `changed` with the new answer of compositing() each time a compositing manager starts or
    // stops, from the main thread, until replaced (an empty function stops the calls).
    virtual void watchCompositing(std::function<void(bool compositing)> changed) = 0;
    // The window's bounding region: only these rectangles (window pixels, YX-banded) show, and take
    // clicks; none: the whole window (the default).
    virtual void setBoundingShape(QWindow& window, const std::optional<std::vector<QRect>>& rectangles) = 0;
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
    void stackOverDock(QWindow& window, quint32 dock) override;
    std::optional<int> level(quint32 window) override;
    std::optional<bool> stackedOver(quint32 window, quint32 dock) override;
    void watchCompositing(std::function<void(bool)> changed) override { compositingChanged = std::move(changed); }
    void setBoundingShape(QWindow& window, const std::optional<std::vector<QRect>>& rectangles) override;
    // A compositing manager starts or stops: the answer changes and the watcher is told.
    void setCompositor(bool on);

    bool compositor = true;
    std::set<const QWindow*> prepared;
    std::set<const QWindow*> onAllWorkspaces;
    std::map<const QWindow*, bool> passThrough;
    // The last bounding region set per window (none: reset) and how many times one was set.
    std::map<const QWindow*, std::optional<std::vector<QRect>>> boundingShape;
    int boundingShapeCalls = 0;
    std::function<void(bool)> compositingChanged;
    // Answers set by the test; a window not listed is viewable exactly while its QWindow is visible.
    std::map<quint32, bool> viewableOverride;
    std::set<quint32> elsewhere; // windows on another workspace
    // The docks each window was stacked over, in order; the levels and stacking the server reports
    // (windows not listed: unknown).
    std::map<const QWindow*, std::vector<quint32>> stackedOverDocks;
    std::map<quint32, int> levels;
    std::map<quint32, bool> overDock;
};
