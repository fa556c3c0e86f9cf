#include "DSAccessible.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QtMath>

namespace {

// The function DSSlider steps by, as its arrow keys do; its presence marks a design-system slider.
const char* const dsSliderStep = "step";

QAccessibleInterface* dsAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks once per class of the object, the most derived first: answer there or not at all.
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (DSMenuItemAccessible::answersFor(object))
        return new DSMenuItemAccessible(static_cast<QQuickItem*>(object));
    if (DSSliderAccessible::answersFor(object))
        return new DSSliderAccessible(static_cast<QQuickItem*>(object));
    if (DSButtonAccessible::answersFor(object))
        return new DSButtonAccessible(static_cast<QQuickItem*>(object));
    if (DSBarAccessible::answersFor(object))
        return new DSBarAccessible(static_cast<QQuickItem*>(object));
    return nullptr;
}

bool dsAccessibleHasMethod(const QMetaObject* meta, const char* name)
{
    for (int i = meta->methodCount() - 1; i >= 0; --i)
        if (meta->method(i).name() == name)
            return true;
    return false;
}

// Calls the item's QML function `name` with one number, whatever type its parameter was given.
bool dsAccessibleCall(QObject* item, const char* name, double number)
{
    const QMetaObject* meta = item->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != 1)
            continue;
        switch (method.parameterType(0)) {
        case QMetaType::Int:
            return method.invoke(item, Q_ARG(int, int(number)));
        case QMetaType::Double:
            return method.invoke(item, Q_ARG(double, number));
        default:
            return method.invoke(item, Q_ARG(QVariant, QVariant(number)));
        }
    }
    return false;
}

// Whether the item's QML type, or one it is made from, is the design system's `type`.
bool dsAccessibleIsType(const QObject* object, const char* type)
{
    // "<type>_QMLTYPE_…" for the type itself, "<type>_QML_…" for an inline type made from it.
    const QByteArray prefix = QByteArray(type) + "_QML";
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (QByteArray(meta->className()).startsWith(prefix))
            return true;
    }
    return false;
}

bool dsAccessibleShown(const QQuickItem* item)
{
    return item->window() && item->window()->isVisible() && item->isVisible() && !qFuzzyIsNull(item->opacity());
}

} // namespace

namespace DSAccessible {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(dsAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace DSAccessible

// ---- DSLeafAccessible

DSLeafAccessible::DSLeafAccessible(QQuickItem* item) : QAccessibleObject(item) {}

QVariant DSLeafAccessible::attached(const char* name) const
{
    // The `Accessible` attached object is a child of the item it is attached to.
    for (QObject* child : object()->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property(name);
    }
    return {};
}

QWindow* DSLeafAccessible::window() const
{
    return isValid() ? item()->window() : nullptr;
}

QAccessibleInterface* DSLeafAccessible::parent() const
{
    if (!isValid())
        return nullptr;
    QQuickWindow* window = item()->window();
    QQuickItem* content = window ? window->contentItem() : nullptr;
    // The nearest ancestor Qt Quick shows to screen readers (it makes interfaces for no others),
    // or the window at the top.
    for (QQuickItem* ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor == content || !ancestor->parentItem())
            break;
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(ancestor))
            return found;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QAccessibleInterface* DSLeafAccessible::child(int) const
{
    return nullptr;
}

int DSLeafAccessible::childCount() const
{
    return 0;
}

int DSLeafAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QAccessibleInterface* DSLeafAccessible::childAt(int, int) const
{
    return nullptr;
}

QString DSLeafAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name:
        return attached("name").toString();
    case QAccessible::Description:
        return attached("description").toString();
    default:
        return {};
    }
}

QRect DSLeafAccessible::rect() const
{
    if (!isValid() || !dsAccessibleShown(item()))
        return {};
    const QPointF scene = item()->mapToScene(QPointF(0, 0));
    return QRect(item()->window()->mapToGlobal(scene.toPoint()), QSize(int(item()->width()), int(item()->height())));
}

QAccessible::State DSLeafAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    if (!dsAccessibleShown(item()))
        state.invisible = true;
    if (!item()->isEnabled())
        state.disabled = true;
    if (item()->activeFocusOnTab())
        state.focusable = true;
    if (item()->hasActiveFocus())
        state.focused = true;
    return state;
}

void* DSLeafAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList DSLeafAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

// ---- DSMenuItemAccessible

DSMenuItemAccessible::DSMenuItemAccessible(QQuickItem* menuItem) : DSLeafAccessible(menuItem) {}

bool DSMenuItemAccessible::answersFor(const QObject* object)
{
    return object->inherits("QQuickMenuItem");
}

