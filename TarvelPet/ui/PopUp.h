#pragma once

// A native pop-up menu of choices at the pointer, for pickers that hold no menu of their own (the
// settings' language, the market's source, filter and sort). choose() builds one menu item per
// choice, with a check mark on every item whose `checked` is true (several may be; the menu does
// not enforce one), opens the menu at the pointer and blocks in the menu's own event loop until it
// closes. It answers the index of the chosen item, or nothing when the menu was dismissed (Escape,
// a click outside) or had no items. Callers write the chosen option back themselves.
//
// Main thread only; needs a QApplication (QMenu is a widget). QML calls it through the singleton
// `PopUp`: `const i = PopUp.choose([{title: "English", checked: true}, …])` is undefined when
// nothing was chosen.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace popup {

struct Item {
    QString title;
    bool checked = false;
};

std::optional<int> choose(const std::vector<Item>& items);

} // namespace popup

class PopUp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Called by QML: items are objects with "title" and "checked"; undefined when nothing was chosen.
    Q_INVOKABLE QVariant choose(const QVariantList& items) const;
};
