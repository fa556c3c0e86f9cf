#include "platform/DockAccess.h"

#include "platform/DockSource.h"
#include "platform/x11/X11DockSource.h"

#include <QGuiApplication>

namespace {

std::function<bool()>& probe()
{
    static std::function<bool()> installed;
    return installed;
}

} // namespace

bool DockAccess::canSnapshot(DockSource& source)
{
    return source.usable() && std::holds_alternative<quint32>(source.findDock());
}

bool DockAccess::isTrusted()
{
    if (probe())
        return probe()();
    // Without an X11 display (offscreen, a bare Wayland session) there is no dock layer at all;
    // connecting would only fail.
    if (QGuiApplication::platformName() != QStringLiteral("xcb") && qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    static X11DockSource* source = new X11DockSource();
    return canSnapshot(*source);
}

void DockAccess::setProbe(std::function<bool()> replacement)
{
    probe() = std::move(replacement);
}
