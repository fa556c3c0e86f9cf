// A card grid standing at full height in a page's scroll area (its `viewport`): by the first frame
// it has made the cards the view shows and no card far from it; the rest come afterwards, row
// after row from the top, until every card is made; Tab and Backtab reach a card not made yet and
// it takes the focus; a screen reader finds every card once the grid is complete; the focus chain
// runs through the cards in their order.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace {

using namespace UiProbes;

constexpr double kViewportGridWidth = 980; // 8 columns
constexpr double kViewportGridView = 600;
constexpr double kViewportGridMargin = 20; // DS.space.xl, the grid's default margin

// A 980 × 600 scroll area holding a focusable strip `header` px high, the grid of `items` cards
// (with the scroll area as its viewport, or none), and a focusable strip after it; scrolled to
// `contentY`.
QByteArray viewportGridQml(int header, int items, int contentY, bool viewport)
{
    return QStringLiteral(R"(
        import QtQuick
        import TarvelPet
        Item {
            id: root
            width: 980; height: 600
            Flickable {
                id: flick
                objectName: "flick"
                anchors.fill: parent
                contentWidth: width
                // Tall from the start, so that the scroll position holds while the column grows.
                contentHeight: %1 + 20000
                contentY: %3
                clip: true
                Column {
                    id: column
                    width: flick.width
                    Item { objectName: "before"; width: 10; height: %1; activeFocusOnTab: true }
                    CardGrid {
                        objectName: "grid"
                        width: parent.width
                        height: contentHeight
                        interactive: false
                        viewport: %4
                        items: %2 > 0 ? Array.from({ length: %2 }, (_, i) => i) : []
                        card: ShelfCard {
                            required property var modelData
                            property int index: -1
                            objectName: "card-" + index
                            title: "Piece " + modelData
                            subtitle: "Animal"
                        }
                    }
                    Item { objectName: "after"; width: 10; height: 10; activeFocusOnTab: true }
                }
            }
        })")
        .arg(header)
        .arg(items)
        .arg(contentY)
        .arg(viewport ? QStringLiteral("flick") : QStringLiteral("null"))
        .toUtf8();
}

struct ViewportGridRig {
    QmlHarness harness;
    // Shown in a window of the rig's own, which notes the cards there are as the first frame is
    // handed to the scene graph (after its layout and its look at the view).
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    std::set<QString> atFirstFrame;
    bool framed = false;
    QString errors;

    bool load(int header, int items, int contentY, bool viewport)
    {
        registerIconProvider(harness.engine());
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [this] {
            if (std::exchange(framed, true))
                return;
            std::function<void(QQuickItem*)> note = [&](QQuickItem* item) {
                if (item->objectName().startsWith(QLatin1String("card-")))
                    atFirstFrame.insert(item->objectName());
                for (QQuickItem* child : item->childItems())
                    note(child);
            };
            note(window.contentItem());
        }, Qt::DirectConnection);
        QQmlComponent component(&harness.engine());
        component.setData(viewportGridQml(header, items, contentY, viewport), QUrl(QStringLiteral("qrc:/test/Grid.qml")));
        root.reset(component.create());
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item) {
            errors = component.errorString();
            return false;
        }
        item->setParentItem(window.contentItem());
        window.resize(int(kViewportGridWidth), int(kViewportGridView));
        window.show();
        return QTest::qWaitForWindowExposed(&window, 60000);
    }
    bool madeByFirstFrame(int index) const { return atFirstFrame.count(QStringLiteral("card-%1").arg(index)) > 0; }
    QQuickItem* item(const QString& name) { return findItem(window.contentItem(), name); }
    QQuickItem* card(int index) { return item(QStringLiteral("card-%1").arg(index)); }
    QObject* grid() { return item(QStringLiteral("grid")); }
    bool complete() { return grid() && grid()->property("complete").toBool(); }
    int cardsMade(int items)
    {
        int made = 0;
        for (int i = 0; i < items; ++i)
            made += card(i) ? 1 : 0;
        return made;
    }
    // Sends a key straight to the window, without running the event loop (so no frame is drawn).
    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
};

// The cards a screen reader finds in the window.
int viewportGridSpokenCards(QQuickWindow* window)
{
    int found = 0;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 64)
            return;
        if (node->object() && node->object()->objectName().startsWith(QLatin1String("card-"))
            && node->role() == QAccessible::Button)
            ++found;
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    return found;
}

} // namespace

