#pragma once

// Where a window stood and how big it was, kept across starts as desktop apps keep them: the
// normal frame (the frame's top-left corner and the content size) under "<key>.frame" and whether
// it was maximized under "<key>.maximized". A maximized window keeps the normal frame it had
// before, so un-maximizing after a restart gives that size back.
//
// restore() runs before the window is first shown. The saved size never exceeds the work area of
// the screen the window opens on (a smaller screen, a lower resolution since), and the saved
// corner is used only when the frame's middle lies on a screen; otherwise the window manager
// places the window. track() follows the window's normal frame while it is open; save() writes
// what track() saw. Main thread.
//
// centreOn() places a secondary window (About, Desktop Widget) over the middle of another
// window, kept inside that window's screen.

#include <QMargins>
#include <QRect>
#include <QString>

class QWindow;
class Settings;

namespace WindowFrame {

// The saved frame and state put on a window not yet shown; false when nothing was saved.
bool restore(QWindow& window, Settings& settings, const QString& key);
// Whether the window was left maximized. (A window that its QML shows as it completes may come
// up normal whatever restore() set: the caller maximizes it then.)
bool savedMaximized(const Settings& settings, const QString& key);
// Starts following the window's normal frame (the one before it was maximized).
void track(QWindow& window);
// Writes the window's normal frame and maximized state.
void save(const QWindow& window, Settings& settings, const QString& key);

// `saved` fitted to the work area `available`: no larger, and moved inside it.
QRect fitted(const QRect& saved, const QRect& available);
// The content geometry `content` whose frame (the content with the window manager's `margins`, its
// title bar and borders) lies wholly inside `available`: the content gives up what the frame
// adds. A restored size is the content's, so before the frame is known it may stand out of the work
// area by its title bar, its lowest row cut by the edge and under the dock.
QRect fittedInside(const QRect& content, const QMargins& margins, const QRect& available);

// Places `window` (its size already known) over the middle of `over`, inside `over`'s screen.
void centreOn(QWindow& window, const QWindow& over);

} // namespace WindowFrame
