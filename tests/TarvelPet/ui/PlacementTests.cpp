// Pop-ups that belong to a button open under it and inside the window: the placement rule by
// itself, and the design-system menu opened from the pointer and from the keyboard, next to each
// edge of the window.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "ui/DSPlacement.h"

#include <QTest>
#include <gtest/gtest.h>

// Tests placement twice: first placement::under on bare rectangles, then a real menu in a live
// window. The table asks for exact points; the window test sets no size for the menu, so it asks
// only how the menu's rectangle lies to its button's and the window's. Each place is tried by
// click and by keyboard through the same steps: open, wait, measure, close with Escape.
TEST(Placement, UnderTheButtonInsideTheBounds)
{
    const QRectF bounds(0, 0, 400, 300);
    struct Case {
        const char* name;
        QRectF anchor;
        QSizeF size;
        QPointF expected;
    };
    // The gap is 4: a button from y 20 with height 28 ends at 48, so the pop-up starts at 52, and
    // above a button at 250 it starts at 250 - 4 - 100 = 146. At the right edge 330 + 150 passes
    // 400, so the right ends meet at 390 and x is 240. With height 200 neither side has room, and
    // y becomes 300 - 200 = 100. A pop-up larger than the bounds keeps its top or left edge inside
    // and runs over at the far one.
    const Case cases[] = {
        {"room below and to the right", {20, 20, 60, 28}, {150, 100}, {20, 52}},
        {"at the right edge: ends with the button", {330, 20, 60, 28}, {150, 100}, {240, 52}},
        {"at the bottom: above the button", {20, 250, 60, 28}, {150, 100}, {20, 146}},
        {"bottom-right corner: above, ending with it", {330, 250, 60, 28}, {150, 100}, {240, 146}},
        {"no room above or below: moved inside", {20, 120, 60, 28}, {150, 200}, {20, 100}},
        {"taller than the bounds: from their top", {20, 120, 60, 28}, {150, 500}, {20, 0}},
        {"wider than the bounds: from their left", {20, 20, 60, 28}, {600, 100}, {0, 52}},
        {"a button partly outside on the left", {-30, 20, 60, 28}, {150, 100}, {0, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF at = placement::under(c.anchor, c.size, bounds);
        EXPECT_EQ(at, c.expected);
    }
}

namespace {

// A window with a "⋯" button at one spot and the design-system menu it opens under itself.
QByteArray menuPage(const char* buttonPlace)
{
    // The place is pasted into the button's body as QML, so it must be whole bindings. There
    // "parent" is the 500 by 360 rectangle and "width" the button's own.
    return QByteArray(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 500; height: 360
            color: DS.color.background
            DSButton {
                id: more
                objectName: "more"
                )") + buttonPlace + R"(
                text: "More"
                onClicked: menu.openUnder(more)
            }
            DSMenu {
                id: menu
                objectName: "menu"
                DSMenuItem { objectName: "first"; text: "Rename…" }
                DSMenuItem { text: "Copy Link" }
                DSMenuSeparator {}
                DSMenuItem { text: "Delete…"; destructive: true }
            }
        }
    )";
}

// Scene coordinates let items with different parents be compared with each other and with the
// window's rectangle. The item must not be null.
QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

TEST(Placement, AMenuOpensUnderItsButtonInsideTheWindowFromPointerAndKeyboard)
{
    struct Case {
        const char* name;
        const char* place;
        bool above; // no room below the button
    };
    const Case cases[] = {
        {"top left", "x: 16; y: 16", false},
        {"top right", "x: parent.width - width - 12; y: 16", false},
        {"bottom right", "x: parent.width - width - 12; y: parent.height - height - 12", true},
        {"bottom left", "x: 12; y: parent.height - height - 12", true},
    };
    for (const Case& c : cases) {
        for (const bool keyboard : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keyboard ? ", from the keyboard" : ", clicked"));
            // A new window for each pass, so no focus or open menu carries over from the one
            // before.
            QmlHarness harness;
            ASSERT_TRUE(harness.loadText(menuPage(c.place))) << harness.errors().toStdString();
            // Key presses reach the focused item only while its window is active.
            harness.window()->requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
            QQuickItem* button = harness.item(QStringLiteral("more"));
            ASSERT_TRUE(button);
            if (keyboard) {
                // Far from where the pointer rests: a menu at the pointer would show it.
                QTest::mouseMove(harness.window(), QPoint(250, 180));
                // Space presses the button only if it holds the focus.
                button->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(harness.window(), Qt::Key_Space);
            } else {
                ASSERT_TRUE(harness.click(QStringLiteral("more")));
            }
            QObject* menu = harness.find(QStringLiteral("menu"));
            ASSERT_TRUE(menu);
            // "opened" turns true once the enter transition has ended, so the rectangle is not
            // measured halfway through it.
            ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 60000));
            // The content item lies inside the menu's padding; its parent is the whole pop-up,
            // which is what has to fit in the window.
            auto* content = menu->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(content && content->parentItem());
            const QRectF shown = sceneRect(content->parentItem());
            const QRectF under = sceneRect(button);
            const QRectF window(0, 0, harness.window()->width(), harness.window()->height());
            EXPECT_TRUE(window.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                                << shown.height();
            if (c.above)
                EXPECT_LE(shown.bottom(), under.top());
            else
                EXPECT_GE(shown.top(), under.bottom());
            // Beside the button: it starts at its left edge or ends at its right one.
            EXPECT_TRUE(qAbs(shown.left() - under.left()) <= 1 || qAbs(shown.right() - under.right()) <= 1)
                << shown.left() << "–" << shown.right() << " vs " << under.left() << "–" << under.right();
            // Escape closes it.
            QTest::keyClick(harness.window(), Qt::Key_Escape);
            // "visible" stays true until the exit transition is over, so this waits for the menu
            // to be gone and not just closing.
            ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->property("visible").toBool(); }, 60000));
        }
    }
}