// What is made by the first frame: every row the view shows (row 0's first card in any case, the
// grid measures it), never a row wholly beyond the view and its margin; then the rest, rows from
// the top in order, until all are made and the focus chain runs through them in order.
TEST(CardGridViewport, FirstFrameMakesTheRowsInViewThenTheRest)
{
    struct Case {
        const char* name;
        int header;
        int items;
        int contentY;
        bool viewport;
    };
    const Case cases[] = {
        {"grid at the top", 0, 80, 0, true},
        {"grid below the fold", 2000, 80, 0, true},
        {"scrolled into the grid's middle", 300, 80, 700, true},
        {"one short row", 0, 5, 0, true},
        {"no viewport: all at once", 0, 80, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportGridRig rig;
        ASSERT_TRUE(rig.load(c.header, c.items, c.contentY, c.viewport)) << rig.errors.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.complete(); }, 60000)) << "every card is made in the end";
        ASSERT_EQ(rig.cardsMade(c.items), c.items);
        QQuickItem* first = rig.card(0);
        ASSERT_TRUE(first);
        EXPECT_TRUE(rig.madeByFirstFrame(0));
        const double pitch = first->height() + 20;
        ASSERT_GT(first->height(), 80);
        const double viewTop = c.contentY;
        const double viewBottom = c.contentY + kViewportGridView;
        for (int i = 0; i < c.items; ++i) {
            QQuickItem* card = rig.card(i);
            const int row = i / 8;
            const double top = c.header + row * pitch;
            const bool early = rig.madeByFirstFrame(i);
            SCOPED_TRACE(i);
            // Laid out where a grid made at once puts it.
            EXPECT_EQ(card->mapToItem(rig.item("flick")->property("contentItem").value<QQuickItem*>(), QPointF()),
                      QPointF((i % 8) * (108 + 16), top));
            const bool shown = top < viewBottom && top + first->height() > viewTop;
            const bool far = top + pitch <= viewTop - kViewportGridMargin || top >= viewBottom + kViewportGridMargin;
            if (!c.viewport || shown) {
                EXPECT_TRUE(early) << "in view: made by the first frame";
            } else if (far && i != 0) {
                EXPECT_FALSE(early) << "far from the view: made after the first frame";
            }
        }
        // The focus chain: "before", every card in order, "after".
        QQuickItem* step = rig.item(QStringLiteral("before"));
        for (int i = 0; i < c.items; ++i) {
            step = step->nextItemInFocusChain(true);
            ASSERT_EQ(step, rig.card(i)) << "Tab after card " << i - 1;
        }
        EXPECT_EQ(step->nextItemInFocusChain(true), rig.item(QStringLiteral("after")));
    }
}

// Tab and Backtab onto a card not made yet: the card is made at once and takes the focus, shown as
// keyboard focus; the next Tab goes on from it.
TEST(CardGridViewport, TabReachesACardNotMadeYet)
{
    struct Case {
        const char* name;
        const char* start;
        Qt::Key key;
        int presses;
        int focused; // card index; counted from the end when negative
    };
    const Case cases[] = {
        {"Tab past the first card", "before", Qt::Key_Tab, 2, 1},
        {"Tab on from there", "before", Qt::Key_Tab, 4, 3},
        {"Backtab into the last card", "after", Qt::Key_Backtab, 1, -1},
        {"Backtab twice", "after", Qt::Key_Backtab, 2, -2},
    };
    constexpr int items = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportGridRig rig;
        // The grid far below the view, handed its items after the window's frames: laid out by a
        // grab (no frame's look at the view), only its first card is made.
        ASSERT_TRUE(rig.load(3000, 0, 0, true)) << rig.errors.toStdString();
        rig.grid()->setProperty("items", QVariant::fromValue(QVariantList([] {
                                    QVariantList list;
                                    for (int i = 0; i < items; ++i)
                                        list.append(i);
                                    return list;
                                }())));
        rig.window.grabWindow();
        ASSERT_EQ(rig.cardsMade(items), 1);
        const int target = c.focused >= 0 ? c.focused : items + c.focused;
        rig.item(QString::fromLatin1(c.start))->forceActiveFocus(Qt::TabFocusReason);
        for (int i = 0; i < c.presses; ++i) {
            if (i == c.presses - 1) {
                EXPECT_EQ(rig.card(target), nullptr) << "not made before the key reaches it";
            }
            rig.press(c.key);
        }
        QQuickItem* card = rig.card(target);
        ASSERT_TRUE(card);
        EXPECT_EQ(rig.window.activeFocusItem(), card);
        EXPECT_TRUE(card->property("visualFocus").toBool()) << "the focus ring shows";
        EXPECT_LT(rig.cardsMade(items), 10) << "only the cards passed on the way are made";
    }
}

// A screen reader finds the cards made so far, and every card once the grid is complete; without
// a viewport, every card from the start.
TEST(CardGridViewport, AScreenReaderFindsEveryCardOnceComplete)
{
    struct Case {
        const char* name;
        int items;
        bool viewport;
    };
    const Case cases[] = {{"with a viewport", 60, true}, {"without", 60, false}, {"a few", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewportGridRig rig;
        ASSERT_TRUE(rig.load(3000, 0, 0, c.viewport)) << rig.errors.toStdString();
        QVariantList list;
        for (int i = 0; i < c.items; ++i)
            list.append(i);
        rig.grid()->setProperty("items", list);
        rig.window.grabWindow();
        EXPECT_EQ(viewportGridSpokenCards(&rig.window), c.viewport ? 1 : c.items);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.complete(); }, 60000));
        EXPECT_EQ(viewportGridSpokenCards(&rig.window), c.items);
    }
}
