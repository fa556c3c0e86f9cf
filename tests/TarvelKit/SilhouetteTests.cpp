#include "PreviewFraming.h"
#include "SheetLayout.h"
#include "Silhouette.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace TarvelKit;

namespace {

// A grid with the listed (row, column) cells at full alpha and the rest at `background`.
Silhouette grid(qint64 columns, qint64 rows, std::initializer_list<std::pair<int, int>> cells, quint8 background = 0)
{
    std::vector<quint8> alpha(size_t(columns * rows), background);
    for (const auto& [row, column] : cells)
        alpha[size_t(row * columns + column)] = 255;
    return Silhouette(columns, rows, std::move(alpha));
}

const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(SheetLayout, GridOfEqualFrames)
{
    const std::pair<qint64, qint64> columns[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {8, 8}, {9, 8}, {20, 8}, {-3, 1}};
    for (const auto& [count, c] : columns)
        EXPECT_EQ(SheetLayout::columns(count), c) << count;

    const auto frames = SheetLayout::frames(10, 32, 48);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[0], FrameRect(0, 0, 32, 48));
    EXPECT_EQ(frames[7], FrameRect(224, 0, 32, 48));
    EXPECT_EQ(frames[8], FrameRect(0, 48, 32, 48));
    EXPECT_EQ(frames[9], FrameRect(32, 48, 32, 48));
    EXPECT_TRUE(SheetLayout::frames(0, 32, 48).empty());
    EXPECT_TRUE(SheetLayout::frames(-1, 32, 48).empty());
    EXPECT_EQ(SheetLayout::frames(1, 32, 48), std::vector<FrameRect>{FrameRect(0, 0, 32, 48)});

    const std::tuple<qint64, FrameSize> sizes[] = {
        {10, FrameSize(256, 96)}, {0, FrameSize(32, 48)}, {1, FrameSize(32, 48)},
        {8, FrameSize(256, 48)},  {16, FrameSize(256, 96)}, {17, FrameSize(256, 144)},
    };
    for (const auto& [count, size] : sizes)
        EXPECT_EQ(SheetLayout::size(count, 32, 48), size) << count;
}

TEST(SheetLayout, PackInRows)
{
    const auto packed = SheetLayout::pack({FrameSize(10, 10), FrameSize(20, 5), FrameSize(15, 8)}, 32);
    EXPECT_EQ(packed.frames,
              (std::vector<FrameRect>{FrameRect(0, 0, 10, 10), FrameRect(11, 0, 20, 5), FrameRect(0, 11, 15, 8)}));
    EXPECT_EQ(packed.size, FrameSize(31, 19));

    const auto empty = SheetLayout::pack({}, 2048);
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_EQ(empty.size, FrameSize(1, 1));

    // A frame wider than the sheet sits alone at the start of its row and widens the sheet.
    const auto wide = SheetLayout::pack({FrameSize(5, 5), FrameSize(40, 3), FrameSize(5, 2)}, 32);
    EXPECT_EQ(wide.frames,
              (std::vector<FrameRect>{FrameRect(0, 0, 5, 5), FrameRect(0, 6, 40, 3), FrameRect(0, 10, 5, 2)}));
    EXPECT_EQ(wide.size, FrameSize(40, 12));

    // A frame that ends exactly on the edge stays in the row.
    const auto exact = SheetLayout::pack({FrameSize(10, 4), FrameSize(21, 4)}, 32);
    EXPECT_EQ(exact.frames[1], FrameRect(11, 0, 21, 4));
}

