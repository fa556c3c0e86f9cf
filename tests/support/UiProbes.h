#pragma once

// What view tests read off a rendered window: colours compared with a tolerance and described in
// failure messages, colours blended as the renderer blends them, design tokens as colours, items
// found in the drawn tree, and where the PNGs for review go.

#include "ui/DS.h"

#include <QAccessible>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <optional>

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

// Where `item` stands in its scene once it has stood still for `reads` reads in a row (a view
// that scrolls or a grid that settles moves it meanwhile); nothing when it never does.
inline std::optional<QRectF> stillSceneRect(QQuickItem* item, int reads, int timeout)
{
    QRectF last;
    int still = 0;
    if (!QTest::qWaitFor([&] {
            const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= reads;
        }, timeout))
        return std::nullopt;
    return last;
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

// Whether no image in the window is still loading: icons and pictures load on Qt Quick's image
// threads, and a picture grabbed before they are done lacks them.
inline bool imagesLoaded(QQuickWindow* window)
{
    constexpr int loading = 2; // QQuickImageBase::Loading
    std::function<bool(QQuickItem*)> done = [&done](QQuickItem* item) {
        if (item->inherits("QQuickImageBase") && item->property("status").toInt() == loading)
            return false;
        // Our own painted pictures say so while a worker decodes theirs.
        if (item->property("pictureArriving").toBool())
            return false;
        const QList<QQuickItem*> children = item->childItems();
        return std::all_of(children.begin(), children.end(), done);
    };
    return window && done(window->contentItem());
}

// The showing items of the window's accessibility tree a person acts on (or that stand for a
// window of their own, as a dialog does) without an accessible name, as "<role> at <x>,<y>": what
// a screen reader would announce as an unnamed button. Walks the tree as AT-SPI does.
inline QStringList unnamedInteractive(QQuickWindow* window)
{
    static const QList<QAccessible::Role> acted = {
        QAccessible::Button,    QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::Slider, QAccessible::SpinBox,   QAccessible::PageTab,
        QAccessible::MenuItem,  QAccessible::Link,     QAccessible::Dialog,      QAccessible::ButtonMenu,
        QAccessible::ScrollBar};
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

// How a failure message names an item: its accessible role and name (or its object name, or its
// type) and where it lies in the window.
inline QString describeItem(QQuickItem* item)
{
    if (!item)
        return QStringLiteral("nothing");
    QString what;
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item)) {
        what = QString::fromLatin1(qAccessibleRoleString(node->role()));
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty())
            what += QStringLiteral(" \"%1\"").arg(name);
    }
    if (!item->objectName().isEmpty())
        what += QStringLiteral(" (%1)").arg(item->objectName());
    if (what.isEmpty())
        what = QString::fromLatin1(item->metaObject()->className());
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return what + QStringLiteral(" at %1,%2").arg(qRound(r.x())).arg(qRound(r.y()));
}

// Why `item` is not in view as a person sees it (empty when it is: shown, with a size, not faded
// out, inside the window and inside every ancestor that clips).
inline QString outOfView(QQuickItem* item)
{
    if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return QStringLiteral("hidden");
    const QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* p = item; p; p = p->parentItem()) {
        if (p->opacity() <= 0.01)
            return QStringLiteral("faded out by %1").arg(describeItem(p));
        if (p != item && p->clip()
            && !own.intersects(p->mapRectToScene(QRectF(0, 0, p->width(), p->height()))))
            return QStringLiteral("clipped by %1").arg(describeItem(p));
    }
    const QQuickWindow* window = item->window();
    if (!window || !own.intersects(QRectF(0, 0, window->width(), window->height())))
        return QStringLiteral("outside the window");
    return {};
}

// Whether a control at `a` is read before one at `b`: top to bottom, and left to right within a
// row (two rects share a row when they overlap by half the lower one's height or more).
inline bool readsBefore(const QRectF& a, const QRectF& b)
{
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    if (overlap >= 0.5 * std::min(a.height(), b.height()))
        return a.left() < b.left() || (a.left() == b.left() && a.top() < b.top());
    return a.center().y() < b.center().y();
}

