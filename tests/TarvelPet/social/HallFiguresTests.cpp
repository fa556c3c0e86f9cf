// The Adoption Hall's figures and fact texts as tables.

#include "social/view/HallFigures.h"

#include <gtest/gtest.h>

namespace {

TEST(HallFiguresTests, PictureSizesRoundHalvesAwayFromZeroAndNeverGoBelowZero)
{
    struct Case {
        double width;
        int well, square;
    };
    // The well heights are five sixths of the width, rounded: 500 gives 416.67, so 417. At 93 the
    // exact value is 77.5, which tells rounding from truncation.
    const Case cases[] = {
        {96, 80, 31},    // a card outside any grid
        {93, 78, 30},    // 77.5 rounds up
        {714, 595, 270}, // the page and official tiles at 714
        {500, 417, 187},
        {1000, 833, 381},
        {16, 13, 0},
        {10, 8, 0},      // the square would be negative
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        // A failed EXPECT lets the loop go on, so the trace is what ties a failure to its row.
        SCOPED_TRACE(c.width);
        EXPECT_EQ(hall::cardWellHeight(c.width), c.well);
        EXPECT_EQ(hall::squareSide(c.width), c.square);
    }
}

TEST(HallFiguresTests, TheGridFitsColumnsOfWholePixels)
{
    struct Case {
        double width;
        int columns, cardWidth;
    };
    // These rows fit columns at least 96 wide with gaps of 16: two need 96 + 16 + 96 = 208, so 207
    // still gives one. At 700, six columns share 700 - 5 * 16 = 620, and 103.33 drops to 103. A
    // width below 96 keeps one column, as wide as the space.
    const Case cases[] = {{700, 6, 103}, {96, 1, 96}, {207, 1, 207}, {208, 2, 96}, {50, 1, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(hall::gridColumns(c.width).columns, c.columns);
        EXPECT_EQ(hall::gridColumns(c.width).width, c.cardWidth);
    }
}

TEST(HallFiguresTests, PayoutKeepsNinetyPercentTruncatedAndShortfallCountsAMissingWalletAsEmpty)
{
    // The tenth held back is what truncates, not the payout: 155 loses 15 and pays 140, though 90
    // percent would be 139.5. The INT64_MAX row fails if the price is multiplied by nine before
    // dividing, since that overflows.
    const std::pair<qint64, qint64> payouts[] = {{700, 630}, {150, 135}, {155, 140}, {50000, 45000}, {99, 90},
                                                 {0, 0},     {INT64_MAX, INT64_MAX - INT64_MAX / 10}};
    for (const auto& [price, paid] : payouts)
        EXPECT_EQ(hall::payout(price), paid) << price;

    struct Case {
        qint64 price;
        std::optional<qint64> available;
        qint64 missing;
    };
    // A balance above the price gives 0, not a negative shortfall.
    const Case cases[] = {{500, 500, 0}, {500, 120, 380}, {500, std::nullopt, 500}, {500, 900, 0}, {0, std::nullopt, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(hall::shortfall(c.price, c.available), c.missing) << c.price;
}

TEST(HallFiguresTests, SexShowsOnlyForMaleOrFemale)
{
    // The match is case-sensitive: "Male" gives no text, just like an empty or absent value.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("male"), QStringLiteral("Male")},
        {QStringLiteral("female"), QStringLiteral("Female")},
        {QStringLiteral("Male"), std::nullopt},
        {QStringLiteral("other"), std::nullopt},
        {QStringLiteral("unknown"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [sex, shown] : cases)
        EXPECT_EQ(hall::sexText(sex), shown) << qPrintable(sex.value_or(QStringLiteral("<absent>")));
}

TEST(HallFiguresTests, KindNamesTheSpeciesFromTheCatalogElseCapitalisedAndJoinsTheBreed)
{
    // "Katze" differs from the capitalised id "Cat", so the first row passes only if the catalog's
    // name wins.
    const auto catalog = [](const QString& id) -> std::optional<QString> {
        if (id == u"cat")
            return QStringLiteral("Katze");
        return std::nullopt;
    };
    struct Case {
        std::optional<QString> species, breed;
        QString kind;
    };
    // An empty species or breed counts as absent, so no separator is left dangling. The fallback
    // also lowers the other letters: "MAINE" becomes "Maine".
    const Case cases[] = {
        {QStringLiteral("cat"), QStringLiteral("Tabby"), QStringLiteral("Katze \u00B7 Tabby")},
        {QStringLiteral("maine coon"), std::nullopt, QStringLiteral("Maine Coon")},
        {QStringLiteral("MAINE coon"), QString(), QStringLiteral("Maine Coon")},
        {std::nullopt, QStringLiteral("Tabby"), QStringLiteral("Tabby")},
        {QString(), QStringLiteral("Tabby"), QStringLiteral("Tabby")},
        {std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hall::kindText(c.species, c.breed, catalog), c.kind) << qPrintable(c.kind);
}

} // namespace