TEST(PreviewFraming, StandsOnTheBottomEdgeCentred)
{
    struct Case {
        QRectF reach;
        double ground, aspect;
        QSizeF space;
        double padding;
        double boxHeight;
        QPointF origin;
    };
    const Case cases[] = {
        {QRectF(0, 0, 1, 1), 1, 1, QSizeF(100, 100), 0, 100, QPointF(0, 0)},
        // across = 1.2 × (2 × 0.5) = 1.2, above = 1.1 × 0.5 = 0.55: the height limits.
        {QRectF(0.25, 0.5, 0.5, 0.5), 1, 2, QSizeF(1000, 100), 0.1, 100 / 0.55,
         QPointF(500 - (2 * 0.5) * (100 / 0.55), 100 - 100 / 0.55)},
        // A reach given with negative sizes is the same rectangle.
        {QRectF(0.75, 1, -0.5, -0.5), 1, 2, QSizeF(1000, 100), 0.1, 100 / 0.55,
         QPointF(500 - (2 * 0.5) * (100 / 0.55), 100 - 100 / 0.55)},
        // The same figure in a narrow area: the width limits.
        {QRectF(0.25, 0.5, 0.5, 0.5), 1, 2, QSizeF(100, 1000), 0.1, 100 / 1.2,
         QPointF(50 - (2 * 0.5) * (100 / 1.2), 1000 - 100 / 1.2)},
        // A reach narrower or lower than 0.05 counts as 0.05.
        {QRectF(0.5, 0.9, 0, 0), 0.9, 1, QSizeF(10, 100), 0, 200, QPointF(5 - 0.5 * 200, 100 - 0.9 * 200)},
    };
    for (const auto& c : cases) {
        const PreviewFraming f(c.reach, c.ground, c.aspect, c.space, c.padding);
        EXPECT_NEAR(f.boxHeight, c.boxHeight, 1e-9);
        EXPECT_NEAR(f.origin.x(), c.origin.x(), 1e-9);
        EXPECT_NEAR(f.origin.y(), c.origin.y(), 1e-9);
    }
    const PreviewFraming a(QRectF(0, 0, 1, 1), 1, 1, QSizeF(100, 100), 0);
    EXPECT_EQ(a, PreviewFraming(QRectF(0, 0, 1, 1), 1, 1, QSizeF(100, 100), 0));
    // Exact comparison: a difference far below Qt's fuzzy tolerance still counts.
    PreviewFraming b = a;
    b.origin.setX(1e-300);
    EXPECT_NE(a, b);
}

TEST(Silhouette, QueriesOnTheFourByFourExample)
{
    const Silhouette s = grid(4, 4, {{1, 1}, {2, 2}});
    EXPECT_EQ(s.bounds(), QRectF(0.25, 0.25, 0.5, 0.5));
    ASSERT_TRUE(s.head());
    EXPECT_DOUBLE_EQ(s.head()->x(), 0.625);
    EXPECT_DOUBLE_EQ(s.head()->y(), 0.5);
    EXPECT_EQ(s.footprint(0.25), (ClosedRange{0.25, 0.75}));
    EXPECT_DOUBLE_EQ(s.drop(1.0, 0.1), 0.25);
    EXPECT_EQ(s.drop(0.8, 0.1), 0);
    EXPECT_EQ(s.drop(0.85, 0.1), 0); // a gap equal to the slack stays
    EXPECT_TRUE(s.contains(QPointF(0.3, 0.3)));
    EXPECT_FALSE(s.contains(QPointF(0.6, 0.3)));
    EXPECT_TRUE(s.contains(QPointF(0.6, 0.3), QSizeF(0.3, 0.3)));
}

TEST(Silhouette, HeadAndFootprintPickTheRightCells)
{
    // Rows 0-1: ears at columns 1 and 6; row 2: body 1..6; row 5: feet 2 and 5; row 3-4: body 2..5.
    const Silhouette s = grid(8, 6,
                              {{0, 6}, {1, 6}, {1, 1}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6},
                               {3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 3}, {5, 2}, {5, 5}});
    EXPECT_EQ(s.bounds(), QRectF(1.0 / 8, 0, 6.0 / 8, 1));
    // Right 40 %: columns ⌊(7/8 − 0.3) × 8⌋ = 4 … 6; first row with a cell there is row 0.
    EXPECT_EQ(s.head(), QPointF(6.5 / 8, 0));
    // band 0.2 × 6 rows = 1.2 → 1 row above the lowest: rows 4 and 5.
    EXPECT_EQ(s.footprint(0.2), (ClosedRange{2.0 / 8, 6.0 / 8}));
    // band 0.5 → 3 rows above: rows 2 … 5.
    EXPECT_EQ(s.footprint(0.5), (ClosedRange{1.0 / 8, 7.0 / 8}));
    // A band that is not a usable number counts as one row; a huge one as every row.
    EXPECT_EQ(s.footprint(notANumber), s.footprint(0));
    EXPECT_EQ(s.footprint(-inf), s.footprint(0));
    EXPECT_EQ(s.footprint(inf), (ClosedRange{1.0 / 8, 7.0 / 8}));
    EXPECT_EQ(s.footprint(1e300), s.footprint(inf));
}