QString DSMenuItemAccessible::text(QAccessible::Text t) const
{
    QString text = DSLeafAccessible::text(t);
    if (t == QAccessible::Name && text.isEmpty() && isValid()) {
        // The item's text without its mnemonic marks ("&Delete" → "Delete", "&&" → "&").
        const QString written = object()->property("text").toString();
        for (qsizetype i = 0; i < written.size(); ++i) {
            if (written.at(i) == u'&' && i + 1 < written.size())
                ++i;
            text.append(written.at(i));
        }
    }
    return text;
}

QAccessible::Role DSMenuItemAccessible::role() const
{
    return QAccessible::MenuItem;
}

QAccessible::State DSMenuItemAccessible::state() const
{
    QAccessible::State state = DSLeafAccessible::state();
    if (!isValid())
        return state;
    state.focusable = true;
    if (object()->property("checkable").toBool()) {
        state.checkable = true;
        state.checked = object()->property("checked").toBool();
    }
    if (object()->property("highlighted").toBool())
        state.selected = true;
    if (object()->property("subMenu").value<QObject*>())
        state.hasPopup = true;
    return state;
}

QStringList DSMenuItemAccessible::actionNames() const
{
    QStringList names{pressAction()};
    if (isValid() && object()->property("checkable").toBool())
        names << toggleAction();
    return names;
}

void DSMenuItemAccessible::doAction(const QString& actionName)
{
    if (!isValid() || !item()->isEnabled() || !dsAccessibleShown(item()))
        return;
    if (actionName != pressAction() && actionName != toggleAction())
        return;
    // Pressed as the keyboard presses it: the item handles a Space key click itself (the
    // trigger, the toggle, the submenu and the menu's closing follow from there). On the next
    // turn: the screen reader's call answers first, since what the item does may open a modal
    // dialog whose own loop would hold the answer back until the dialog closes.
    QPointer<QQuickItem> target(item());
    QTimer::singleShot(0, target, [target] {
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(target, &press);
        if (!target)
            return;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(target, &release);
    });
}

// ---- DSSliderAccessible

DSSliderAccessible::DSSliderAccessible(QQuickItem* slider) : DSLeafAccessible(slider) {}

bool DSSliderAccessible::answersFor(const QObject* object)
{
    if (!qobject_cast<const QQuickItem*>(object))
        return false;
    // "DSSlider_QMLTYPE_…" for the type itself, "DSSlider_QML_…" for an inline type made from it.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (QByteArray(meta->className()).startsWith("DSSlider_QML"))
            return dsAccessibleHasMethod(object->metaObject(), dsSliderStep);
    }
    return false;
}

QString DSSliderAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return isValid() ? QString::number(currentValue().toDouble()) : QString();
    return DSLeafAccessible::text(t);
}

QAccessible::Role DSSliderAccessible::role() const
{
    return QAccessible::Slider;
}

void* DSSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return DSLeafAccessible::interface_cast(type);
}

QVariant DSSliderAccessible::currentValue() const
{
    return isValid() ? object()->property("value") : QVariant();
}

void DSSliderAccessible::setCurrentValue(const QVariant& value)
{
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    if (!isValid() || !ok || !qIsFinite(wanted) || !item()->isEnabled())
        return;
    // Written as the slider's own handle writes it, keeping whatever binding the page gave
    // "value" (the slider keeps it between "from" and "to"), then told as a move of the user's.
    const QVariant before = object()->property("value");
    object()->setProperty("value", wanted);
    if (object()->property("value") != before)
        QMetaObject::invokeMethod(object(), "moved");
}

QVariant DSSliderAccessible::maximumValue() const
{
    return isValid() ? object()->property("to") : QVariant();
}

QVariant DSSliderAccessible::minimumValue() const
{
    return isValid() ? object()->property("from") : QVariant();
}

QVariant DSSliderAccessible::minimumStepSize() const
{
    return isValid() ? object()->property("stepSize") : QVariant();
}

QStringList DSSliderAccessible::actionNames() const
{
    QStringList names{increaseAction(), decreaseAction()};
    if (state().focusable)
        names << setFocusAction();
    return names;
}

