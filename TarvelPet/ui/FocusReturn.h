#pragma once

// Where the keyboard focus goes when a sheet or a question of a window closes, as desktop dialogs
// do: back to what opened it (its opener), else to the first control of the part of the window
// that shows (its home: the main window's page area), else to the window's first Tab stop. Never
// nowhere, and never to a control of a page that is not showing.
//
// The opener is the control the user acted on last in that window: the one pressed with the
// pointer (a card or a button, which keep no focus when clicked) unless a key was pressed since,
// else the control that has the keyboard focus. DSSheet and DSDialog take it as they open and give
// the focus back as they close; the tour gives it to the home as it ends.
//
// One event filter on the application sees the pointer presses and the keys (`install`, called
// when the design system is made; later calls do nothing). Main thread.

#include <QHash>
#include <QObject>
#include <QPointer>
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
    // takes the focus, else to the home's first control (focusHome). Nothing while the focus is
    // inside another sheet or question that is still open (it keeps its own).
    Q_INVOKABLE static void giveBack(QQuickItem* opener, QQuickItem* inWindow);
    // Gives the focus of the window of `inWindow` to its home's first control, else to the
    // window's first Tab stop; false when it has none.
    Q_INVOKABLE static bool focusHome(QQuickItem* inWindow);
    // The part of its window whose first control takes the focus when nothing else can.
    Q_INVOKABLE static void setHome(QQuickItem* home);
    // The first Tab stop inside `within` that shows and is enabled, in Tab order; null when none.
    Q_INVOKABLE static QQuickItem* firstControl(QQuickItem* within);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    FocusReturn() = default;

    // Forgets what it kept of a window once the window goes.
    void watch(QQuickWindow* window);
    // How the focus is given back: shown by the ring after a key, as after Tab; not after a click.
    Qt::FocusReason reason(QQuickWindow* window) const;

    // The control each window's last pointer press landed on, until a key is pressed there.
    QHash<QQuickWindow*, QPointer<QQuickItem>> m_pressed;
    QHash<QQuickWindow*, QPointer<QQuickItem>> m_homes;
    // Whether the user's last act in each window was a key (else a pointer press).
    QHash<QQuickWindow*, bool> m_keyedLast;
    QHash<QQuickWindow*, QMetaObject::Connection> m_watched;
};
