#include "ui/FocusReturn.h"

#include "ui/PageLife.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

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

// The item of the open sheet, question or menu the item lies in (a pop-up's own item that shows),
// or null.
QQuickItem* openPopupOf(QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem())
        if (at->inherits("QQuickPopupItem") && at->isVisible())
            return at;
    return nullptr;
}

bool inOpenPopup(QQuickItem* item)
{
    return openPopupOf(item) != nullptr;
}

// Whether the item does something with the keys itself: anything but a focus scope that has no
// key handling of its own (a Loader or FocusScope holds the focus only for what lies inside it).
bool takesKeysItself(const QQuickItem* item)
{
    if (!(item->flags() & QQuickItem::ItemIsFocusScope))
        return true;
    // Keys.on… handlers live in the item's attached Keys object, a child of the item.
    const QList<QObject*> attached = item->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(attached.begin(), attached.end(),
                       [](const QObject* child) { return child->inherits("QQuickKeysAttached"); });
}

// A row of a menu stands for what opened the menu: the question or submenu a row opens gives the
// focus back to the control the menu belongs to (the menu's `opener`), not to the row, which goes
// with the menu. Rows of a submenu go back through each menu to the first.
QQuickItem* throughMenus(QQuickItem* item)
{
    for (int depth = 0; item && depth < 8; ++depth) {
        QQuickItem* popupItem = item;
        while (popupItem && !popupItem->inherits("QQuickPopupItem"))
            popupItem = popupItem->parentItem();
        // A pop-up's own item is made by, and belongs to, the pop-up.
        QObject* menu = popupItem ? popupItem->parent() : nullptr;
        if (!menu || !menu->inherits("QQuickMenu"))
            return item;
        auto* opener = qvariant_cast<QQuickItem*>(menu->property("opener"));
        if (!opener)
            return item;
        item = opener;
    }
    return item;
}

// The topmost item that shows under a point of the scene, inside `item` (a child drawn above
// its siblings first); null when the point lies outside it.
// A tool tip's own item: it shows over what the pointer rests on and hears no press.
bool isToolTip(const QQuickItem* item)
{
    return item->inherits("QQuickPopupItem") && item->parent() && item->parent()->inherits("QQuickToolTip");
}

// The item at a point of the scene, topmost first; a tool tip over the point is looked through.
QQuickItem* itemAt(QQuickItem* item, QPointF scene)
{
    if (!item || !item->isVisible() || isToolTip(item))
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if (QQuickItem* found = itemAt(*child, scene))
            return found;
    // The layer of the pop-ups is no item of its own where none of them lies.
    if (item->inherits("QQuickOverlay"))
        return nullptr;
    return item->contains(item->mapFromScene(scene)) ? item : nullptr;
}

// A control whose press removes, adopts or spends (its `weighty` is set, as a destructive
// button's is): the app never lands the keys on it of its own accord, so that a Space typed at
// once never takes a pet off the ledge, adopts one or pays. Tab and the pointer still reach it,
// and the keys go back to it when it opened what closed.
bool isWeighty(const QQuickItem* item)
{
    return item && item->property("weighty").toBool();
}

// The part of `home` that holds `item`: the child of home it lies in (a page of the window).
QQuickItem* partOf(QQuickItem* item, const QQuickItem* home)
{
    while (item && item->parentItem() != home)
        item = item->parentItem();
    return item;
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
        m_pressPoints.remove(window);
        // Where it landed, for a press that only pointer handlers hear (a card's right click that
        // opens its menu at the pointer): its items are not sent the event.
        if (type == QEvent::MouseButtonPress)
            m_pressPoints.insert(window, static_cast<QMouseEvent*>(event)->scenePosition());
        return false;
    }
    if (type != QEvent::MouseButtonPress)
        return false;
    auto* item = qobject_cast<QQuickItem*>(receiver);
    if (!item || !item->window())
        return false;
    if (QQuickItem* control = controlOf(item)) {
        m_pressed.insert(item->window(), control);
        m_pressPoints.remove(item->window());
    }
    return false;
}

