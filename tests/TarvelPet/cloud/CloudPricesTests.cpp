/*
 * Checks CloudPrices against tables of cases: which region the locale variables select, which note
 * goes with the prices, and how an amount in hundredths turns into text. The calls for region,
 * note and price text take no locale argument, so each locale case first builds a
 * LocaleEnvironment and keeps it alive across them. When it goes out of scope the variables are
 * put back, so one case does not leak into the next. The plain decimal conversion is checked
 * without one.
 */
#include "cloud/models/CloudPrices.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>


namespace {

// The locale variables for one row (nullptr: unset), put back afterwards.
std::optional<QByteArray> localeValue(const char* value)
{
    // An empty string still counts as a value here; only nullptr becomes nullopt. The row with an
    // empty LC_ALL depends on that difference.
    return value ? std::optional<QByteArray>(value) : std::nullopt;
}

// An argument left out unsets its variable instead of leaving it alone, so the LANG or LC_MONETARY
// of the machine running the tests cannot decide a case.
struct LocaleEnvironment {
    LocaleEnvironment(const char* all, const char* monetary = nullptr, const char* lang = nullptr)
        : m_all("LC_ALL", localeValue(all)), m_monetary("LC_MONETARY", localeValue(monetary)),
          m_lang("LANG", localeValue(lang))
    {
    }

private:
    ScopedEnv m_all;
    ScopedEnv m_monetary;
    ScopedEnv m_lang;
};

const QString vat = QStringLiteral("Prices include VAT.");
const QString dollars = QStringLiteral("Prices in US dollars. Tax is added at checkout where it applies.");

} // namespace

TEST(CloudPrices, RegionOfTheLocaleTheUserSet)
{
    struct Case {
        const char* all;
        const char* monetary;
        const char* lang;
        bool gb;
    } cases[] = {
        {"en_GB.UTF-8", nullptr, nullptr, true},
        {"cy_GB", nullptr, nullptr, true},
        {"en_GB@euro", nullptr, nullptr, true},
        {"en_US.UTF-8", "en_GB.UTF-8", "en_GB.UTF-8", false}, // LC_ALL wins
        {"", "en_GB.UTF-8", "en_US.UTF-8", true},               // an empty LC_ALL is not set
        {nullptr, nullptr, "en_GB.UTF-8", true},
        {nullptr, "de_DE.UTF-8", "en_GB.UTF-8", false},
        {"cy", nullptr, nullptr, false}, // a bare language has no region, whatever QLocale guesses
        {"C.UTF-8", nullptr, nullptr, false},
        {"C", nullptr, nullptr, false},
        {"en_gb.UTF-8", nullptr, nullptr, false}, // compared exactly
        {"en_GBR", nullptr, nullptr, false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.monetary ? c.monetary : "-") + " " + (c.lang ? c.lang : "-"));
        const LocaleEnvironment environment(c.all, c.monetary, c.lang);
        EXPECT_EQ(CloudPrices::isRegionGB(), c.gb);
        EXPECT_EQ(CloudPrices::priceNote(), c.gb ? vat : dollars);
    }
}

TEST(CloudPrices, PriceTextInTheLocalesFormat)
{
    struct Case {
        const char* locale;
        qint64 cents;
        // Pence matter only in the GB rows: 499 cents with 399 pence reads £3.99 under en_GB but
        // $4.99 under en_US.
        std::optional<qint64> pence;
        const char* text; // pinned for en_US and en_GB only
    } cases[] = {
        {"en_US.UTF-8", 499, std::nullopt, "$4.99"},
        {"en_US.UTF-8", 499, 399, "$4.99"},
        {"en_US.UTF-8", 1, std::nullopt, "$0.01"},
        {"en_US.UTF-8", 1234567, std::nullopt, "$12,345.67"},
        {"en_US.UTF-8", 0, std::nullopt, "$0.00"},
        {"en_US.UTF-8", 500, std::nullopt, "$5.00"},
        {"en_GB.UTF-8", 499, 399, "£3.99"},
        {"en_GB.UTF-8", 499, 1234567, "£12,345.67"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.cents));
        const LocaleEnvironment environment(c.locale);
        EXPECT_EQ(CloudPrices::priceText(c.cents, c.pence).toStdString(), c.text);
    }
}

TEST(CloudPrices, BritainWithoutPenceAndOtherRegionsShowDollars)
{
    {
        // In GB an offer without pence shows its dollars (in the British locale's way of writing
        // them), and the note still speaks of VAT.
        const LocaleEnvironment environment("en_GB.UTF-8");
        // Checked in pieces, not as a whole string, because the locale decides what is written
        // around the dollar sign and the number.
        const QString text = CloudPrices::priceText(499, std::nullopt);
        EXPECT_TRUE(text.contains(QStringLiteral("4.99"))) << text.toStdString();
        EXPECT_TRUE(text.contains(u'$')) << text.toStdString();
        EXPECT_FALSE(text.contains(u'£'));
        EXPECT_EQ(CloudPrices::priceNote(), vat);
    }
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(locale);
        const LocaleEnvironment environment(locale);
        const QString text = CloudPrices::priceText(499, 399);
        EXPECT_FALSE(text.contains(u'£')) << text.toStdString();
        // Looks for the pence amount with either decimal separator, since German and French write
        // a comma. A 399 shown under some other currency sign would fail here.
        EXPECT_FALSE(text.contains(QStringLiteral("3,99")) || text.contains(QStringLiteral("3.99")));
        EXPECT_EQ(CloudPrices::priceNote(), dollars);
    }
}

TEST(CloudPrices, AmountsAreExactDecimals)
{
    // -5 must keep its sign although its whole part is zero. The smallest qint64 is included
    // because its magnitude does not fit in a qint64, so simply negating it would overflow.
    const std::pair<qint64, const char*> cases[] = {
        {499, "4.99"}, {1, "0.01"}, {0, "0.00"}, {-5, "-0.05"}, {1234567, "12345.67"},
        {std::numeric_limits<qint64>::min(), "-92233720368547758.08"},
        {std::numeric_limits<qint64>::max(), "92233720368547758.07"},
    };
    for (const auto& [hundredths, text] : cases)
        EXPECT_EQ(CloudPrices::decimalAmount(hundredths).toStdString(), text);
    // A price far beyond what a double holds exactly still shows its last cent.
    const LocaleEnvironment environment("en_US.UTF-8");
    EXPECT_EQ(CloudPrices::priceText(std::numeric_limits<qint64>::max(), std::nullopt).toStdString(),
              "$92,233,720,368,547,758.07");
}
