#pragma once

// The app's face on the desktop: its icon (the paw on the warm rounded square of the menu entry,
// packaging/tarvelpet.svg) drawn at the sizes window managers, task bars and trays ask for. The
// icon is set on the application, so every window the app opens carries it (_NET_WM_ICON on X11)
// and the task bar shows it rather than a generic window. The tray shows the same icon: its
// colours read on light and dark panels alike.

#include <QIcon>

namespace AppIdentity {

// The app icon at 16 to 256 px; an empty icon when the picture cannot be drawn.
QIcon icon();
// Gives the application its icon (call once the QGuiApplication exists).
void apply();

} // namespace AppIdentity
