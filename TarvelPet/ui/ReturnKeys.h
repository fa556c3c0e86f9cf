#pragma once

// Return and Enter in the app's windows, as users of desktop apps expect them:
//
// - A focused push button is pressed by Return or Enter as it is by Space (Qt Quick's buttons
//   answer Space alone): one event filter on the application turns the key into Space for the
//   focused button. Check boxes, switches and radio buttons keep Space alone: Return there goes
//   on to the screen's default action.
// - A screen's own Return action (DSReturnKey) runs only while the screen shows and while nothing
//   focused takes the key itself: a text field or editor does its own job (adds the word, sends
//   the code, redeems the gift code), a push button is pressed, and focus outside the screen
//   (a sign-in prompt over it, another page) leaves the key to that part of the window.
//
// `install` is called by the design system when it is made (once per process; later calls do
// nothing). Main thread.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

class ReturnKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ReturnKeys& shared();
    static ReturnKeys* create(QQmlEngine*, QJSEngine*);

    // Puts the button filter on the application; nothing without one or when it is there.
    static void install();

    // Whether Return in `item` is the item's own: an editable text field or editor, or an enabled
    // push button (not checkable).
    Q_INVOKABLE static bool takesReturn(QQuickItem* item);
    // Whether a screen's own Return action may run with the keyboard focus on `focused`: nothing
    // focused, the focus on the screen or on an item that holds it (the window, its page), or on
    // an item of the screen that does not take Return itself.
    Q_INVOKABLE static bool leftToScreen(QQuickItem* screen, QQuickItem* focused);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    ReturnKeys() = default;
};
