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