void DSSliderAccessible::doAction(const QString& actionName)
{
    if (!isValid())
        return;
    if (actionName == increaseAction())
        dsAccessibleCall(object(), dsSliderStep, 1);
    else if (actionName == decreaseAction())
        dsAccessibleCall(object(), dsSliderStep, -1);
    else if (actionName == setFocusAction())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

// ---- DSButtonAccessible

DSButtonAccessible::DSButtonAccessible(QQuickItem* button) : DSLeafAccessible(button) {}

bool DSButtonAccessible::answersFor(const QObject* object)
{
    return qobject_cast<const QQuickItem*>(object) && dsAccessibleIsType(object, "DSButton");
}

QAccessible::Role DSButtonAccessible::role() const
{
    // A page may make a design-system button read as a link, a menu button or a check box.
    const int given = attached("role").toInt();
    return given > 0 && given != QAccessible::Client ? QAccessible::Role(given) : QAccessible::Button;
}

QAccessible::State DSButtonAccessible::state() const
{
    QAccessible::State state = DSLeafAccessible::state();
    if (!isValid())
        return state;
    state.focusable = item()->activeFocusOnTab() || state.focusable;
    if (object()->property("checkable").toBool()) {
        state.checkable = true;
        state.checked = object()->property("checked").toBool();
    }
    if (object()->property("down").toBool())
        state.pressed = true;
    if (attached("defaultButton").toBool())
        state.defaultButton = true;
    // What the page says of the button itself: a chosen tab or a favourite is selected, a
    // toggle-like button checked.
    if (attached("selectable").toBool() || attached("selected").toBool()) {
        state.selectable = true;
        state.selected = attached("selected").toBool();
    }
    if (attached("checkable").toBool()) {
        state.checkable = true;
        state.checked = state.checked || attached("checked").toBool();
    }
    return state;
}

QStringList DSButtonAccessible::actionNames() const
{
    QStringList names{pressAction()};
    if (state().focusable)
        names << setFocusAction();
    return names;
}

void DSButtonAccessible::doAction(const QString& actionName)
{
    if (!isValid())
        return;
    if (actionName == setFocusAction()) {
        item()->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    if (actionName != pressAction() || !item()->isEnabled() || !dsAccessibleShown(item()))
        return;
    // Through the page's own Press handler (Accessible.onPressAction), on the next turn: what the
    // button does may open a dialog whose loop would hold the screen reader's call.
    QPointer<QQuickItem> target(item());
    QTimer::singleShot(0, target, [target] {
        if (!target)
            return;
        for (QObject* child : target->children()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
                QMetaObject::invokeMethod(child, "pressAction");
                return;
            }
        }
        QMetaObject::invokeMethod(target, "clicked");
    });
}

// ---- DSBarAccessible

DSBarAccessible::DSBarAccessible(QQuickItem* bar) : DSLeafAccessible(bar) {}

bool DSBarAccessible::answersFor(const QObject* object)
{
    return object->inherits("QQuickScrollBar") || object->inherits("QQuickProgressBar");
}

bool DSBarAccessible::scrollBar() const
{
    return isValid() && object()->inherits("QQuickScrollBar");
}

QString DSBarAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    if (t == QAccessible::Value)
        return QString::number(currentValue().toDouble());
    QString text = DSLeafAccessible::text(t);
    if (t == QAccessible::Name && text.isEmpty()) {
        if (!scrollBar())
            return QCoreApplication::translate("DSAccessible", "Progress");
        return object()->property("orientation").toInt() == Qt::Horizontal
                   ? QCoreApplication::translate("DSAccessible", "Scroll left and right")
                   : QCoreApplication::translate("DSAccessible", "Scroll up and down");
    }
    return text;
}

QAccessible::Role DSBarAccessible::role() const
{
    return scrollBar() ? QAccessible::ScrollBar : QAccessible::ProgressBar;
}

void* DSBarAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return DSLeafAccessible::interface_cast(type);
}

QVariant DSBarAccessible::currentValue() const
{
    if (!isValid())
        return {};
    return object()->property(scrollBar() ? "position" : "value");
}

void DSBarAccessible::setCurrentValue(const QVariant& value)
{
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    // Only a scroll bar moves; a progress bar tells, it is not set.
    if (!scrollBar() || !ok || !qIsFinite(wanted) || !item()->isEnabled())
        return;
    const double size = object()->property("size").toDouble();
    object()->setProperty("position", qBound(0.0, wanted, qMax(0.0, 1.0 - size)));
}

QVariant DSBarAccessible::maximumValue() const
{
    if (!isValid())
        return {};
    if (scrollBar())
        return qMax(0.0, 1.0 - object()->property("size").toDouble());
    return object()->property("to");
}

QVariant DSBarAccessible::minimumValue() const
{
    if (!isValid())
        return {};
    return scrollBar() ? QVariant(0.0) : object()->property("from");
}

QVariant DSBarAccessible::minimumStepSize() const
{
    if (!isValid())
        return {};
    return scrollBar() ? QVariant(object()->property("stepSize").toDouble() > 0 ? object()->property("stepSize") : QVariant(0.1))
                       : QVariant(0.0);
}

QStringList DSBarAccessible::actionNames() const
{
    return scrollBar() ? QStringList{increaseAction(), decreaseAction()} : QStringList{};
}

void DSBarAccessible::doAction(const QString& actionName)
{
    if (!scrollBar() || !item()->isEnabled())
        return;
    if (actionName == increaseAction())
        QMetaObject::invokeMethod(object(), "increase");
    else if (actionName == decreaseAction())
        QMetaObject::invokeMethod(object(), "decrease");
}
