#include "ui/FocusReturn.h"

#include "ui/PageLife.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// An item the keyboard can be on: a Tab stop or a text field that takes typing.
bool isControl(const QQuickItem* item)
{
    if (!item)
        return false;
    if (item->activeFocusOnTab())
        return true;
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
           && !item->property("readOnly").toBool();
}

// The control an item belongs to: itself or its nearest ancestor that is one.
QQuickItem* controlOf(QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem())
        if (isControl(at))
            return at;
    return nullptr;
}

bool usable(const QQuickItem* item)
{
    return item && item->isEnabled() && PageLife::isShowing(item);
}

bool contains(const QQuickItem* outer, const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at == outer)
            return true;
    return false;
}

// Whether the item lies in a sheet, a question or a menu that is open (a pop-up's own item shows).
bool inOpenPopup(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at->inherits("QQuickPopupItem") && at->isVisible())
            return true;
    return false;
}

} // namespace

FocusReturn& FocusReturn::shared()
{
    static FocusReturn* instance = new FocusReturn;
    return *instance;
}

FocusReturn* FocusReturn::create(QQmlEngine*, QJSEngine*)
{
    install();
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

void FocusReturn::install()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(&shared());
}

bool FocusReturn::eventFilter(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        return false;
    // A window hears of the event before its items: a key, or a press on nothing that takes the
    // focus, leaves the window without a pressed opener.
    if (auto* window = qobject_cast<QQuickWindow*>(receiver)) {
        watch(window);
        m_pressed.remove(window);
        m_keyedLast.insert(window, type == QEvent::KeyPress);
        return false;
    }
    if (type != QEvent::MouseButtonPress)
        return false;
    auto* item = qobject_cast<QQuickItem*>(receiver);
    if (!item || !item->window())
        return false;
    if (QQuickItem* control = controlOf(item))
        m_pressed.insert(item->window(), control);
    return false;
}

QQuickItem* FocusReturn::opener(QQuickItem* inWindow)
{
    QQuickWindow* window = inWindow ? inWindow->window() : nullptr;
    if (!window)
        return nullptr;
    QQuickItem* pressed = shared().m_pressed.value(window);
    if (usable(pressed))
        return pressed;
    QQuickItem* focused = window->activeFocusItem();
    if (isControl(focused) && usable(focused))
        return focused;
    return nullptr;
}

void FocusReturn::giveBack(QQuickItem* opener, QQuickItem* inWindow)
{
    QQuickWindow* window = inWindow ? inWindow->window() : nullptr;
    if (!window)
        return;
    if (inOpenPopup(window->activeFocusItem()))
        return;
    if (usable(opener) && opener->window() == window) {
        opener->forceActiveFocus(shared().reason(window));
        return;
    }
    focusHome(inWindow);
}

bool FocusReturn::focusHome(QQuickItem* inWindow)
{
    QQuickWindow* window = inWindow ? inWindow->window() : nullptr;
    if (!window)
        return false;
    QQuickItem* home = shared().m_homes.value(window);
    QQuickItem* first = usable(home) ? firstControl(home) : nullptr;
    if (!first)
        first = firstControl(window->contentItem());
    if (!first)
        return false;
    first->forceActiveFocus(shared().reason(window));
    return true;
}

void FocusReturn::setHome(QQuickItem* home)
{
    if (!home || !home->window())
        return;
    shared().watch(home->window());
    shared().m_homes.insert(home->window(), home);
}

QQuickItem* FocusReturn::firstControl(QQuickItem* within)
{
    if (!within || !within->window() || !within->isVisible())
        return nullptr;
    if (isControl(within) && within->isEnabled())
        return within;
    // The chain goes down into the item first, in Tab order: the first stop it reaches is the
    // item's own, or, when that stop lies outside, the item has none.
    QQuickItem* next = within->nextItemInFocusChain(true);
    if (!next || next == within || !contains(within, next) || !next->isEnabled())
        return nullptr;
    return next;
}

void FocusReturn::watch(QQuickWindow* window)
{
    if (m_watched.contains(window))
        return;
    m_watched.insert(window, connect(window, &QObject::destroyed, this, [this, window] {
        m_pressed.remove(window);
        m_homes.remove(window);
        m_keyedLast.remove(window);
        m_watched.remove(window);
    }));
}

Qt::FocusReason FocusReturn::reason(QQuickWindow* window) const
{
    // After a key the ring shows where the focus went, as after Tab; after a click it does not.
    return m_keyedLast.value(window) ? Qt::ShortcutFocusReason : Qt::PopupFocusReason;
}

#include "moc_FocusReturn.cpp"
