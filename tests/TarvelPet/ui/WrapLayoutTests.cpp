// The flow layout: where lines break, where leading and trailing lines start, the size it asks for,
// and the QML item placing real children.
#include "QmlHarness.h"
#include "ui/WrapLayout.h"

#include <QQuickItem>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Checks a layout that sets children side by side and starts a new line when the next one does not
// fit. wrap::lines splits the sizes into lines, wrap::place turns them into frames inside given
// bounds, and wrap::sizeThatFits answers the size needed for a proposed width. The WrapLayout item
// brings this to QML, working from its visible children and moving them. The QML tests call
// layoutNow() before reading positions, so they do not depend on when the item would lay itself
// out.
std::vector<QSizeF> widths(std::initializer_list<double> list, double height = 10)
{
    std::vector<QSizeF> sizes;
    for (double width : list)
        sizes.emplace_back(width, height);
    return sizes;
}

} // namespace

TEST(WrapLayout, Placement)
{
    struct Case {
        const char* name;
        std::vector<QSizeF> children;
        QRectF bounds;
        // The first number is the gap between children on a line, the second the gap between
        // lines.
        wrap::Spacing spacing;
        // False sets each line flush with the right edge, while the children keep their order from
        // left to right.
        bool leading;
        std::vector<QPointF> origins;
    };
    // In the first case the line is 40 + 4 + 60 = 104 wide, so it starts at 300 − 104 = 196 and
    // its second child at 196 + 40 + 4 = 240. The case ending at the limit adds up to 50 + 4 + 50
    // + 4 + 42 = 150, which still fits. With mixed heights the first line is 30 tall, so the
    // second starts at 30 + 2 = 32, and shorter children sit at the top of their line.
    const Case cases[] = {
        {.name = "trailing line of 40 and 60 in 300 starts at 196",
         .children = widths({40, 60}), .bounds = {0, 0, 300, 100}, .spacing = {4, 4}, .leading = false,
         .origins = {{196, 0}, {240, 0}}},
        {.name = "leading line starts at the left edge",
         .children = widths({40, 60}), .bounds = {0, 0, 300, 100}, .spacing = {4, 4}, .leading = true,
         .origins = {{0, 0}, {44, 0}}},
        {.name = "bounds away from the origin",
         .children = widths({40, 60}), .bounds = {10, 20, 300, 100}, .spacing = {4, 4}, .leading = false,
         .origins = {{206, 20}, {250, 20}}},
        {.name = "breaks when the next child would pass the limit; lines flush right",
         // 50+4+50+4+50 = 158 > 150: the third child opens line two.
         .children = widths({50, 50, 50}), .bounds = {0, 0, 150, 100}, .spacing = {4, 6}, .leading = false,
         .origins = {{46, 0}, {100, 0}, {100, 16}}},
        {.name = "a child ending exactly at the limit stays on the line",
         .children = widths({50, 50, 42}), .bounds = {0, 0, 150, 100}, .spacing = {4, 6}, .leading = true,
         .origins = {{0, 0}, {54, 0}, {108, 0}}},
        {.name = "a child wider than the line stands alone, with no empty line before it",
         .children = widths({400, 30, 500}), .bounds = {0, 0, 300, 100}, .spacing = {4, 4}, .leading = true,
         .origins = {{0, 0}, {0, 14}, {0, 28}}},
        {.name = "a trailing overwide child overflows to the left",
         .children = widths({400}), .bounds = {0, 0, 300, 100}, .spacing = {4, 4}, .leading = false,
         .origins = {{-100, 0}}},
        {.name = "lines are as tall as their tallest child",
         .children = {{100, 10}, {100, 30}, {100, 5}, {100, 20}}, .bounds = {0, 0, 210, 100}, .spacing = {4, 2},
         .leading = true, .origins = {{0, 0}, {104, 0}, {0, 32}, {104, 32}}},
        {.name = "no children", .children = {}, .bounds = {0, 0, 300, 100}, .spacing = {4, 4}, .leading = false,
         .origins = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QRectF> frames = wrap::place(c.children, c.bounds, c.spacing, c.leading);
        // The loop indexes origins and children by frame, so a differing count has to stop the
        // test here.
        ASSERT_EQ(frames.size(), c.origins.size());
        for (std::size_t index = 0; index < frames.size(); ++index) {
            EXPECT_EQ(frames[index].topLeft(), c.origins[index]) << "child " << index;
            // Placing never resizes: a child of 400 in a line of 300 keeps its width and sticks
            // out.
            EXPECT_EQ(frames[index].size(), c.children[index]) << "child " << index;
        }
    }
}

TEST(WrapLayout, SizeThatFits)
{
    struct Case {
        const char* name;
        std::vector<QSizeF> children;
        // No value means an open width, where nothing wraps.
        std::optional<double> proposed;
        QSizeF size;
    };
    const wrap::Spacing spacing{4, 6};
    // A given width is answered unchanged, even with no children or with a child of 400 in 300.
    // Only the height depends on the lines: children of 30, 400 and 30 need three lines, 3 × 10 +
    // 2 × 6 = 42. With an open width the four children and three gaps make 562.
    const Case cases[] = {
        {.name = "no children, open width", .children = {}, .proposed = std::nullopt, .size = {0, 0}},
        {.name = "no children, given width", .children = {}, .proposed = 300, .size = {300, 0}},
        {.name = "open width keeps one line as wide as all children",
         .children = widths({50, 50, 50, 400}), .proposed = std::nullopt, .size = {50 * 3 + 400 + 3 * 4, 10}},
        {.name = "given width answers that width, and the lines' height",
         .children = widths({50, 50, 50}), .proposed = 150, .size = {150, 10 + 6 + 10}},
        {.name = "an overwide child alone on its line",
         .children = widths({30, 400, 30}), .proposed = 300, .size = {300, 3 * 10 + 2 * 6}},
        {.name = "mixed heights", .children = {{100, 10}, {100, 30}, {100, 5}}, .proposed = 210,
         .size = {210, 30 + 6 + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrap::sizeThatFits(c.children, c.proposed, spacing), c.size);
    }
}

TEST(WrapLayout, LinesNeverStartEmpty)
{
    // Each 500 exceeds the limit of 100 and gets a line to itself, while the two tens share the
    // last one, 10 + 4 + 10 = 24. A line is described by the index of its first child and a count,
    // not by copies of the sizes.
    const auto split = wrap::lines(widths({500, 500, 10, 10}), 100.0, 4);
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].first, 0u);
    EXPECT_EQ(split[0].count, 1u);
    EXPECT_EQ(split[1].count, 1u);
    EXPECT_EQ(split[2].first, 2u);
    EXPECT_EQ(split[2].count, 2u);
    // No children means no lines at all, rather than one line with a count of 0.
    EXPECT_TRUE(wrap::lines({}, 100.0, 4).empty());
}

