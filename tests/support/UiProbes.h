#pragma once

// What view tests read off a rendered window: colours compared with a tolerance and described in
// failure messages, colours blended as the renderer blends them, design tokens as colours, items
// found in the drawn tree, and where the PNGs for review go.

#include "ui/DS.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace UiProbes {

inline QString describe(const QColor& color)
{
    return color.name(QColor::HexRgb) + u'/' + QString::number(color.alpha());
}

// `top` drawn over an opaque `bottom` at `opacity`.
inline QColor over(const QColor& top, const QColor& bottom, double opacity = 1)
{
    const double a = top.alphaF() * opacity;
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << describe(actual).toStdString() << ", expected "
                                         << describe(expected).toStdString();
}

inline QColor token(ds::ColorToken t, bool dark)
{
    return ds::toColor(ds::resolve(t, dark));
}

// `<folder>/<name>.png` under the test's working folder (the build's tests folder), made if need be.
inline QString shotPath(const QString& folder, const QString& name)
{
    const QString path = QDir::currentPath() + u'/' + folder;
    QDir().mkpath(path);
    return path + u'/' + name + QStringLiteral(".png");
}

// An item by name in the drawn tree (items of a Repeater, delegates and popups are no QObject
// children of the root).
inline QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// The showing items of the window's accessibility tree a person acts on (or that stand for a
// window of their own, as a dialog does) without an accessible name, as "<role> at <x>,<y>": what
// a screen reader would announce as an unnamed button. Walks the tree as AT-SPI does.
inline QStringList unnamedInteractive(QQuickWindow* window)
{
    static const QList<QAccessible::Role> acted = {
        QAccessible::Button,    QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::Slider, QAccessible::SpinBox,   QAccessible::PageTab,
        QAccessible::MenuItem,  QAccessible::Link,     QAccessible::Dialog,      QAccessible::ButtonMenu};
    QStringList out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 64 || node->state().invisible)
            return;
        if (acted.contains(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
            const QRect r = node->rect();
            out << QStringLiteral("%1 at %2,%3 (%4)")
                       .arg(QString::fromLatin1(qAccessibleRoleString(node->role())))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(node->object() ? node->object()->objectName() : QString());
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    return out;
}

} // namespace UiProbes
