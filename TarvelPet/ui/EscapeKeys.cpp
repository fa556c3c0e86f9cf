#include "ui/EscapeKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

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
    QQuickItem* overlay = overlayOf(window);
    if (!overlay)
        return nullptr;
    // Drawn last is on top: the highest z, and among equals the later child.
    QQuickItem* top = nullptr;
    for (QQuickItem* item : overlay->childItems()) {
        if (!item->inherits("QQuickPopupItem") || !item->isVisible())
            continue;
        if (!top || item->z() >= top->z())
            top = item;
    }
    // A pop-up's own item is made by, and belongs to, the pop-up.
    return top ? top->parent() : nullptr;
}

bool EscapeKeys::eventFilter(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // The window hears of the key before its items.
    auto* window = qobject_cast<QQuickWindow*>(receiver);
    if (!window)
        return false;
    QObject* popup = topPopup(window);
    if (!popup || !popup->property("escapeArmed").toBool())
        return false;
    QMetaObject::invokeMethod(popup, "close");
    key->accept();
    return true;
}

#include "moc_EscapeKeys.cpp"
