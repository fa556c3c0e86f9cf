/*
 * Lets Return and Enter press the focused push button and decides when a screen may use the key
 * for its own action. An application-wide event filter answers the first need by sending the
 * button a Space event in place of the key; leftToScreen answers the second from the item tree and
 * takesReturn. Both share isPushButton, so a key that presses a button is not also left to the
 * screen.
 */
#include "ui/ReturnKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

bool isReturn(const QKeyEvent& key)
{
    // Enter on the number pad carries KeypadModifier, so that one is ignored; with Shift, Ctrl or
    // another modifier the key does not count.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isPushButton(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton") && !item->property("checkable").toBool();
}

bool contains(const QQuickItem* outer, const QQuickItem* item)
{
    for (const QQuickItem* p = item; p; p = p->parentItem())
        if (p == outer)
            return true;
    return false;
}

} // namespace

ReturnKeys& ReturnKeys::shared()
{
    static ReturnKeys* instance = new ReturnKeys;
    return *instance;
}

ReturnKeys* ReturnKeys::create(QQmlEngine*, QJSEngine*)
{
    install();
    // Without this the QML engine could delete an object that C++ keeps for the whole process.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

void ReturnKeys::install()
{
    static bool installed = false;
    // Without an application the flag stays false, so a later call can still install the filter.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(&shared());
}

bool ReturnKeys::takesReturn(QQuickItem* item)
{
    if (!item || !item->isEnabled())
        return false;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    return isPushButton(item);
}

bool ReturnKeys::leftToScreen(QQuickItem* screen, QQuickItem* focused)
{
    if (!screen)
        return false;
    // An item counts as containing itself, so focus on the screen itself also passes here.
    if (!focused || contains(focused, screen))
        return true;
    return contains(screen, focused) && !takesReturn(focused);
}

bool ReturnKeys::eventFilter(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isReturn(*key))
        return false;
    auto* item = qobject_cast<QQuickItem*>(receiver);
    if (!item || !item->hasActiveFocus() || !item->isVisible() || !item->isEnabled() || !isPushButton(item))
        return false;
    QKeyEvent space(type, Qt::Key_Space, key->modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "),
                    key->isAutoRepeat(), key->count());
    // The Space event comes back through this filter and passes, as it is not Return. Press and
    // release are both translated, since a button clicks on the release. If the button refuses
    // Space, the original key travels on.
    QCoreApplication::sendEvent(item, &space);
    key->setAccepted(space.isAccepted());
    return space.isAccepted();
}

#include "moc_ReturnKeys.cpp"