// The controls inside `scope` a person acts on with the keyboard: every item of the accessibility
// tree in an acting role that is shown and enabled, in the order the tree lists them.
inline QList<QQuickItem*> keyboardControls(QQuickWindow* window, QQuickItem* scope)
{
    static const QList<QAccessible::Role> acted = {
        QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::Slider,   QAccessible::SpinBox,     QAccessible::PageTab,
        QAccessible::Link,         QAccessible::ButtonMenu, QAccessible::ButtonDropDown};
    QList<QQuickItem*> out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 64 || node->state().invisible)
            return;
        auto* item = qobject_cast<QQuickItem*>(node->object());
        if (item && acted.contains(node->role()) && !node->state().disabled && item->isEnabled()
            && item->isVisible() && (item == scope || scope->isAncestorOf(item)) && !out.contains(item))
            out << item;
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    return out;
}

// Where `item` lies in the window with every scrolled view it is in scrolled back to its start:
// the same wherever the views stand, so that places taken at different moments compare.
inline QRectF unscrolledRect(QQuickItem* item)
{
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
        if (p->inherits("QQuickFlickable"))
            rect.translate(p->property("contentX").toReal(), p->property("contentY").toReal());
    return rect;
}

// What is wrong with the Tab order inside `scope` (empty when nothing is): starting on the control
// read first, Tab must reach every control of keyboardControls() exactly once, in reading order
// (readsBefore, by unscrolledRect), landing only on shown, enabled controls in view; Shift+Tab
// from the last one must walk the same way back. The walk ends where the focus leaves the scope or
// comes back round to the first control. A control is known by its role, name and place, so a
// list's delegate made again while the list scrolls is the same control.
//
// `blocks` are parts of the scope read as a whole, such as the columns of a two-column page:
// two controls in different blocks are ordered by where their blocks lie.
inline QStringList tabOrderProblems(QQuickWindow* window, QQuickItem* scope, const QList<QQuickItem*>& blocks = {})
{
    QStringList problems;
    const QList<QQuickItem*> found = keyboardControls(window, scope);
    if (found.isEmpty())
        return {QStringLiteral("no control to walk in %1").arg(describeItem(scope))};
    struct Stop {
        QRectF rect;
        QRectF block;
        bool inBlock = false;
        QString label;
    };
    QHash<QString, Stop> stops;
    const auto keyOf = [&](QQuickItem* control) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
        const QRectF r = unscrolledRect(control);
        return QStringLiteral("%1|%2|%3,%4,%5,%6")
            .arg(node ? int(node->role()) : 0)
            .arg(node ? node->text(QAccessible::Name) : QString())
            .arg(qRound(r.x()))
            .arg(qRound(r.y()))
            .arg(qRound(r.width()))
            .arg(qRound(r.height()));
    };
    // Notes a control (when it is first seen) and gives its key.
    const auto note = [&](QQuickItem* control) {
        const QString key = keyOf(control);
        if (!stops.contains(key)) {
            Stop stop{unscrolledRect(control), {}, false, describeItem(control)};
            for (QQuickItem* block : blocks)
                if (block && block->isAncestorOf(control)) {
                    stop.block = unscrolledRect(block);
                    stop.inBlock = true;
                    break;
                }
            stops.insert(key, stop);
        }
        return key;
    };
    QStringList reading;
    for (QQuickItem* control : found)
        reading << note(control);
    const auto before = [&](const QString& a, const QString& b) {
        const Stop& sa = stops[a];
        const Stop& sb = stops[b];
        if (sa.inBlock && sb.inBlock && sa.block != sb.block)
            return readsBefore(sa.block, sb.block);
        return readsBefore(sa.rect, sb.rect);
    };
    std::stable_sort(reading.begin(), reading.end(), before);
    static const QList<QAccessible::Role> acting = {
        QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::Slider,   QAccessible::SpinBox,     QAccessible::PageTab,
        QAccessible::Link,         QAccessible::ButtonMenu, QAccessible::ButtonDropDown};

    // The control the focus stands on: the focused item or the nearest of its ancestors a person
    // acts on, or none.
    const auto focusedControl = [&]() -> QQuickItem* {
        for (QQuickItem* p = window->activeFocusItem(); p && p != scope; p = p->parentItem()) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(p);
            if (found.contains(p) || (node && acting.contains(node->role()) && !node->text(QAccessible::Name).isEmpty()))
                return p;
        }
        return nullptr;
    };
    const auto inScope = [&](QQuickItem* item) { return item && (item == scope || scope->isAncestorOf(item)); };

    // Walks from the focus with `modifiers`+Tab, listing the controls met; notes what is wrong.
    const auto walk = [&](Qt::KeyboardModifiers modifiers, const char* key) {
        const QString keyName = QLatin1String(key);
        QStringList met;
        QQuickItem* start = focusedControl();
        const QString first = start ? note(start) : QString();
        if (start)
            met << first;
        for (int step = 0; step <= 2 * int(found.size()) + 2; ++step) {
            QQuickItem* from = window->activeFocusItem();
            QTest::keyClick(window, Qt::Key_Tab, modifiers);
            QQuickItem* focused = window->activeFocusItem();
            if (!inScope(focused))
                break;
            if (focused == from) {
                problems << QStringLiteral("%1 stays on %2").arg(keyName, describeItem(focused));
                break;
            }
            QQuickItem* control = focusedControl();
            if (!control) {
                problems << QStringLiteral("%1 lands on %2, which is no control").arg(keyName, describeItem(focused));
                continue;
            }
            if (!control->isEnabled())
                problems << QStringLiteral("%1 lands on %2, which is disabled").arg(keyName, describeItem(focused));
            else if (const QString why = outOfView(focused); !why.isEmpty())
                problems << QStringLiteral("%1 lands on %2, which is %3").arg(keyName, describeItem(focused), why);
            const QString at = note(control);
            if (at == first)
                break;
            if (met.contains(at)) {
                problems << QStringLiteral("%1 reaches %2 twice").arg(keyName, stops[at].label);
                break;
            }
            met << at;
        }
        return met;
    };

    QQuickItem* firstControl = nullptr;
    for (QQuickItem* control : found)
        if (keyOf(control) == reading.front())
            firstControl = control;
    firstControl->forceActiveFocus(Qt::TabFocusReason);
    if (focusedControl() != firstControl)
        return problems << QStringLiteral("the first control %1 takes no focus").arg(stops[reading.front()].label);
    const QStringList forward = walk(Qt::NoModifier, "Tab");
    for (int i = 1; i < forward.size(); ++i)
        if (before(forward.at(i), forward.at(i - 1)))
            problems << QStringLiteral("Tab goes from %1 back to %2, which reads before it")
                            .arg(stops[forward.at(i - 1)].label, stops[forward.at(i)].label);
    for (const QString& control : reading)
        if (!forward.contains(control))
            problems << QStringLiteral("Tab never reaches %1").arg(stops[control].label);

    // Back from where Tab ended, the last control reached.
    QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
    QQuickItem* lastControl = focusedControl();
    if (!lastControl || note(lastControl) != forward.back())
        return problems << QStringLiteral("Shift+Tab from where Tab left does not come back to %1")
                               .arg(stops[forward.back()].label);
    const QStringList backward = walk(Qt::ShiftModifier, "Shift+Tab");
    if (!std::equal(backward.begin(), backward.end(), forward.rbegin(), forward.rend())) {
        QStringList names;
        for (const QString& control : backward)
            names << stops[control].label;
        problems << QStringLiteral("Shift+Tab does not walk back the way Tab came: %1").arg(names.join(QStringLiteral(", ")));
    }
    return problems;
}

