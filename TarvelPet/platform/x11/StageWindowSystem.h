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

// How the stage's windows stand among the other windows (see StageWindowSystem::keepStacked).
struct StageStacking {
    // The kept windows, bottom to top; empty: nothing is kept.
    std::vector<quint32> windows;
    // The dock window the stage stands on (0: none to follow).
    quint32 dock = 0;
    // Above every window (the stage's level above windows), or below them (covered by every window).
    bool aboveWindows = true;

    bool operator==(const StageStacking&) const = default;
};

// What the stage's panels need from the window system beyond Qt: the window type and workspace
// properties, the input region that lets clicks through, the stacking the stage keeps itself, and
// what the X server says about a window. X11StageWindows is the real one (its own xcb connection);
// FakeStageWindows records and answers what a test sets.
//
// The stage's windows are unmanaged (override-redirect): no window manager frames them, so no frame
// takes the clicks that their input region lets through, and none moves, hides or restacks them. They
// stay where they are put on every workspace, and keep their own place in the stack.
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
    // Clicks reach the window exactly on these rectangles (device pixels of the window, YX-banded)
    // and pass through it everywhere else.
    virtual void setInputRegion(QWindow& window, const std::vector<QRect>& rectangles) = 0;
    // The server's view of a window: mapped and viewable; none when the server does not know it.
    virtual std::optional<bool> viewable(quint32 window) = 0;
    // The opacity the server holds for a window (0…1); none when the window has no opacity set.
    virtual std::optional<double> serverAlpha(quint32 window) = 0;
    // The window is on the current workspace (or on all of them); true when that cannot be told.
    virtual bool onActiveWorkspace(quint32 window) = 0;
    // A compositing manager runs (without one, transparent windows show black).
    virtual bool compositing() = 0;
    // From now on keeps `stacking.windows` in this order, at once and whenever another window is
    // mapped or stacked where it should not be: above the dock and every window a window manager
    // manages (below pop-up menus, tooltips and screen lockers, which are unmanaged too), or, below
    // windows, right above the desktop's own background windows. Replaces the windows kept before.
    virtual void keepStacked(const StageStacking& stacking) = 0;
    // Puts the kept windows in their place now (after one was shown again).
    virtual void restack() = 0;
    // Whether a kept window stands where it is kept; none when it is not kept or the server cannot
    // tell.
    virtual std::optional<bool> stackedInPlace(quint32 window) = 0;
    // Calls `unmapped` with a kept window each time one is unmapped (by the stage itself or behind
    // its back), from the main thread, until replaced.
    virtual void watchUnmapping(std::function<void(quint32 window)> unmapped) = 0;
    // The level the server holds for a window, as the stage numbers them: 19 while its state keeps
    // it above other windows, 0 otherwise; none when the server cannot tell.
    virtual std::optional<int> level(quint32 window) = 0;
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
    void setInputRegion(QWindow& window, const std::vector<QRect>& rectangles) override;
    std::optional<bool> viewable(quint32 window) override;
    std::optional<double> serverAlpha(quint32 window) override;
    bool onActiveWorkspace(quint32 window) override;
    bool compositing() override { return compositor; }
    void keepStacked(const StageStacking& stacking) override;
    void restack() override { ++restacks; }
    std::optional<bool> stackedInPlace(quint32 window) override;
    void watchUnmapping(std::function<void(quint32)> unmapped) override { unmappedWatcher = std::move(unmapped); }
    std::optional<int> level(quint32 window) override;
    void watchCompositing(std::function<void(bool)> changed) override { compositingChanged = std::move(changed); }
    void setBoundingShape(QWindow& window, const std::optional<std::vector<QRect>>& rectangles) override;
    // A compositing manager starts or stops: the answer changes and the watcher is told.
    void setCompositor(bool on);

    bool compositor = true;
    std::set<const QWindow*> prepared;
    std::set<const QWindow*> onAllWorkspaces;
    std::map<const QWindow*, bool> passThrough;
    // The input region last set per window (a pass-through sets it empty, a reset removes it).
    std::map<const QWindow*, std::vector<QRect>> inputRegion;
    int inputRegionCalls = 0;
    // The last bounding region set per window (none: reset) and how many times one was set.
    std::map<const QWindow*, std::optional<std::vector<QRect>>> boundingShape;
    int boundingShapeCalls = 0;
    std::function<void(bool)> compositingChanged;
    // Answers set by the test; a window not listed is viewable exactly while its QWindow is visible.
    std::map<quint32, bool> viewableOverride;
    std::set<quint32> elsewhere; // windows on another workspace
    // Every stacking asked for, in order, and how often the kept windows were put in place; the
    // levels and stacking the server reports (windows not listed: unknown).
    std::vector<StageStacking> stackings;
    int restacks = 0;
    std::function<void(quint32)> unmappedWatcher;
    std::map<quint32, int> levels;
    std::map<quint32, bool> inPlace;
};
