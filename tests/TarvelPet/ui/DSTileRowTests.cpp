// The tile row as the user sees it: folded with a More tile at 300 points, unfolding into a
// wrapped block with a Show Fewer link, and folding again.
#include "QmlHarness.h"
#include "ui/TarvelIconProvider.h"
#include "ui/WrapLayout.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Every item under `item` in the visual tree (delegates need not be QObject children).
void collect(QQuickItem* item, QList<QQuickItem*>& items)
{
    for (QQuickItem* child : item->childItems()) {
        items.push_back(child);
        collect(child, items);
    }
}

QList<QQuickItem*> allItems(QmlHarness& harness)
{
    QList<QQuickItem*> items;
    collect(harness.window()->contentItem(), items);
    return items;
}

// The names of the tiles the row shows now, top to bottom and left to right.
QStringList shownTiles(QmlHarness& harness)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QQuickItem*> tiles;
    for (QQuickItem* item : allItems(harness))
        if (item->objectName().startsWith(QLatin1String("tile_")) && item->isVisible())
            tiles.push_back(item);
    std::sort(tiles.begin(), tiles.end(), [](QQuickItem* a, QQuickItem* b) {
        const QPointF pa = a->mapToScene({0, 0}), pb = b->mapToScene({0, 0});
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList names;
    for (QQuickItem* tile : tiles)
        names << tile->objectName().mid(5);
    return names;
}

void settle(QmlHarness& harness)
{
    for (QQuickItem* item : allItems(harness))
        if (auto* wrap = qobject_cast<WrapLayout*>(item))
            wrap->layoutNow();
    QCoreApplication::processEvents();
}

} // namespace

TEST(DSTileRow, FoldsUnfoldsAndFoldsAgain)
{
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 320; height: 260
            color: DS.color.background
            DSTileRow {
                objectName: "row"
                x: 10; y: 10; width: 300
                items: ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]
                selectedIndex: 6
                spacing: 12
                tile: Rectangle {
                    required property var modelData
                    objectName: "tile_" + modelData
                    width: 72; height: 48; radius: DS.radius.md
                    color: modelData === "g" ? DS.color.accentFill : DS.color.surface
                    border.color: DS.color.border
                }
            }
        }
    )")) << harness.errors().toStdString();
    settle(harness);

    // 300 points hold 3 slots: the first tile, the selected seventh, and More with "+8".
    EXPECT_EQ(shownTiles(harness), QStringList({"a", "g"}));
    QQuickItem* count = harness.item("tileRowMoreCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->property("text").toString(), QStringLiteral("+8"));
    EXPECT_FALSE(harness.item("tileRowShowFewer")->isVisible());
    // The folded row stands flush right.
    QQuickItem* more = harness.item("tileRowMore");
    EXPECT_NEAR(more->mapToScene({more->width(), 0}).x(), 310, 0.5);
    harness.grab(QStringLiteral("/tmp/tilerow-folded.png"));

    ASSERT_TRUE(harness.click(QStringLiteral("tileRowMore")));
    settle(harness);
    EXPECT_EQ(shownTiles(harness), QStringList({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    EXPECT_FALSE(more->isVisible());
    EXPECT_TRUE(harness.item("tileRowShowFewer")->isVisible());
    harness.grab(QStringLiteral("/tmp/tilerow-expanded.png"));

    ASSERT_TRUE(harness.click(QStringLiteral("tileRowShowFewer")));
    settle(harness);
    EXPECT_EQ(shownTiles(harness), QStringList({"a", "g"}));
    EXPECT_FALSE(harness.item("tileRowShowFewer")->isVisible());
}