// The QML item places the children QML gives it, follows their sizes and visibility, and reports
// an implicit size.
TEST(WrapLayout, PlacesRealChildrenInQml)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item {
            width: 320; height: 200
            WrapLayout {
                objectName: "wrap"
                width: 300
                spacing: 4; lineSpacing: 6
                leading: false
                Rectangle { objectName: "a"; width: 40; height: 20 }
                Rectangle { objectName: "b"; width: 60; height: 30 }
                Rectangle { objectName: "c"; width: 250; height: 10 }
            }
        }
    )")) << harness.errors().toStdString();
    auto* wrap = qobject_cast<WrapLayout*>(harness.item("wrap"));
    ASSERT_NE(wrap, nullptr);
    wrap->layoutNow();
    QQuickItem* a = harness.item("a");
    QQuickItem* b = harness.item("b");
    QQuickItem* c = harness.item("c");
    // a and b take 104, and adding c would need 104 + 4 + 250 = 358, more than 300, so c moves to
    // the second line. There it starts at 300 − 250 = 50, below the taller b and a line gap: 30 +
    // 6 = 36.
    EXPECT_EQ(a->position(), QPointF(196, 0));
    EXPECT_EQ(b->position(), QPointF(240, 0));
    EXPECT_EQ(c->position(), QPointF(50, 36));
    // The implicit width is that of a single line holding every child, 358, although the item is
    // 300 wide. The implicit height follows the lines as they break at the real width.
    EXPECT_EQ(wrap->implicitWidth(), 40 + 60 + 250 + 2 * 4);
    EXPECT_EQ(wrap->implicitHeight(), 30 + 6 + 10);

    // A narrower child lets the third join the first line; a hidden child takes no place.
    c->setWidth(100);
    wrap->layoutNow();
    // All three now share one line of 40 + 4 + 60 + 4 + 100 = 208, which starts at 300 − 208 = 92.
    EXPECT_EQ(a->position(), QPointF(92, 0));
    EXPECT_EQ(c->position(), QPointF(200, 0));
    EXPECT_EQ(wrap->implicitHeight(), 30);

    a->setVisible(false);
    wrap->setLeading(true);
    wrap->layoutNow();
    EXPECT_EQ(b->position(), QPointF(0, 0));
    // The hidden a leaves no gap behind either: c follows b at 60 + 4 = 64.
    EXPECT_EQ(c->position(), QPointF(64, 0));

    // Without a width of its own the layout is one line wide; a Repeater's tiles are its children
    // and the Repeater itself takes no place.
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        WrapLayout {
            spacing: 4
            Repeater {
                model: [40, 60]
                Rectangle {
                    required property int modelData
                    required property int index
                    objectName: "pill" + index
                    width: modelData; height: 20
                }
            }
        }
    )")) << harness.errors().toStdString();
    auto* open = qobject_cast<WrapLayout*>(harness.root());
    ASSERT_NE(open, nullptr);
    open->layoutNow();
    // The width comes from the children here, 40 + 4 + 60.
    EXPECT_EQ(open->width(), 104);
    EXPECT_EQ(open->height(), 20);
    // The Repeater's tiles are children of the layout in the visual tree only.
    QList<QQuickItem*> pills;
    // The Repeater is an Item too and appears in childItems(), so the name prefix picks out the
    // tiles.
    for (QQuickItem* child : open->childItems())
        if (child->objectName().startsWith(QLatin1String("pill")))
            pills.push_back(child);
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(pills[0]->position(), QPointF(0, 0));
    EXPECT_EQ(pills[1]->position(), QPointF(44, 0));
}

TEST(WrapLayout, EmptyInQml)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText("import TarvelPet\nWrapLayout { spacing: 4 }")) << harness.errors().toStdString();
    auto* wrap = qobject_cast<WrapLayout*>(harness.root());
    ASSERT_NE(wrap, nullptr);
    wrap->layoutNow();
    // With no children there is no gap to count. Taking one gap fewer than the children without a
    // check for none would give −4 here.
    EXPECT_EQ(wrap->implicitWidth(), 0);
    EXPECT_EQ(wrap->implicitHeight(), 0);
}
