#pragma once

// Escape in every window of the app: it answers the overlay on top of the window the key arrives
// at (a sheet, a question, a dialog, a menu or a picker), found afresh at each key from what the
// window shows, so that nothing an overlay left behind as it closed (by Escape, a button, the
// pointer, a change of page or code) can hold the key after it.
//
// The top overlay is the highest one that shows and is not a tooltip (a tooltip is drawn over the
// rest but never takes the keys). It answers Escape
//   - by closing, when it says so (`escapeArmed`, as DSSheet, DSDialog and DSMenu publish it);
//   - else through its own Escape shortcut, when one inside it is on (a sheet whose content takes
//     Escape itself: a profile that keeps it while a paper is handed in, a header's Cancel);
//   - else by closing, when its close policy asks Escape to close it (a plain menu or picker).
// An overlay that answers none of these ways keeps the key for its focused control.
//
// The filter claims the key before the window's shortcuts are looked at (the shortcut override),
// then answers it as the key press reaches the window. Qt's own Escape shortcuts of the overlays
// answer only in the window the window system names as the one with the keys, only when no other
// shortcut matches the key too, and not for a menu whose window lost the keyboard: one Escape taken
// here for every window leaves none of that to chance. Without an overlay the key goes on as ever.
//
// `install` is called by the design system when it is made (once per process; later calls do
// nothing). Main thread.

#include <QObject>

class QQuickItem;
class QQuickWindow;

class EscapeKeys : public QObject {
    Q_OBJECT

public:
    static void install();

    // The sheet, question or menu that lies on top of the window's others now, or null.
    static QObject* topPopup(QQuickWindow* window);
    // What Escape does in the window now: the object to call and its method ("close", or an
    // Escape shortcut's "activated"); null when nothing of an overlay answers it.
    static QObject* answer(QQuickWindow* window, const char** method);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    EscapeKeys() = default;
};
