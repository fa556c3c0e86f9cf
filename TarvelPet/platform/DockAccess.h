#pragma once

#include <functional>

class DockSource;

// Whether the app can see the dock: the counterpart of being trusted to read other apps' windows.
// On Linux no permission is asked; the dock layer either can make a snapshot or it cannot. It can on
// any X11 display (XWayland included), where a dock window is read or, when none exists, the
// primary screen's work area stands in for it; it cannot without a display or without screens.
// Onboarding, the settings page and the daily usage snapshot ask it. Main thread.
namespace DockAccess {

// The app's answer: a DockSource of its own on the app's display (made at first use and kept)
// can find a dock or its stand-in. Replaced in tests by setProbe.
bool isTrusted();

// The answer for one dock source: it is usable and finds a dock or the work area's stand-in.
bool canSnapshot(DockSource& source);

// Replaces the app's answer (tests); an empty function restores it.
void setProbe(std::function<bool()> probe);

} // namespace DockAccess
