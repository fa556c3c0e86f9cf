#pragma once

// What view tests read off a rendered window: colours compared with a tolerance and described in
// failure messages, colours blended as the renderer blends them, design tokens as colours, items
// found in the drawn tree, and where the PNGs for review go.

#include "ui/DS.h"

#include <QColor>
#include <QDir>
#include <QQuickItem>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace UiProbes