// The pixels around `rect` (from 3 px inside its edge to 7 px outside, where a focus ring or a
// field's outline lies) that show `colour` in `focused` and did not in `unfocused`: what taking
// the focus drew there.
inline int ringPixels(const QImage& focused, const QImage& unfocused, const QRectF& rect, const QColor& colour)
{
    const qreal scale = focused.devicePixelRatio();
    const QRect outer = QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect().adjusted(-7, -7, 7, 7);
    const QRect inner = outer.adjusted(10, 10, -10, -10);
    int count = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (focused.rect().contains(x, y) && unfocused.rect().contains(x, y) && !inner.contains(x, y)
                && near(focused.pixelColor(x, y), colour, 24) && !near(unfocused.pixelColor(x, y), colour, 24))
                ++count;
    return count;
}

// The stops Tab makes from where the focus stands, once round: each as describeItem names it, up
// to the first that comes back (at most `presses` presses). A failure when a press takes the focus
// out of what `holds` accepts (a sheet that keeps the keys, say).
inline ::testing::AssertionResult tabRound(QQuickWindow* window, const std::function<bool()>& holds, QStringList& stops,
                                           int presses = 40)
{
    stops.clear();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        const QString stop = describeItem(window->activeFocusItem());
        if (!holds())
            return ::testing::AssertionFailure() << "Tab left the sheet for " << stop.toStdString();
        if (stops.contains(stop))
            break;
        stops << stop;
    }
    return ::testing::AssertionSuccess();
}

