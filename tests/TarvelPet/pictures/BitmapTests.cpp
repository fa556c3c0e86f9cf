/*
 * Pins down the pixel work of Bitmap and its image helpers: measuring what is visible, sampling
 * colours for a grid or a row, repainting magenta, keying out green, and mirroring, blending and
 * fitting images. Each test paints a small picture whose right answer can be worked out by hand,
 * then compares exact values, many of them one step either side of a limit. Pixels hold
 * premultiplied red, green, blue and alpha, which matters wherever a partly transparent pixel is
 * set or read. Measures answer with an empty optional when nothing qualifies, and the colour
 * samplers with an empty list.
 */
#include "pictures/Bitmap.h"

#include <QColorSpace>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using RGBA = std::array<quint8, 4>;

// Paints a rectangle of the bitmap with one pixel value.
void paint(Bitmap& bitmap, QRect area, RGBA rgba)
{
    // QRect's right and bottom are the last column and row inside it, so both ends are included:
    // QRect(3, 4, 5, 2) paints columns 3 to 7 and rows 4 to 5.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            bitmap.setPixel(x, y, rgba);
}

Bitmap filled(int width, int height, RGBA rgba)
{
    Bitmap bitmap(width, height);
    paint(bitmap, QRect(0, 0, width, height), rgba);
    return bitmap;
}

constexpr RGBA black{0, 0, 0, 255};
constexpr RGBA clear{0, 0, 0, 0};

// Gives a pixel as "r,g,b,a", so that a failed comparison can be read at a glance.
std::string text(RGBA p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

} // namespace