QQuickItem* FocusReturn::opener(QQuickItem* inWindow)
{
    QQuickWindow* window = inWindow ? inWindow->window() : nullptr;
    if (!window)
        return nullptr;
    QQuickItem* pressed = throughMenus(shared().m_pressed.value(window));
    if (!pressed && shared().m_pressPoints.contains(window))
        pressed = controlOf(itemAt(window->contentItem(), shared().m_pressPoints.value(window)));
    if (usable(pressed))
        return pressed;
    QQuickItem* focused = throughMenus(window->activeFocusItem());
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
    opener = throughMenus(opener);
    if (usable(opener) && opener->window() == window) {
        opener->forceActiveFocus(reason);
        return;
    }
    // An opener that shows but was turned off meanwhile (Adopt, while the adoption it asked for
    // runs) hands on to the control next to it where the person is, not to the page's top.
    if (opener && opener->window() == window && !opener->isEnabled() && PageLife::isShowing(opener)) {
        if (QQuickItem* next = nearbyControl(opener, shared().m_homes.value(window))) {
            next->forceActiveFocus(reason);
            return;
        }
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
    first->forceActiveFocus(reason);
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
    for (const QPointer<QQuickItem>& preferred : std::as_const(shared().m_preferred))
        if (preferred && preferred != within && contains(within, preferred) && usable(preferred))
            return preferred;
    if (isControl(within) && within->isEnabled())
        return within;
    // The chain goes down into the item first, in Tab order: the first stop it reaches is the
    // item's own, or, when that stop lies outside, the item has none.
    QQuickItem* next = within->nextItemInFocusChain(true);
    if (!next || next == within || !contains(within, next) || !next->isEnabled())
        return nullptr;
    // A control passed by gives way to the next one inside, when there is one; a weighty one is
    // never chosen at all.
    const auto passed = [](const QQuickItem* item) {
        return std::any_of(shared().m_passed.cbegin(), shared().m_passed.cend(),
                           [item](const QPointer<QQuickItem>& kept) { return kept == item; });
    };
    if (!passed(next) && !isWeighty(next))
        return next;
    QQuickItem* passedBy = passed(next) ? next : nullptr;
    QQuickItem* at = next;
    for (int step = 0; step < 500; ++step) {
        at = at->nextItemInFocusChain(true);
        if (!at || at == next || at == within || !contains(within, at))
            break;
        if (!isControl(at) || !usable(at) || isWeighty(at))
            continue;
        if (!passed(at))
            return at;
        if (!passedBy)
            passedBy = at;
    }
    return passedBy;
}

QQuickItem* FocusReturn::firstField(QQuickItem* within)
{
    if (!within || !within->window() || !within->isVisible())
        return nullptr;
    const auto isField = [](const QQuickItem* item) {
        return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool()
               && item->activeFocusOnTab();
    };
    QQuickItem* first = nullptr;
    // Along the Tab order inside `within`, once round.
    for (QQuickItem* at = within->nextItemInFocusChain(true); at && at != first && contains(within, at);
         at = at->nextItemInFocusChain(true)) {
        if (isField(at) && usable(at))
            return at;
        if (!first)
            first = at;
        else if (at == within)
            break;
    }
    return nullptr;
}

void FocusReturn::passOver(QQuickItem* control)
{
    if (!control)
        return;
    QList<QPointer<QQuickItem>>& passed = shared().m_passed;
    passed.removeIf([](const QPointer<QQuickItem>& kept) { return kept.isNull(); });
    if (!passed.contains(control))
        passed.append(control);
}

void FocusReturn::preferFirst(QQuickItem* control)
{
    if (!control)
        return;
    QList<QPointer<QQuickItem>>& preferred = shared().m_preferred;
    preferred.removeIf([](const QPointer<QQuickItem>& kept) { return kept.isNull(); });
    if (!preferred.contains(control))
        preferred.append(control);
}

void FocusReturn::keepFocus(QQuickItem* inWindow)
{
    if (QQuickWindow* window = inWindow ? inWindow->window() : nullptr) {
        shared().watch(window);
        shared().focusMoved(window);
    }
}

void FocusReturn::watch(QQuickWindow* window)
{
    if (m_watched.contains(window))
        return;
    QList<QMetaObject::Connection> connections;
    connections << connect(window, &QQuickWindow::activeFocusItemChanged, this, [this, window] { focusMoved(window); });
    connections << connect(window, &QWindow::activeChanged, this, [this, window] { focusMoved(window); });
    connections << connect(window, &QObject::destroyed, this, [this, window] {
        m_pressed.remove(window);
        m_pressPoints.remove(window);
        m_homes.remove(window);
        m_focused.remove(window);
        m_settling.remove(window);
        for (const QMetaObject::Connection& connection : m_focusWatch.take(window))
            disconnect(connection);
        for (const QMetaObject::Connection& connection : m_watched.take(window))
            disconnect(connection);
    });
    m_watched.insert(window, connections);
}

void FocusReturn::focusMoved(QQuickWindow* window)
{
    QQuickItem* control = controlOf(window->activeFocusItem());
    if (usable(control)) {
        if (m_focused.value(window) == control)
            return;
        m_focused.insert(window, control);
        // Qt leaves the focus on a control that hides or is turned off: it is moved on from here.
        for (const QMetaObject::Connection& connection : m_focusWatch.take(window))
            disconnect(connection);
        // Looked at once the change is over: a control also hides while its window is being
        // taken down, when the window's items can no longer be asked anything.
        const auto gone = [this, watched = QPointer<QQuickWindow>(window)] {
            QMetaObject::invokeMethod(
                this,
                [this, watched] {
                    if (watched)
                        focusMoved(watched);
                },
                Qt::QueuedConnection);
        };
        m_focusWatch.insert(window, {connect(control, &QQuickItem::visibleChanged, this, gone),
                                     connect(control, &QQuickItem::enabledChanged, this, gone)});
        return;
    }
    // The focus went to nothing, or stays on a control that hid: the next control is chosen once
    // the change is over, and only if nothing took the focus meanwhile (a closing sheet gives it
    // back to its opener itself).
    if (m_settling.contains(window))
        return;
    m_settling.insert(window);
    QMetaObject::invokeMethod(
        this,
        [this, watched = QPointer<QQuickWindow>(window), window] {
            m_settling.remove(window);
            if (watched)
                settle(watched);
        },
        Qt::QueuedConnection);
}

void FocusReturn::settle(QQuickWindow* window)
{
    if (!window->isActive() || !m_homes.contains(window))
        return;
    QQuickItem* focused = window->activeFocusItem();
    if (usable(controlOf(focused)))
        return;
    QQuickItem* last = m_focused.value(window);
    if (QQuickItem* popup = openPopupOf(focused)) {
        // Inside an open sheet, question or menu the focus stays in it: on from the control of
        // it that hid or was turned off (a button that goes once pressed), else nowhere new (the
        // sheet holds it for its own keys, as when it opened).
        if (!last || last->window() != window || !contains(popup, last))
            return;
        QQuickItem* next = nextControl(last, popup);
        if (!next)
            next = firstControl(popup);
        if (next && next != last)
            next->forceActiveFocus(reason);
        return;
    }
    // Something that takes the keys itself and shows keeps them (a card that leads its own keys);
    // a scope that only held them for a control inside it (a page's loader, once its field hid or
    // went) does not.
    QQuickItem* root = window->contentItem();
    if (focused && focused != root && focused != root->parentItem() && focused->isVisible()
        && takesKeysItself(focused))
        return;
    QQuickItem* home = m_homes.value(window);
    QQuickItem* next = nullptr;
    if (last && last->window() == window) {
        // Back to the control that had it when it still shows (the window came back), else on
        // from there, inside the same part of the window; a control that shows but was turned off
        // (Adopt, while the adoption it asked for runs) hands on to the control next to it where
        // the person is, as giveBack does; a page that went from view (another page shown in its
        // place) hands the keys to the first control of the page shown now.
        if (usable(last))
            next = last;
        else if (!usable(home) || !contains(home, last))
            next = nextControl(last, nullptr);
        else if (PageLife::isShowing(partOf(last, home))) {
            if (!last->isEnabled() && PageLife::isShowing(last))
                next = nearbyControl(last, home);
            if (!next)
                next = nextControl(last, home);
        }
    }
    if (!next && usable(home))
        next = firstControl(home);
    if (next)
        next->forceActiveFocus(reason);
}

QQuickItem* FocusReturn::nearbyControl(QQuickItem* gone, QQuickItem* home)
{
    if (!gone || !home || !contains(home, gone))
        return nullptr;
    for (QQuickItem* part = gone->parentItem(); part && part != home; part = part->parentItem()) {
        if (!PageLife::isShowing(part))
            continue;
        if (QQuickItem* next = nextControl(gone, part); next && next != gone)
            return next;
    }
    return nullptr;
}

QQuickItem* FocusReturn::nextControl(QQuickItem* gone, QQuickItem* within)
{
    // The chain is walked from where the control stood; a control that hides keeps its place.
    // Inside an open pop-up the chain goes round its own controls; elsewhere it skips them.
    const bool inPopup = within && inOpenPopup(within);
    QQuickItem* at = gone;
    for (int step = 0; step < 500; ++step) {
        at = at->nextItemInFocusChain(true);
        if (!at || at == gone)
            return nullptr;
        if (within && !contains(within, at))
            continue;
        if (isControl(at) && usable(at) && !isWeighty(at) && (inPopup || !inOpenPopup(at)))
            return at;
    }
    return nullptr;
}

#include "moc_FocusReturn.cpp"