// Escape pressed with the focus at each of `stops` in turn, and first where the sheet puts it: each
// time `open` opens the sheet afresh, Tab walks to the stop, and after Escape `closed` (which waits)
// must hold. `afterEach`, when given, tidies up before the next opening. A failed opening ends the
// walk (fatal); a sheet Escape left open is a failure of its own.
inline void escapeFromEveryStop(QQuickWindow* window, const QStringList& stops,
                                const std::function<::testing::AssertionResult()>& open,
                                const std::function<bool()>& closed, const std::function<void()>& afterEach = {})
{
    for (int stop = 0; stop <= int(stops.size()); ++stop) {
        const QString at = stop == 0 ? QStringLiteral("where the sheet puts the focus") : stops.at(stop - 1);
        SCOPED_TRACE(at.toStdString());
        ASSERT_TRUE(open());
        for (int i = 0; i < stop; ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        if (stop > 0) {
            EXPECT_EQ(describeItem(window->activeFocusItem()), at);
        }
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(closed()) << "Escape left the sheet open with the focus on "
                              << describeItem(window->activeFocusItem()).toStdString();
        if (afterEach) {
            afterEach();
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// What is wrong with the stops Tab makes inside `scope` (empty when nothing is). From the control
// read first, Tab goes round the scope; at each stop the focus must stand on something a screen
// reader names as a control (the focused item, or the control it lies in, in an acting role with
// a name), and taking the focus must draw the focus ring (`focus`, the focus colour) or turn a
// field's outline to it: the stop is shot with the focus and again with the focus taken away, and
// the ring is what differs around it. The walk ends where the focus leaves the scope or comes back
// to a stop already met.
inline QStringList tabStopProblems(QQuickWindow* window, QQuickItem* scope, const QColor& focus)
{
    static const QList<QAccessible::Role> acting = {
        QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::Slider,   QAccessible::SpinBox,     QAccessible::PageTab,
        QAccessible::Link,         QAccessible::ButtonMenu, QAccessible::ButtonDropDown, QAccessible::ListItem,
        QAccessible::MenuItem};
    QStringList problems;
    QList<QQuickItem*> controls = keyboardControls(window, scope);
    if (controls.isEmpty())
        return {QStringLiteral("no control to walk in %1").arg(describeItem(scope))};
    std::stable_sort(controls.begin(), controls.end(),
                     [](QQuickItem* a, QQuickItem* b) { return readsBefore(unscrolledRect(a), unscrolledRect(b)); });
    const auto inScope = [&](QQuickItem* item) { return item && (item == scope || scope->isAncestorOf(item)); };
    // The control the focus stands on as a screen reader hears it: the focused item when it is
    // one, else the nearest item it lies in that is; none when nothing up to the scope is.
    const auto heardControl = [&](QQuickItem* focused) -> QQuickItem* {
        for (QQuickItem* p = focused; p && p != scope->parentItem(); p = p->parentItem()) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(p);
            if (node && acting.contains(node->role()))
                return p;
        }
        return nullptr;
    };
    // Where `item` is, once it stands still (a view may scroll to bring it in).
    const auto settledRect = [&](QQuickItem* item) {
        const std::optional<QRectF> still = stillSceneRect(item, 1, 60000);
        if (!still)
            problems << QStringLiteral("%1 never stands still").arg(describeItem(item));
        return still.value_or(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    };

    controls.front()->forceActiveFocus(Qt::TabFocusReason);
    QList<QQuickItem*> met;
    for (int step = 0; step <= 2 * int(controls.size()) + 2; ++step) {
        QPointer<QQuickItem> focused = window->activeFocusItem();
        if (!inScope(focused) || met.contains(focused))
            break;
        met << focused;
        QQuickItem* control = heardControl(focused);
        QAccessibleInterface* node = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
        if (!node) {
            problems << QStringLiteral("Tab stops on %1, which a screen reader hears as no control").arg(describeItem(focused));
        } else if (node->text(QAccessible::Name).trimmed().isEmpty()) {
            problems << QStringLiteral("Tab stops on %1, which has no name").arg(describeItem(control));
        }
        // The ring: the stop with the focus, and without it.
        QQuickItem* ringed = control ? control : focused.data();
        const QRectF rect = settledRect(ringed);
        QImage without;
        {
            // The focus lent to an item of no scope, which draws nothing.
            QQuickItem sink;
            sink.setParentItem(window->contentItem());
            sink.forceActiveFocus();
            without = window->grabWindow();
        }
        if (!focused)
            break;
        focused->forceActiveFocus(Qt::TabFocusReason);
        // The ring comes with the next frames; a stop that never draws one costs the whole wait,
        // so it is long for a loaded machine but short of a minute per bare stop.
        int ring = 0;
        (void)QTest::qWaitFor([&] {
            ring = ringPixels(window->grabWindow(), without, rect, focus);
            return ring >= 40;
        }, 10000);
        if (ring < 40)
            problems << QStringLiteral("Tab stops on %1, which draws no focus ring (%2 px of the focus colour)")
                            .arg(describeItem(ringed))
                            .arg(ring);
        QTest::keyClick(window, Qt::Key_Tab);
    }
    return problems;
}

// Whether `item` or an item it lies in is marked as decoration a screen reader skips on purpose
// (`Accessible.ignored: true`). The attached object behind `Accessible` is a child of its item
// whose "ignored" property says so; an item that never used `Accessible` has none.
inline bool markedDecoration(QQuickItem* item)
{
    for (QQuickItem* p = item; p; p = p->parentItem())
        for (QObject* child : p->children())
            if (child->inherits("QQuickAccessibleAttached") && child->property("ignored").toBool())
                return true;
    return false;
}

// The shown texts inside `scope` a screen reader cannot read, as "\"<text>\" at <x>,<y> (<object
// name>)": a text item with words in it that is neither in the window's accessibility tree with a
// role and a name of its own, nor inside an element of the tree that speaks for it (a named
// button, list row, static text or heading; a named pane or dialog only names its contents), nor
// marked as decoration (markedDecoration), it or an item it lies in. Read-only text edits and
// inputs count as texts.
inline QStringList unreadTexts(QQuickWindow* window, QQuickItem* scope)
{
    static const QList<QAccessible::Role> containers = {
        QAccessible::NoRole,   QAccessible::Client,   QAccessible::Pane,      QAccessible::Window,
        QAccessible::Dialog,   QAccessible::List,     QAccessible::Table,     QAccessible::Grouping,
        QAccessible::PageTabList, QAccessible::LayeredPane, QAccessible::Application, QAccessible::Document,
        QAccessible::Section,  QAccessible::Form,     QAccessible::Tree,      QAccessible::Chart};
    QHash<QObject*, QAccessibleInterface*> tree;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 64 || node->state().invisible)
            return;
        if (node->object())
            tree.insert(node->object(), node);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    const auto speaks = [&](QQuickItem* item) {
        QAccessibleInterface* node = tree.value(item);
        return node && !containers.contains(node->role()) && !node->text(QAccessible::Name).trimmed().isEmpty();
    };
    QStringList out;
    std::function<void(QQuickItem*, double)> visit = [&](QQuickItem* item, double opacity) {
        opacity *= item->opacity();
        if (!item->isVisible() || opacity <= 0.01)
            return;
        // Texts, and the read-only text edits and inputs that show a selectable sentence or code
        // (an editable one is a field: what it holds is its value).
        const bool shows = item->inherits("QQuickText")
                           || ((item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput"))
                               && item->property("readOnly").toBool());
        const QString text = shows ? item->property("text").toString().trimmed() : QString();
        if (!text.isEmpty() && item->width() > 0 && item->height() > 0) {
            bool read = speaks(item);
            for (QQuickItem* p = item->parentItem(); p && !read; p = p->parentItem())
                read = speaks(p);
            if (!read && !markedDecoration(item)) {
                const QPointF at = item->mapToScene(QPointF(0, 0));
                out << QStringLiteral("\"%1\" at %2,%3 (%4)")
                           .arg(text.left(40))
                           .arg(qRound(at.x()))
                           .arg(qRound(at.y()))
                           .arg(item->objectName());
            }
        }
        for (QQuickItem* child : item->childItems())
            visit(child, opacity);
    };
    double above = 1;
    for (QQuickItem* p = scope->parentItem(); p; p = p->parentItem())
        above *= p->opacity();
    visit(scope, above);
    return out;
}

// The names of the elements below `node` in the accessibility tree that say again what `node`'s
// own name or description says (a control whose inner text speaks as well is heard twice).
inline QStringList spokenTwice(QAccessibleInterface* node)
{
    QStringList out;
    if (!node)
        return out;
    const QString own = node->text(QAccessible::Name) + u'\n' + node->text(QAccessible::Description);
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* below, int depth) {
        if (!below || depth > 64)
            return;
        const QString said = below->text(QAccessible::Name).trimmed();
        if (!said.isEmpty() && !below->state().invisible && own.contains(said))
            out << said;
        for (int i = 0; i < below->childCount(); ++i)
            walk(below->child(i), depth + 1);
    };
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), 1);
    return out;
}

// Passes when the pop-up that `inside` lies in is a dialog named `name` in the accessibility tree
// (its pop-up item stands for it there).
inline ::testing::AssertionResult namedDialogAround(QQuickItem* inside, const QString& name)
{
    QQuickItem* popup = inside;
    while (popup && !popup->inherits("QQuickPopupItem"))
        popup = popup->parentItem();
    if (!popup)
        return ::testing::AssertionFailure() << "in no pop-up";
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(popup);
    if (!node)
        return ::testing::AssertionFailure() << "the pop-up is not in the tree";
    if (node->role() != QAccessible::Dialog || node->text(QAccessible::Name) != name)
        return ::testing::AssertionFailure() << qAccessibleRoleString(node->role()) << " \""
                                             << node->text(QAccessible::Name).toStdString() << "\", expected a dialog \""
                                             << name.toStdString() << '"';
    return ::testing::AssertionSuccess();
}

// The same for a Popup, Dialog or Drawer object itself: its content item lies in its pop-up item.
inline ::testing::AssertionResult namedDialog(QObject* popup, const QString& name)
{
    if (!popup)
        return ::testing::AssertionFailure() << "no pop-up";
    return namedDialogAround(popup->property("contentItem").value<QQuickItem*>(), name);
}

// Passes when a screen reader reads every text shown inside `scope` (unreadTexts is empty), and
// lists the texts it cannot read otherwise.
inline ::testing::AssertionResult readsEveryText(QQuickWindow* window, QQuickItem* scope)
{
    if (!scope)
        return ::testing::AssertionFailure() << "nothing to read";
    const QStringList unread = unreadTexts(window, scope);
    if (unread.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a screen reader cannot read:\n  "
                                         << unread.join(QStringLiteral("\n  ")).toStdString();
}

// The contrast of two opaque colours as WCAG measures it, from 1 (the same) to 21.
inline double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A black coat and a white one, the two a pet's picture must show on whatever it stands on.
inline QColor blackCoat()
{
    return QColor(0x14, 0x14, 0x14);
}
inline QColor whiteCoat()
{
    return QColor(0xF4, 0xF4, 0xF4);
}

// What a pet's picture stands on in `shot`: the pixels `gap` outside the middles of the left and
// right edges of `picture` (its surface, clear of the picture itself and of badges in the
// corners). Passes when each of them keeps at least `atLeast` against both coats.
inline ::testing::AssertionResult coatsShowAround(const QImage& shot, QQuickItem* picture, double atLeast = 3.0,
                                                  double gap = 4)
{
    if (!picture)
        return ::testing::AssertionFailure() << "no picture";
    const qreal scale = shot.devicePixelRatio();
    const QPointF points[] = {picture->mapToScene(QPointF(-gap, picture->height() / 2)),
                              picture->mapToScene(QPointF(picture->width() + gap, picture->height() / 2))};
    for (const QPointF& point : points) {
        const QPoint pixel = (point * scale).toPoint();
        if (!shot.rect().contains(pixel))
            return ::testing::AssertionFailure() << "outside the picture at " << pixel.x() << "," << pixel.y();
        const QColor surface = shot.pixelColor(pixel);
        for (const QColor& coat : {blackCoat(), whiteCoat()})
            if (contrast(surface, coat) < atLeast)
                return ::testing::AssertionFailure()
                       << "a coat " << describe(coat).toStdString() << " on " << describe(surface).toStdString()
                       << " at " << pixel.x() << "," << pixel.y() << " reaches only " << contrast(surface, coat) << ":1";
    }
    return ::testing::AssertionSuccess();
}

} // namespace UiProbes
