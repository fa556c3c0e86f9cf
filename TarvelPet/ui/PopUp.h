#pragma once

// A native pop-up menu of choices, for pickers and buttons that hold no menu of their own (the
// settings' language, the main window's commands, the market's source, filter and sort). choose()
// builds one menu item per choice, with a check mark on every item whose `checked` is true
// (several may be; the menu does not enforce one), opens the menu and blocks in the menu's own
// event loop until it closes. It answers the index of the chosen item, or nothing when the menu
// was dismissed (Escape, a click outside) or had no items. Callers write the chosen option back
// themselves.
//
// Options: the button the menu belongs to (it opens under the button, inside the button's window,
// however the button was pressed: DSPlacement.h), else where the menu's top-left corner goes on
// the screen (without either it opens at the pointer), and whether the choices exclude each other
// (a picker of one value: every item is a radio item, the checked one marked). An item may be a
// separator between groups; it is never chosen, and indexes count it.
//
// Main thread only; needs a QApplication (QMenu is a widget). QML calls it through the singleton
// `PopUp`: `const i = PopUp.choose([{title: "English", checked: true}, {separator: true}, …],
// {anchor: button, exclusive: true})` is undefined when nothing was chosen.

#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class QMenu;

namespace popup {

struct Item {
    QString title;
    bool checked = false;
    bool separator = false;
};

struct Options {
    // The menu's top-left corner in screen coordinates; none: at the pointer.
    std::optional<QPoint> at;
    // The button it belongs to and the bounds it keeps to, in screen coordinates: wins over `at`.
    std::optional<QRectF> anchor;
    QRectF bounds;
    // One choice of several: radio items.
    bool exclusive = false;
};

// The menu of the items (each action's data is the item's index).
QMenu* makeMenu(const std::vector<Item>& items, bool exclusive);

std::optional<int> choose(const std::vector<Item>& items, const Options& options = {});

// Where `menu` opens for these options (its top-left corner on the screen).
QPoint position(QMenu& menu, const Options& options);

} // namespace popup

class PopUp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Called by QML: items are objects with "title" and "checked", or {separator: true}; options
    // may hold "anchor" (the button, an item), "x" and "y" (a screen position) and "exclusive".
    // Undefined when nothing was chosen.
    Q_INVOKABLE QVariant choose(const QVariantList& items, const QVariantMap& options = {}) const;
};