TEST(Bitmap, opaqueBoundsCountOnlyAlphaAboveTheThreshold)
{
    struct Case {
        const char* name;
        quint8 alpha;
        quint8 threshold;
        bool counted;
    };
    const Case cases[] = {
        {"alpha 17 over 16", 17, 16, true},
        {"alpha 16 at 16", 16, 16, false},
        {"alpha 128 at 128", 128, 128, false},
        {"alpha 129 over 128", 129, 128, true},
        {"alpha 5 over 4", 5, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(20, 16);
        paint(bitmap, QRect(3, 4, 5, 2), {0, 0, 0, c.alpha});
        bitmap.setPixel(15, 12, {0, 0, 0, c.alpha});
        // Alpha 3 lies below each threshold in the table. If it counted, the bounds would start at
        // 0, 0.
        bitmap.setPixel(0, 0, {0, 0, 0, 3}); // faint everywhere else
        const auto bounds = bitmap.opaqueBounds(c.threshold);
        // The box spans from the rectangle's corner at 3, 4 to the lone pixel at 15, 12: 15 - 3 +
        // 1 = 13 wide and 12 - 4 + 1 = 9 high.
        if (c.counted)
            EXPECT_EQ(bounds, QRect(3, 4, 13, 9));
        else
            EXPECT_EQ(bounds, std::nullopt);
    }
}

TEST(Bitmap, aTransparentBitmapHasNoMeasures)
{
    const Bitmap bitmap(24, 18);
    // Even at threshold 0 nothing is found, because alpha has to be above the threshold and not
    // equal to it.
    EXPECT_EQ(bitmap.opaqueBounds(0), std::nullopt);
    EXPECT_EQ(bitmap.contentBottom(128), std::nullopt);
    EXPECT_EQ(bitmap.legHeight(), std::nullopt);
    EXPECT_EQ(bitmap.averageOpaqueColor(), std::nullopt);
    EXPECT_EQ(bitmap.magentaBounds(), std::nullopt);
}

TEST(Bitmap, contentBottomNeedsEnoughPixelsInARow)
{
    struct Case {
        const char* name;
        int width;
        int lowRowPixels;  // in row 6
        int highRowPixels; // in row 2
        // Without a given minimum a row needs a 200th of the width in whole numbers, but at least
        // 2: 399 / 200 is 1 and is raised to 2, 1000 / 200 is 5.
        std::optional<int> minimum;
        // The answer is the edge below the lowest row that qualifies, one more than its index: row
        // 6 gives 7 and row 2 gives 3.
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"399 wide needs 2: one is not enough", 399, 1, 2, {}, 3},
        {"399 wide needs 2: two qualify", 399, 2, 9, {}, 7},
        {"400 wide needs 400 / 200 = 2", 400, 2, 9, {}, 7},
        {"1000 wide needs 5: four are not enough", 1000, 4, 5, {}, 3},
        {"1000 wide needs 5: exactly five qualify", 1000, 5, 9, {}, 7},
        {"a given minimum wins", 30, 3, 4, 4, 3},
        {"no row reaches it", 1000, 4, 4, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(c.width, 8);
        // Steps of 7 leave gaps between the pixels (columns 0, 7, 14 and so on), so a row must
        // qualify by its count and not by an unbroken run.
        for (int i = 0; i < c.lowRowPixels; ++i)
            bitmap.setPixel(i * 7 % c.width, 6, black); // scattered along the row
        for (int i = 0; i < c.highRowPixels; ++i)
            bitmap.setPixel(c.width - 1 - i, 2, black);
        // Two such pixels would meet the minimum of 2 in the lowest row and turn the answer into
        // 8.
        bitmap.setPixel(0, 7, {0, 0, 0, 128}); // at the threshold: never counts
        bitmap.setPixel(1, 7, {0, 0, 0, 128});
        EXPECT_EQ(bitmap.contentBottom(128, c.minimum), c.expected);
    }
}

TEST(Bitmap, legHeightIsTheStretchBelowTheFirstWideSingleRun)
{
    struct Case {
        const char* name;
        std::vector<QRect> solid;
        std::optional<double> expected;
    };
    // The climb starts at the lowest row of the box and ends at the first row that is one run
    // wider than 0.3 of the box. With two legs, rows 99 to 90 have two runs and row 89 is a run of
    // 80, so 10 rows of the 100-row picture give 0.1. The neck's run of 20 is under 0.3 × 80 = 24,
    // so that climb goes on to row 79 and gives 0.2. Legs without a body never end the climb, and
    // there is no height.
    const Case cases[] = {
        {"one solid block", {QRect(10, 20, 80, 80)}, 0.0},
        {"two legs under a wide body", {QRect(10, 20, 80, 70), QRect(15, 90, 10, 10), QRect(70, 90, 10, 10)}, 0.1},
        // The first row must be wider than 0.3 × the box: a 20-wide neck in a 80-wide box is not.
        {"a narrow single run does not stop the climb",
         {QRect(10, 20, 80, 60), QRect(40, 80, 20, 5), QRect(15, 85, 10, 15), QRect(70, 85, 10, 15)},
         0.2},
        {"legs all the way up", {QRect(10, 0, 10, 100), QRect(60, 0, 10, 100)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(100, 100);
        for (const QRect& area : c.solid)
            paint(bitmap, area, black);
        const auto height = bitmap.legHeight();
        // Fatal, so that the comparison below reads an expected value only when there is one.
        ASSERT_EQ(height.has_value(), c.expected.has_value());
        if (height) {
            EXPECT_DOUBLE_EQ(*height, *c.expected);
        }
    }
    // Alpha 128 is not solid.
    EXPECT_EQ(filled(10, 10, {0, 0, 0, 128}).legHeight(), std::nullopt);
}

TEST(Bitmap, averageColourTakesOnlyNearlyOpaquePixels)
{
    struct Case {
        const char* name;
        std::vector<RGBA> pixels;
        std::optional<std::array<double, 3>> expected;
    };
    // Colours are averaged as stored, premultiplied. In the second case blue is 201 of 255 in one
    // of two pixels, which makes 201 / 510; undoing the alpha first would give 0.5.
    const Case cases[] = {
        {"alpha 200 is left out", {{255, 0, 0, 255}, {0, 0, 200, 200}}, std::array<double, 3>{1.0, 0.0, 0.0}},
        {"alpha 201 counts", {{255, 0, 0, 255}, {0, 0, 201, 201}}, std::array<double, 3>{0.5, 0.0, 201.0 / 510}},
        {"only faint pixels", {{9, 9, 9, 200}, {1, 1, 1, 1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(8, 8);
        // The rest of the 8 × 8 picture stays transparent and must not weigh on the average.
        for (size_t i = 0; i < c.pixels.size(); ++i)
            bitmap.setPixel(int(i), 3, c.pixels[i]);
        const auto average = bitmap.averageOpaqueColor();
        ASSERT_EQ(average.has_value(), c.expected.has_value());
        if (average) {
            for (int i = 0; i < 3; ++i)
                EXPECT_DOUBLE_EQ((*average)[size_t(i)], (*c.expected)[size_t(i)]);
        }
    }
}

TEST(Bitmap, gridColoursRepeatPixelsWhenCellsOutnumberThem)
{
    // Red rises with the column, green with the row.
    Bitmap bitmap(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            bitmap.setPixel(x, y, {quint8(x * 25), quint8(y * 25), 100, 255});
    const auto cells = bitmap.cellColors(64, 46);
    // Three floats for each cell, row after row. Fatal, because the reads below go through a bare
    // pointer.
    ASSERT_EQ(cells.size(), size_t(64 * 46 * 3));
    // Chosen around the steps: with 64 columns over 10 pixels, column 6 is still on pixel 0 (60 /
    // 64) and column 7 on pixel 1 (70 / 64). Rows 4 and 5 do the same with 40 / 46 and 50 / 46.
    // The last cell must land on pixel 9 and not beyond it.
    for (const auto& [row, column] : {std::pair{0, 0}, std::pair{0, 6}, std::pair{0, 7}, std::pair{45, 63},
                                     std::pair{22, 31}, std::pair{4, 5}, std::pair{5, 5}}) {
        SCOPED_TRACE(testing::Message() << "cell " << row << ", " << column);
        const int x = 10 * column / 64, y = 10 * row / 46; // the one pixel under the cell
        const float* cell = cells.data() + (row * 64 + column) * 3;
        EXPECT_FLOAT_EQ(cell[0], float(x * 25) / 255.0f);
        EXPECT_FLOAT_EQ(cell[1], float(y * 25) / 255.0f);
        EXPECT_FLOAT_EQ(cell[2], 100.0f / 255.0f);
    }
    // Fewer cells than pixels average their block: columns 0–4 and 5–9 of red.
    const auto halves = bitmap.cellColors(2, 1);
    // Reds 0, 25, 50, 75, 100 average to 50, and 125 to 225 average to 175. Index 3 is the red of
    // the second cell.
    ASSERT_EQ(halves.size(), size_t(6));
    EXPECT_FLOAT_EQ(halves[0], 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(halves[3], 175.0f / 255.0f);

    for (const auto& [columns, rows] : {std::pair{0, 46}, std::pair{64, 0}, std::pair{-1, 46}, std::pair{64, -3}}) {
        SCOPED_TRACE(testing::Message() << columns << " x " << rows);
        EXPECT_TRUE(bitmap.cellColors(columns, rows).empty());
    }
    EXPECT_TRUE(Bitmap(0, 0).cellColors(4, 4).empty());
}

TEST(Bitmap, columnColoursAverageTheBandEndingAtTheRow)
{
    // Row y has red y × 20 in every column; column 3 is blue 255 throughout.
    Bitmap bitmap(6, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 6; ++x)
            bitmap.setPixel(x, y, {quint8(y * 20), 0, quint8(x == 3 ? 255 : 0), 255});
    struct Case {
        const char* name;
        int row, band;
        std::optional<float> red; // none: an empty list
    };
    // The band counts the rows above the given one, so band 2 at row 7 takes three rows: (100 +
    // 120 + 140) / 3 = 120. At row 1 only rows 0 and 1 exist, and the average is (0 + 20) / 2 =
    // 10, not a sum divided by six.
    const Case cases[] = {
        {"rows 5 to 7", 7, 2, 120.0f},
        {"the band stops at the top", 1, 5, 10.0f},
        {"a band of one row", 9, 0, 180.0f},
        {"a row above the picture", -1, 2, std::nullopt},
        {"a row below the picture", 10, 2, std::nullopt},
        {"a negative band", 5, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto columns = bitmap.columnColors(c.row, c.band);
        if (!c.red) {
            EXPECT_TRUE(columns.empty());
            continue;
        }
        ASSERT_EQ(columns.size(), size_t(18));
        EXPECT_FLOAT_EQ(columns[0], *c.red / 255.0f);
        // Blue of column 3 is full and that of its neighbour is zero, so columns are not mixed
        // with each other.
        EXPECT_FLOAT_EQ(columns[3 * 3 + 2], 1.0f);
        EXPECT_FLOAT_EQ(columns[2 * 3 + 2], 0.0f);
    }
}

TEST(Bitmap, magentaNeedsMoreThanEightPinkPixels)
{
    struct Case {
        const char* name;
        RGBA colour;
        int count;
        bool found;
    };
    // Red and blue must both be above 110, and green is held against 0.6 of the smaller of them:
    // for 111 that is 66.6, so 66 passes.
    const Case cases[] = {
        {"nine magenta", {255, 0, 255, 255}, 9, true},
        {"eight magenta", {255, 0, 255, 255}, 8, false},
        {"(111, 66, 111) is magenta", {111, 66, 111, 255}, 9, true},
        {"(110, 0, 110) is not", {110, 0, 110, 255}, 9, false},
        // 200 × 0.6 is a hair above 120 in single precision; 121 is above it.
        {"green just under 0.6 × the smaller", {200, 120, 250, 255}, 9, true},
        {"green above 0.6 × the smaller", {200, 121, 250, 255}, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap = filled(40, 30, {0, 0, 20, 255});
        // Columns 10, 12 and 14 in rows from 8 on. The gaps show that the pixels need not touch,
        // and make the box 5 wide for 3 pixels a row.
        for (int i = 0; i < c.count; ++i)
            bitmap.setPixel(10 + i % 3 * 2, 8 + i / 3, c.colour); // every other column, up to 3 rows
        // The bounds are taken from this copy, as the repaint replaces the magenta they are
        // measured from.
        const Bitmap before = bitmap;
        bitmap.paintMagentaGreen();
        if (c.found) {
            const int rows = (c.count + 2) / 3;
            EXPECT_EQ(before.magentaBounds(), QRect(10, 8, 5, rows));
            EXPECT_NE(bitmap.bytes(), before.bytes());
        } else {
            EXPECT_EQ(before.magentaBounds(), std::nullopt);
            // With too few pink pixels the repaint must leave each byte as it was.
            EXPECT_EQ(bitmap.bytes(), before.bytes());
        }
    }
}

TEST(Bitmap, theRepaintReachesFourPixelsBeforeAndFiveAfterTheMagenta)
{
    // Magenta in columns 20–22 and rows 20–22; the area runs from 16 to 27 both ways.
    const RGBA grey{128, 128, 128, 255}, bluish{0, 0, 20, 200}, green{0, 177, 64, 200};
    // The backdrop's alpha of 200 differs from the magenta's 255, so the expected values show that
    // a repainted pixel takes a new colour but keeps its alpha.
    Bitmap bitmap = filled(50, 50, bluish);
    paint(bitmap, QRect(20, 20, 3, 3), {255, 0, 255, 255});
    // Lies inside the area but has no blue or pink cast, so it must survive the repaint.
    bitmap.setPixel(18, 25, grey);
    bitmap.paintMagentaGreen();
    struct Case {
        int x, y;
        RGBA expected;
    };
    // The two green corners are the first and last pixel of the area (20 - 4 and 22 + 5). The four
    // bluish points lie one pixel outside it, one on each side.
    const Case cases[] = {
        {16, 16, green},  {27, 27, green},  {15, 20, bluish}, {28, 20, bluish},
        {20, 15, bluish}, {20, 28, bluish}, {18, 25, grey},   {21, 21, {0, 177, 64, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(text(bitmap.pixel(c.x, c.y)), text(c.expected));
    }
}

TEST(Bitmap, greenKeyingFadesGreenIntoTransparency)
{
    struct Case {
        RGBA in;
        RGBA out;
    };
    // For the half-faded pixel green is 37 above red and blue. The fade runs from 15 to 60 above,
    // so k = (37 - 15) / 45, and 23 / 45 of the pixel remains: alpha 130 and red 51. Green is
    // first capped at about 105, then scaled and cut to 53. At 10 above there is no fade yet, only
    // the cap.
    const Case cases[] = {
        {{0, 255, 0, 255}, {0, 0, 0, 0}},           // pure green
        {{200, 100, 50, 255}, {200, 100, 50, 255}}, // no green cast
        {{0, 10, 0, 255}, {0, 0, 0, 255}},          // green capped at 1.05 × 0
        {{0, 0, 0, 0}, {0, 0, 0, 255}},             // the old alpha is not consulted
        {{100, 137, 100, 255}, {51, 53, 51, 130}},  // k = 22 / 45: a fade
        {{100, 110, 100, 255}, {100, 104, 100, 255}}, // capped at 1.05 × 100 in single precision
        {{100, 160, 100, 255}, {0, 0, 0, 0}},       // 60 above: gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.in));
        Bitmap bitmap(1, 1);
        bitmap.setPixel(0, 0, c.in);
        bitmap.keyOutGreen();
        EXPECT_EQ(text(bitmap.pixel(0, 0)), text(c.out));
    }
}

TEST(Bitmap, copiesAndImagesAreIndependentOfLaterChanges)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(0, 255, 0));
    image.setPixelColor(2, 3, QColor(10, 20, 30, 128));
    const auto made = Bitmap::from(image);
    ASSERT_TRUE(made);
    EXPECT_EQ(text(made->pixel(2, 3)), text({5, 10, 15, 128})); // premultiplied, top row first
    const QImage before = made->makeImage();
    // Only this copy is keyed. The bitmap it came from, and the image made from that, must still
    // show green afterwards.
    Bitmap keyed = *made;
    keyed.keyOutGreen();
    EXPECT_EQ(text(made->pixel(0, 0)), text({0, 255, 0, 255}));
    EXPECT_EQ(text(keyed.pixel(0, 0)), text(clear));
    EXPECT_EQ(before.pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(before.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_FALSE(Bitmap::from(QImage()));
}

TEST(Bitmap, mirroringAndCrossFading)
{
    QImage pair(2, 1, QImage::Format_ARGB32);
    pair.setPixelColor(0, 0, Qt::red);
    pair.setPixelColor(1, 0, Qt::blue);
    const QImage flipped = mirrored(pair);
    EXPECT_EQ(flipped.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(flipped.pixelColor(1, 0), QColor(Qt::red));

    QImage red(6, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue(2, 2, QImage::Format_ARGB32); // stretched to the first one's size
    blue.fill(Qt::blue);
    struct Case {
        double amount;
        int red, blue;
    };
    // The amount is the share of the second picture: at 1/3, red is 255 × 2/3 = 170 and blue is
    // 85.
    for (const Case c : {Case{0, 255, 0}, Case{1.0 / 3, 170, 85}, Case{2.0 / 3, 85, 170}, Case{1, 0, 255}}) {
        SCOPED_TRACE(c.amount);
        const QImage blend = crossFade(red, blue, c.amount);
        ASSERT_EQ(blend.size(), QSize(6, 4));
        // Opposite corners. The far one lies outside the second picture's own 2 × 2 pixels, so it
        // has blue only if that picture was stretched.
        for (const QPoint at : {QPoint(0, 0), QPoint(5, 3)}) {
            const QColor pixel = blend.pixelColor(at);
            EXPECT_NEAR(pixel.red(), c.red, 1);
            EXPECT_NEAR(pixel.blue(), c.blue, 1);
            EXPECT_NEAR(pixel.alpha(), 255, 1); // the two alphas add up
        }
    }
}

TEST(Bitmap, aspectFitCentresOnATransparentCanvas)
{
    // The source has no alpha channel, so transparent rows in the result can come only from the
    // canvas.
    QImage wide(2048, 768, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QImage fitted = aspectFit(wide, 1024, 768);
    ASSERT_EQ(fitted.size(), QSize(1024, 768));
    // Halving the width to 1024 halves the height to 384, which leaves (768 - 384) / 2 = 192 empty
    // rows above and below. The picture fills rows 192 to 575.
    for (const auto& [y, alpha] : {std::pair{0, 0}, std::pair{191, 0}, std::pair{192, 255}, std::pair{383, 255},
                                  std::pair{575, 255}, std::pair{576, 0}, std::pair{767, 0}}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(fitted.pixelColor(0, y).alpha(), alpha);
        EXPECT_EQ(fitted.pixelColor(1023, y).alpha(), alpha);
    }
    // An equal cache key means the same picture is handed back, not a redrawn one. That holds for
    // a size that already fits and for sides that make no usable canvas: zero, negative, not a
    // number, or far too large.
    EXPECT_EQ(aspectFit(wide, 2048, 768).cacheKey(), wide.cacheKey());
    for (const double side : {0.0, -4.0, std::nan(""), 1e9}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(aspectFit(wide, side, 768).cacheKey(), wide.cacheKey());
    }
}
