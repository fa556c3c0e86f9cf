/*
 * Stands in for the window system without contacting an X server. Requests are recorded in public
 * members, as the latest state per window, a growing list or a count, and queries answer from
 * members a test fills in.
 */
#include "platform/x11/StageWindowSystem.h"

#include <QWindow>

void FakeStageWindows::prepare(QWindow& window)
{
    prepared.insert(&window);
}

void FakeStageWindows::placeOnAllWorkspaces(QWindow& window)
{
    onAllWorkspaces.insert(&window);
}

void FakeStageWindows::setPassThrough(QWindow& window, bool on)
{
    passThrough[&window] = on;
    if (on)
        inputRegion[&window] = {};
    else
        inputRegion.erase(&window);
}

void FakeStageWindows::setInputRegion(QWindow& window, const std::vector<QRect>& rectangles)
{
    inputRegion[&window] = rectangles;
    ++inputRegionCalls;
}

std::optional<bool> FakeStageWindows::viewable(quint32 window)
{
    if (auto it = viewableOverride.find(window); it != viewableOverride.end())
        return it->second;
    return std::nullopt;
}

std::optional<double> FakeStageWindows::serverAlpha(quint32)
{
    return std::nullopt;
}

bool FakeStageWindows::onActiveWorkspace(quint32 window)
{
    return !elsewhere.contains(window);
}

void FakeStageWindows::setBoundingShape(QWindow& window, const std::optional<std::vector<QRect>>& rectangles)
{
    // A reset is stored as an empty optional, so it differs from a window whose shape was never
    // set.
    boundingShape[&window] = rectangles;
    ++boundingShapeCalls;
}

void FakeStageWindows::setCompositor(bool on)
{
    // Set before the call, so a watcher that asks compositing() gets the new answer.
    compositor = on;
    if (compositingChanged)
        compositingChanged(on);
}

void FakeStageWindows::keepStacked(const StageStacking& stacking)
{
    stackings.push_back(stacking);
}

std::optional<int> FakeStageWindows::level(quint32 window)
{
    if (auto it = levels.find(window); it != levels.end())
        return it->second;
    return std::nullopt;
}

std::optional<bool> FakeStageWindows::stackedInPlace(quint32 window)
{
    if (auto it = inPlace.find(window); it != inPlace.end())
        return it->second;
    return std::nullopt;
}
