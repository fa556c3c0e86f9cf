/*
 * Pins down how cloud timestamps are read and written. CloudDates::parse turns a strict internet
 * date-time text into a moment or nothing, decode does the same for a JSON value but throws a
 * DecodeError that names the path, and format writes UTC without a fraction. The last test feeds
 * the output of format back into parse, so the two must agree.
 */
#include "cloud/CloudDates.h"

#include <gtest/gtest.h>

using TarvelKit::DecodeError;
using TarvelKit::JSONValue;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

TEST(CloudDates, ReadsInternetDateTimesWithAndWithoutAFraction)
{
    struct Case {
        const char* text;
        std::optional<QDateTime> date;
    } cases[] = {
        {"2025-03-01T12:00:00Z", utc(2025, 3, 1, 12, 0, 0)},
        {"2025-03-01T12:00:00.5Z", utc(2025, 3, 1, 12, 0, 0, 500)},
        {"2025-03-01T12:00:00.123456+00:00", utc(2025, 3, 1, 12, 0, 0, 123)},
        {"2025-03-01T12:00:00.123456789Z", utc(2025, 3, 1, 12, 0, 0, 123)},
        {"2025-03-01T14:30:00+02:30", utc(2025, 3, 1, 12, 0, 0)},
        {"2025-03-01T00:15:00-01:00", utc(2025, 3, 1, 1, 15, 0)},
        {"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59)},
        // Not dates.
        {"2025-03-01", std::nullopt},
        {"2025-03-01T12:00:00", std::nullopt},
        {"2025-03-01T12:00Z", std::nullopt},
        {"2025-03-01 12:00:00Z", std::nullopt},
        {"2025-03-01t12:00:00z", std::nullopt},
        {"2025-03-01T12:00:00.Z", std::nullopt},
        {"2025-03-01T12:00:00.1234567890Z", std::nullopt},
        {"2025-03-01T12:00:00+0200", std::nullopt},
        {"2025-03-01T12:00:00+24:00", std::nullopt},
        {"2025-03-01T12:00:60Z", std::nullopt},
        {"2025-02-29T12:00:00Z", std::nullopt},
        {"2025-13-01T12:00:00Z", std::nullopt},
        {"2025-03-01T12:00:00Z ", std::nullopt},
        {"+025-03-01T12:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> date = CloudDates::parse(QString::fromUtf8(c.text));
        // Stops the test when only one side holds a date, since the next block dereferences
        // c.date.
        ASSERT_EQ(date.has_value(), c.date.has_value());
        if (date) {
            // Moments are compared, not zones: 14:30 at +02:30 is 12:00 UTC, and 00:15 at -01:00
            // is 01:15 UTC. A fraction is kept to the millisecond, so .123456 gives 123.
            EXPECT_EQ(date->toMSecsSinceEpoch(), c.date->toMSecsSinceEpoch());
        }
    }
}

TEST(CloudDates, DecodingFailsWithTheTextAtItsPath)
{
    const JSONValue reply = JSONValue::parse(R"({"rows":[{"created_at":"2025-03-01"}]})");
    const TarvelKit::JSONDecoder root(reply);
    // A list index counts as a path step, which is why "0" stands in the expected path.
    const TarvelKit::JSONDecoder row = root.keyed().at(QStringLiteral("rows")).element(0);
    try {
        CloudDates::decode(row.keyed().at(QStringLiteral("created_at")));
        FAIL() << "a date-only text decoded";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), DecodeError::Kind::DataCorrupted);
        EXPECT_EQ(e.detail(), QStringLiteral("2025-03-01"));
        EXPECT_EQ(e.path(), (QStringList{"rows", "0", "created_at"}));
    }

    const JSONValue number = JSONValue::parse("[12]");
    // A number where a date text belongs must throw as well, not read as a moment.
    EXPECT_THROW(CloudDates::decode(TarvelKit::JSONDecoder(number).element(0)), DecodeError);
}

TEST(CloudDates, WritesWholeSecondUTC)
{
    // The offset is 2 * 3600 + 1800 = 9000 seconds, so 14:30:00.750 is 12:00:00.750 UTC, and
    // format drops the 750 ms.
    const QDateTime local(QDate(2025, 3, 1), QTime(14, 30, 0, 750), Qt::OffsetFromUTC, 2 * 3600 + 1800);
    EXPECT_EQ(CloudDates::format(local), QStringLiteral("2025-03-01T12:00:00Z"));
    const std::optional<QDateTime> back = CloudDates::parse(CloudDates::format(local));
    ASSERT_TRUE(back);
    // Whole seconds are compared because the fraction does not survive the round trip.
    EXPECT_EQ(back->toSecsSinceEpoch(), local.toSecsSinceEpoch());
}
