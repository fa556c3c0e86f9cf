#pragma once

// Two controls as a screen reader uses them, where Qt Quick's own accessibility bridge (Qt 6.4)
// falls short:
//
// - Menu items. The bridge offers Press on a menu item and does nothing when it is done: Qt
//   Quick's interface knows how to press buttons, check boxes and radio buttons, not menu items,
//   so a screen reader could only reach an item by moving the keyboard focus onto it and sending
//   Return. `DSMenuItemAccessible` presses the item as the keyboard does (a Space key click on the
//   item itself): the item is triggered, a checkable one toggles, a submenu's title opens its
//   submenu, and the menu closes as after a click. A disabled item answers nothing.
// - The design system's slider (DSSlider). The bridge writes a value a screen reader sets straight
//   into the slider's "value": the handle moves, but `moved` never fires, so whatever the page
//   keeps (a pet's temperament, a tool's setting) never hears of it. `DSSliderAccessible` sets the
//   value as the slider's handle does (kept in range, the page's binding of "value" kept) and
//   reports it through `moved`, as a drag would. Increase and Decrease step as the arrow keys do.
//
// - The design system's button (DSButton). Qt Quick (6.4) reports a disabled button as enabled,
//   so a screen reader offered a dimmed "Send Code" as if it worked. `DSButtonAccessible` gives
//   the button's state as it is (disabled, focused, checked, default), its name, its description
//   (what is missing while it is disabled, DSButton's `missing`), and presses it through its own
//   Press handler, which does nothing while the button is disabled.
// - Scroll bars and progress bars. Qt Quick leaves them without a name unless a page gives one;
//   `DSBarAccessible` names an unnamed scroll bar by its direction ("Scroll up and down", "Scroll
//   left and right") and an unnamed progress bar "Progress", and tells the value and its range
//   (a scroll bar's position from 0 to 1 less its size; a progress bar's value between from and to).
//
// All are leaves of the tree, placed under the nearest ancestor Qt Quick shows to screen readers
// (or the window), with the name and description of their `Accessible` attached object, and the
// states Qt Quick gives them (disabled, invisible, focusable, focused; checkable and checked for
// menu items). Every other object keeps Qt Quick's interface. Main thread.

#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QAccessibleValueInterface>
#include <QQuickItem>

namespace DSAccessible {
// Installs the interfaces' factory; once per process (later calls do nothing).
void install();
} // namespace DSAccessible

// What the two interfaces share: a Qt Quick item without accessible children.
class DSLeafAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit DSLeafAccessible(QQuickItem* item);

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList keyBindingsForAction(const QString& actionName) const override;

protected:
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
    // A property of the item's `Accessible` attached object (invalid when it has none).
    QVariant attached(const char* name) const;
};

class DSMenuItemAccessible : public DSLeafAccessible {
public:
    explicit DSMenuItemAccessible(QQuickItem* menuItem);

    // Whether the object is a Qt Quick Controls menu item.
    static bool answersFor(const QObject* object);

    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};

class DSButtonAccessible : public DSLeafAccessible {
public:
    explicit DSButtonAccessible(QQuickItem* button);

    // Whether the object is a design-system button: its QML type is DSButton, or made from it.
    static bool answersFor(const QObject* object);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};

class DSBarAccessible : public DSLeafAccessible, public QAccessibleValueInterface {
public:
    explicit DSBarAccessible(QQuickItem* bar);

    // Whether the object is a Qt Quick Controls scroll bar or progress bar.
    static bool answersFor(const QObject* object);

    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    bool scrollBar() const;
};

class DSSliderAccessible : public DSLeafAccessible, public QAccessibleValueInterface {
public:
    explicit DSSliderAccessible(QQuickItem* slider);

    // Whether the object is a design-system slider: its QML type is DSSlider (or an inline type
    // made from it) and it carries DSSlider's `step` function.
    static bool answersFor(const QObject* object);

    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};