TEST(Silhouette, NothingSolidAnswersNothing)
{
    const Silhouette s = grid(4, 4, {}, 127);
    EXPECT_EQ(s.bounds(), std::nullopt);
    EXPECT_EQ(s.head(), std::nullopt);
    EXPECT_EQ(s.footprint(0.25), std::nullopt);
    EXPECT_EQ(s.drop(1, 0), 0);
    EXPECT_FALSE(s.contains(QPointF(0.5, 0.5), QSizeF(1, 1)));

    std::vector<quint8> alpha(16, 127);
    alpha[5] = Silhouette::solid;
    EXPECT_EQ(Silhouette(4, 4, alpha).bounds(), QRectF(0.25, 0.25, 0.25, 0.25));
}

TEST(Silhouette, ContainsIsSafeForAnyPoint)
{
    const Silhouette s = grid(4, 4, {{0, 0}, {3, 3}});
    struct Case {
        QPointF point;
        QSizeF tolerance;
        bool hit;
    };
    const Case cases[] = {
        {QPointF(0.1, 0.1), QSizeF(0, 0), true},
        {QPointF(0.99, 0.99), QSizeF(0, 0), true},
        {QPointF(1.0, 1.0), QSizeF(0, 0), false},    // the right and bottom edges lie outside
        {QPointF(1.0, 1.0), QSizeF(0.01, 0.01), true},
        {QPointF(1.3, 1.3), QSizeF(0, 0), false},    // outside the picture
        {QPointF(-0.3, -0.3), QSizeF(0, 0), false},
        {QPointF(-0.3, -0.3), QSizeF(0.4, 0.4), true},
        {QPointF(0.5, 0.5), QSizeF(-0.1, 0), false}, // a negative tolerance leaves no cells
        {QPointF(notANumber, 0.1), QSizeF(0, 0), false},
        {QPointF(0.1, notANumber), QSizeF(0, 0), false},
        {QPointF(0.1, 0.1), QSizeF(notANumber, 0), false},
        {QPointF(inf, 0.1), QSizeF(0, 0), false},
        {QPointF(-inf, 0.1), QSizeF(0, 0), false},
        {QPointF(0.5, 0.5), QSizeF(inf, inf), true},
        {QPointF(1e300, -1e300), QSizeF(0, 0), false},
        {QPointF(0.5, 0.5), QSizeF(1e300, 1e300), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.contains(c.point, c.tolerance), c.hit) << c.point.x() << "," << c.point.y() << " ± "
                                                           << c.tolerance.width() << "," << c.tolerance.height();
}

TEST(Silhouette, AGridOfTheWrongShapeIsEmpty)
{
    const Silhouette broken[] = {
        Silhouette(4, 4, std::vector<quint8>(15, 255)),
        Silhouette(0, 4, {}),
        Silhouette(-2, -8, std::vector<quint8>(16, 255)),
        Silhouette(std::numeric_limits<qint64>::max(), 2, std::vector<quint8>(2, 255)), // product overflows
    };
    for (const auto& s : broken) {
        EXPECT_EQ(s.columns(), 1);
        EXPECT_EQ(s.rows(), 1);
        EXPECT_EQ(s.bounds(), std::nullopt);
        EXPECT_FALSE(s.contains(QPointF(0.5, 0.5), QSizeF(1, 1)));
    }
    const Silhouette whole(2, 3, std::vector<quint8>(6, 255));
    EXPECT_EQ(whole.columns(), 2);
    EXPECT_EQ(whole.rows(), 3);
    EXPECT_EQ(whole, Silhouette(2, 3, std::vector<quint8>(6, 255)));
    EXPECT_NE(whole, Silhouette(3, 2, std::vector<quint8>(6, 255)));
}
