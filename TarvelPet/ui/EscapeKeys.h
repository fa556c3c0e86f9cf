#pragma once

// Escape in every window of the app: it closes what opened last in the window the key arrives at,
// its topmost sheet or question, when that one lets Escape close it (`escapeArmed`, as DSSheet
// and DSDialog publish it).
//
// The sheets' own Escape (a shortcut of their window) answers first wherever the window system
// names the window as the one with the keys. Where it does not, as after a window made anew
// (another person signed in) while the desktop still counted the old one, the key still reaches
// the window, and this filter on the application closes the sheet there. A pop-up menu, a field
// or a sheet that answers Escape itself (`escapeArmed` false) keeps the key.
//
// `install` is called by the design system when it is made (once per process; later calls do
// nothing). Main thread.

#include <QObject>

class QQuickWindow;

class EscapeKeys : public QObject {
    Q_OBJECT

public:
    static void install();

    // The sheet, question or menu that lies on top of the window's others now, or null.
    static QObject* topPopup(QQuickWindow* window);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    EscapeKeys() = default;
};
