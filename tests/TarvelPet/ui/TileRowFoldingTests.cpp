// How many tiles a row has room for, which ones it shows folded, and what the view reads while the
// row folds, unfolds and changes width.
#include "ui/TileRowFolding.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

// Checks how a row of tiles folds when it lacks room. tileRow::capacity turns a width into a
// number of slots, and tileRow::collapsedItems picks which item indices fill them, leaving a place
// for More. TileRowFolding joins both with the expanded flag and signals changes to the view. The
// two functions are tested with tables, the object by changing one property at a time and reading
// the values that follow from it.
TEST(TileRow, Capacity)
{
    struct Case {
        const char* name;
        double available;
        double tileWidth;
        double spacing;
        int capacity;
    };
    // A slot is 14 points wider than its tile, and one spacing is added to the width because the
    // last slot has none after it. So 379 gives (379 + 12) / (72 + 14 + 12) = 3.99, rounded down
    // to 3, and 172 without spacing gives 172 / 86 = 2. Results below one and widths that are not
    // finite answer 1.
    const Case cases[] = {
        {.name = "300 points of 72-wide tiles: 312 / 98", .available = 300, .tileWidth = 72, .spacing = 12, .capacity = 3},
        {.name = "not yet measured", .available = 0, .tileWidth = 72, .spacing = 12, .capacity = 1},
        {.name = "narrower than one slot", .available = 50, .tileWidth = 72, .spacing = 12, .capacity = 1},
        {.name = "exactly four slots: 4·98 − 12", .available = 380, .tileWidth = 72, .spacing = 12, .capacity = 4},
        {.name = "a point short of four slots", .available = 379, .tileWidth = 72, .spacing = 12, .capacity = 3},
        {.name = "no spacing", .available = 172, .tileWidth = 72, .spacing = 0, .capacity = 2},
        {.name = "a width that is not a number", .available = std::numeric_limits<double>::quiet_NaN(),
         .tileWidth = 72, .spacing = 12, .capacity = 1},
        {.name = "an infinite width", .available = std::numeric_limits<double>::infinity(),
         .tileWidth = 72, .spacing = 12, .capacity = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tileRow::capacity(c.available, c.tileWidth, c.spacing), c.capacity);
    }
}

TEST(TileRow, CollapsedItems)
{
    struct Case {
        const char* name;
        int count;
        // -1 stands for no selection.
        int selected;
        int capacity;
        std::vector<int> shown;
    };
    // When the items do not all fit, one slot goes to More, but at least one tile stays. Ten items
    // in 4 slots show 3. A selected item beyond those replaces the last one shown, so item 6 in 3
    // slots turns {0, 1} into {0, 6}.
    const Case cases[] = {
        {.name = "capacity 3 keeps the last slot for More", .count = 10, .selected = -1, .capacity = 3, .shown = {0, 1}},
        {.name = "the selected seventh item takes the last place", .count = 10, .selected = 6, .capacity = 3,
         .shown = {0, 6}},
        {.name = "a selected item already shown stays in place", .count = 10, .selected = 1, .capacity = 3,
         .shown = {0, 1}},
        {.name = "capacity 1 still shows one tile", .count = 10, .selected = -1, .capacity = 1, .shown = {0}},
        {.name = "capacity 1 shows the selected item alone", .count = 10, .selected = 9, .capacity = 1, .shown = {9}},
        {.name = "capacity 2 shows one tile", .count = 5, .selected = -1, .capacity = 2, .shown = {0}},
        {.name = "a selection outside the items changes nothing", .count = 10, .selected = 12, .capacity = 4,
         .shown = {0, 1, 2}},
        {.name = "fewer items than slots", .count = 2, .selected = -1, .capacity = 5, .shown = {0, 1}},
        {.name = "no items", .count = 0, .selected = -1, .capacity = 3, .shown = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tileRow::collapsedItems(c.count, c.selected, c.capacity), c.shown);
    }
}

TEST(TileRow, FoldedRowOfTenAtThreeHundredPoints)
{
    TileRowFolding row;
    row.setCount(10);
    row.setTileWidth(72);
    row.setSpacing(12);
    // Before the first measurement a row of two or more shows one tile and More.
    EXPECT_EQ(row.capacity(), 1);
    EXPECT_FALSE(row.wrapped());
    EXPECT_EQ(row.shownIndices(), QList<int>({0}));
    // The hidden count is all items less those shown: 10 − 1 here, and 10 − 2 once three slots are
    // known.
    EXPECT_EQ(row.hiddenCount(), 9);

    row.setAvailable(300);
    EXPECT_EQ(row.capacity(), 3);
    EXPECT_FALSE(row.wrapped());
    EXPECT_FALSE(row.showsFewer());
    EXPECT_EQ(row.shownIndices(), QList<int>({0, 1}));
    EXPECT_EQ(row.hiddenCount(), 8); // "+8"

    row.setSelectedIndex(6);
    // The selected item takes a place rather than adding one, so the hidden count below stays at
    // 8.
    EXPECT_EQ(row.shownIndices(), QList<int>({0, 6}));
    EXPECT_EQ(row.hiddenCount(), 8);
}

TEST(TileRow, ExpandedStaysExpandedAcrossWidths)
{
    TileRowFolding row;
    row.setCount(4);
    row.setTileWidth(72);
    row.setSpacing(12);
    // (200 + 12) / 98 gives 2 slots for 4 tiles, so this row has to fold.
    row.setAvailable(200);
    // Created after the setup, so the setters above are not counted.
    QSignalSpy changes(&row, &TileRowFolding::changed);

    row.setExpanded(true);
    // Expanding changes wrapped and showsFewer as well, yet the view hears of it in a single
    // signal.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(row.wrapped());
    EXPECT_TRUE(row.showsFewer());

    // Wide enough for every tile: the link goes, expanded stays.
    row.setAvailable(400);
    // At 400 points there are 412 / 98 = 4 slots, one for each tile. The width must not reset the
    // flag, or narrowing the row again would fold it against the user's choice.
    EXPECT_TRUE(row.expanded());
    EXPECT_TRUE(row.wrapped());
    EXPECT_FALSE(row.showsFewer());

    // Narrow again: the wrapped block with the link, not the folded row.
    row.setAvailable(200);
    EXPECT_TRUE(row.wrapped());
    EXPECT_TRUE(row.showsFewer());

    row.setExpanded(false);
    EXPECT_FALSE(row.wrapped());
    EXPECT_FALSE(row.showsFewer());

    // A row with room for all its tiles shows them all, folded or not.
    row.setAvailable(400);
    EXPECT_TRUE(row.wrapped());
    EXPECT_FALSE(row.showsFewer());

    const int before = changes.count();
    row.setAvailable(400);
    EXPECT_EQ(changes.count(), before); // no change, no signal
}
