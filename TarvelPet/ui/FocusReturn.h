#pragma once

// Where the keyboard focus goes when a sheet or a question of a window closes, as desktop dialogs
// do: back to what opened it (its opener), else to the first control of the part of the window
// that shows (its home: the main window's page area), else to the window's first Tab stop. Never
// nowhere, and never to a control of a page that is not showing.
//
// The opener is the control the user acted on last in that window: the one pressed with the
// pointer (a card or a button, which keep no focus when clicked; also one whose press only its
// pointer handlers heard, such as a right click that opens a menu at the pointer) unless a key
// was pressed since, else the control that has the keyboard focus. A row of a menu stands for what opened the menu,
// so that a question chosen from a menu goes back to the menu's button. DSSheet, DSDialog and DSMenu
// take it as they open and give the focus back as they close; the tour gives it to the home as it
// ends.
//
// The focus is never left on nothing or on something hidden in a window that has a home: when the
// focused control hides itself or is turned off (a button that goes once pressed, a step that
// moves on while a file dialog is up), the focus goes to the next control of the same part of the
// window that shows (for a control turned off that still shows, of the nearest part around it that
// has another), else to the home's first control; when its page went from view (another page
// shown in its place, or made anew), to the first control of the page shown now, past its Back
// (passOver); inside an open sheet or question, to its
// next control that shows; never, in any of these, to a button that removes, adopts or spends (a
// DSButton marked `weighty`: taking a pet off the ledge, Adopt, Delete), where one more Space
// would do what nobody asked; a window made anew (after a sign-out) gives
// it to the home's first control once that shows. Focus the app gives is given as Tab gives it, so
// that its ring shows as after Tab.
//
// One event filter on the application sees the pointer presses and the keys (`install`, called
// when the design system is made; later calls do nothing). Main thread.

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

class FocusReturn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FocusReturn& shared();
    static FocusReturn* create(QQmlEngine*, QJSEngine*);

    // Puts the filter on the application; nothing without one or when it is there.
    static void install();

    // The control that opens something now in the window of `inWindow`, or null.
    Q_INVOKABLE static QQuickItem* opener(QQuickItem* inWindow);
    // Gives the keyboard focus of the window of `inWindow` back: to `opener` while it shows and
    // takes the focus; where it shows but was turned off, to the control after it in the nearest
    // part around it that has one; else to the home's first control (focusHome). Nothing while the focus is
    // inside another sheet or question that is still open (it keeps its own).
    Q_INVOKABLE static void giveBack(QQuickItem* opener, QQuickItem* inWindow);
    // Gives the focus of the window of `inWindow` to its home's first control, else to the
    // window's first Tab stop; false when it has none.
    Q_INVOKABLE static bool focusHome(QQuickItem* inWindow);
    // The part of its window whose first control takes the focus when nothing else can.
    Q_INVOKABLE static void setHome(QQuickItem* home);
    // The first control inside `within`: a control put first there (preferFirst) that shows and
    // is enabled, else the first Tab stop that shows and is enabled, in Tab order, past the
    // controls passed by (passOver) and never a weighty one; a control passed by when nothing else
    // is there; null when none.
    Q_INVOKABLE static QQuickItem* firstControl(QQuickItem* within);
    // The first text field inside `within` that takes typing, shows and is enabled, in Tab order;
    // null when none. A sheet with a field opens with the keys in it.
    Q_INVOKABLE static QQuickItem* firstField(QQuickItem* within);
    // Puts `control` first in whatever part of the window holds it, ahead of the Tab stops before
    // it: where the focus goes to that part's first control (a window made anew, a sheet closed
    // with nothing to go back to), it goes there while it shows. The sign-in form's e-mail field
    // is so: what is typed after any sign-out goes into it. Kept while the control lives.
    Q_INVOKABLE static void preferFirst(QQuickItem* control);
    // Passes `control` by where the focus comes to its part of the window as a whole (a page shown
    // anew, a sheet closed with nothing to go back to): a page's Back, whose next Space would leave
    // the page, so the keys go to the page's first control after it. Tab still stops there, and it
    // takes the keys when its part has nothing else. Kept while the control lives.
    Q_INVOKABLE static void passOver(QQuickItem* control);
    // Gives the focus of the window of `inWindow` to its home's first control when nothing there
    // has it (a page that shows late in a window made anew); nothing otherwise.
    Q_INVOKABLE static void keepFocus(QQuickItem* inWindow);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    FocusReturn() = default;

    // Follows the window's focus, and forgets what it kept of the window once it goes.
    void watch(QQuickWindow* window);
    // The focus of the window moved: kept as the window's last control, or, where it went to
    // nothing, looked at again once the events of the move are over (settle).
    void focusMoved(QQuickWindow* window);
    void settle(QQuickWindow* window);
    // The control after `gone` in Tab order that can take the focus, inside `within` when given.
    static QQuickItem* nextControl(QQuickItem* gone, QQuickItem* within);
    // The control after `gone` in Tab order inside the nearest part around it that shows and holds
    // another control, below `home`; null when there is none.
    static QQuickItem* nearbyControl(QQuickItem* gone, QQuickItem* home);
    // How the app gives the focus: as Tab does, so that its ring shows.
    static constexpr Qt::FocusReason reason = Qt::TabFocusReason;

    // The control each window's last pointer press landed on, until a key is pressed there.
    QHash<QQuickWindow*, QPointer<QQuickItem>> m_pressed;
    // Where the last press landed when no control was sent it (only pointer handlers heard it).
    QHash<QQuickWindow*, QPointF> m_pressPoints;
    QHash<QQuickWindow*, QPointer<QQuickItem>> m_homes;
    // The control that had each window's focus last.
    QHash<QQuickWindow*, QPointer<QQuickItem>> m_focused;
    // The signals of the focused control that tell it hid or was turned off.
    QHash<QQuickWindow*, QList<QMetaObject::Connection>> m_focusWatch;
    // The windows whose focus is to be looked at again.
    QSet<QQuickWindow*> m_settling;
    // The controls put first in their part of the window, oldest first.
    QList<QPointer<QQuickItem>> m_preferred;
    // The controls passed by where the focus comes to their part of the window.
    QList<QPointer<QQuickItem>> m_passed;
    QHash<QQuickWindow*, QList<QMetaObject::Connection>> m_watched;
};
