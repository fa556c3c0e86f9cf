#include "ui/EscapeKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

// Popup.CloseOnEscape of a pop-up's close policy.
constexpr int closeOnEscape = 0x10;

// The layer of the window that holds its open pop-ups.
QQuickItem* overlayOf(QQuickWindow* window)
{
    QQuickItem* root = window ? window->contentItem() : nullptr;
    while (root && root->parentItem())
        root = root->parentItem();
    if (!root)
        return nullptr;
    for (QQuickItem* child : root->childItems())
        if (child->inherits("QQuickOverlay"))
            return child;
    return nullptr;
}

// The pop-up's own item in the overlay that lies on top of the others, or null.
QQuickItem* topPopupItem(QQuickWindow* window)
{
    QQuickItem* overlay = overlayOf(window);
    if (!overlay)
        return nullptr;
    // Drawn last is on top: the highest z, and among equals the later child. A tooltip is drawn
    // over everything but never takes the keys.
    QQuickItem* top = nullptr;
    for (QQuickItem* item : overlay->childItems()) {
        if (!item->inherits("QQuickPopupItem") || !item->isVisible())
            continue;
        QObject* popup = item->parent();
        if (!popup || popup->inherits("QQuickToolTip") || !popup->property("visible").toBool())
            continue;
        if (!top || item->z() >= top->z())
            top = item;
    }
    return top;
}

bool isEscape(const QVariant& sequence)
{
    const QKeySequence escape(Qt::Key_Escape);
    if (sequence.typeId() == QMetaType::QKeySequence)
        return sequence.value<QKeySequence>() == escape;
    if (sequence.typeId() == QMetaType::QString)
        return QKeySequence::fromString(sequence.toString(), QKeySequence::PortableText) == escape;
    bool isNumber = false;
    const int standard = sequence.toInt(&isNumber);
    return isNumber && standard > 0 && QKeySequence::keyBindings(QKeySequence::StandardKey(standard)).contains(escape);
}

// Whether `shortcut` (a Shortcut element) is on and answers Escape.
bool answersEscape(const QObject* shortcut)
{
    if (!shortcut->inherits("QQuickShortcut") || !shortcut->property("enabled").toBool())
        return false;
    if (isEscape(shortcut->property("sequence")))
        return true;
    const QVariantList sequences = shortcut->property("sequences").toList();
    return std::any_of(sequences.begin(), sequences.end(), [](const QVariant& s) { return isEscape(s); });
}

// Whether the object lies in the pop-up and shows: the item it belongs to is the pop-up's item or
// inside it, and visible; or it belongs to the pop-up itself.
bool showsIn(const QObject* object, const QObject* popup, const QQuickItem* popupItem)
{
    for (const QObject* at = object->parent(); at; at = at->parent()) {
        if (at == popup)
            return true;
        if (const auto* item = qobject_cast<const QQuickItem*>(at))
            return item->isVisible() && (item == popupItem || popupItem->isAncestorOf(item));
    }
    return false;
}

// An Escape shortcut of the pop-up's own that is on now, or null.
QObject* ownEscape(QObject* popup, QQuickItem* popupItem)
{
    for (QObject* scope : {static_cast<QObject*>(popupItem), popup}) {
        const QList<QObject*> objects = scope->findChildren<QObject*>();
        for (QObject* object : objects)
            if (answersEscape(object) && showsIn(object, popup, popupItem))
                return object;
    }
    return nullptr;
}

bool isPlainEscape(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void EscapeKeys::install()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    static EscapeKeys* keys = new EscapeKeys;
    QCoreApplication::instance()->installEventFilter(keys);
}

QObject* EscapeKeys::topPopup(QQuickWindow* window)
{
    // A pop-up's own item is made by, and belongs to, the pop-up.
    QQuickItem* top = topPopupItem(window);
    return top ? top->parent() : nullptr;
}

QObject* EscapeKeys::answer(QQuickWindow* window, const char** method)
{
    QQuickItem* item = topPopupItem(window);
    QObject* popup = item ? item->parent() : nullptr;
    if (!popup)
        return nullptr;
    const QVariant armed = popup->property("escapeArmed");
    if (armed.toBool()) {
        *method = "close";
        return popup;
    }
    if (QObject* shortcut = ownEscape(popup, item)) {
        *method = "activated";
        return shortcut;
    }
    if (!armed.isValid() && (popup->property("closePolicy").toInt() & closeOnEscape) != 0) {
        *method = "close";
        return popup;
    }
    return nullptr;
}

bool EscapeKeys::eventFilter(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !isPlainEscape(event))
        return false;
    // The window hears of the key before its items; the override goes to the focused item, or to
    // the window when nothing has the focus.
    auto* window = qobject_cast<QQuickWindow*>(receiver);
    if (!window && type == QEvent::ShortcutOverride)
        if (auto* item = qobject_cast<QQuickItem*>(receiver))
            window = item->window();
    if (!window)
        return false;
    const char* method = nullptr;
    QObject* target = answer(window, &method);
    if (!target)
        return false;
    // The override claims the key from the window's shortcuts: it comes back as a key press.
    event->accept();
    if (type == QEvent::KeyPress)
        QMetaObject::invokeMethod(target, method);
    return true;
}

#include "moc_EscapeKeys.cpp"
