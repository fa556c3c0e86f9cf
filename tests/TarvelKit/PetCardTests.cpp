/*
 * Pins how a PetCard counts its age from a birthday, sets a birthday back from an age, joins its
 * appearance text, compares, and travels through JSON. Dates enter as ISO 8601 text through one
 * helper and cards through small builders or the full constructor, so the case tables stay plain
 * text and numbers. The tests pass in both the current moment and the time zone, so results do not
 * hang on the machine's clock or local zone.
 */
#include "PetCard.h"

#include "ISO8601.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Text that does not parse records a failure naming it and yields a null QDateTime. The check is
// an EXPECT because an ASSERT cannot be used in a function that returns a value.
QDateTime at(const char* text)
{
    const auto date = parseISO8601(QString::fromLatin1(text));
    EXPECT_TRUE(date) << text;
    return date.value_or(QDateTime());
}

// Only the birthday is filled in, so an age taken from this card can rest on nothing else.
PetCard cardBornOn(std::optional<QDateTime> birthday)
{
    return PetCard(std::nullopt, std::nullopt, {}, std::nullopt, std::move(birthday), false, std::nullopt);
}

PetCard decodeCard(const char* json)
{
    return decodeJSON<PetCard>(QByteArray(json));
}

} // namespace

TEST(PetCard, AgeCountsWholeCalendarYears)
{
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        const char* birthday;
        const char* on;
        qint64 years;
    };
    // A year counts once its anniversary is reached to the second. Born on 29 February 2020, the
    // pet is still 3 on 28 February 2024, because that leap year has a real 29 February to wait
    // for. A birthday in the future gives 0, not a negative age.
    const Case cases[] = {
        {"2020-03-15T00:00:00Z", "2021-03-14T00:00:00Z", 0},
        {"2020-03-15T00:00:00Z", "2021-03-15T00:00:00Z", 1},
        {"2020-03-15T12:00:00Z", "2021-03-15T11:59:59Z", 0}, // a year is whole only at the same time of day
        {"2020-03-15T00:00:00Z", "2030-03-14T23:59:59Z", 9},
        {"2020-03-15T00:00:00Z", "2020-03-15T00:00:00Z", 0},
        {"2025-01-01T00:00:00Z", "2024-06-01T00:00:00Z", 0}, // born after the day asked about
        // 29 February comes round on 1 March in common years.
        {"2020-02-29T00:00:00Z", "2021-02-28T23:59:59Z", 0},
        {"2020-02-29T00:00:00Z", "2021-03-01T00:00:00Z", 1},
        {"2020-02-29T00:00:00Z", "2024-02-28T00:00:00Z", 3},
        {"2020-02-29T00:00:00Z", "2024-02-29T00:00:00Z", 4},
        {"2019-02-28T00:00:00Z", "2020-02-28T00:00:00Z", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cardBornOn(at(c.birthday)).age(at(c.on), utc), c.years) << c.birthday << " on " << c.on;

    // An absent birthday gives no age at all, which callers must tell apart from an age of 0.
    EXPECT_EQ(cardBornOn(std::nullopt).age(at("2024-01-01T00:00:00Z"), utc), std::nullopt);
}

TEST(PetCard, AgeIsCountedInTheGivenTimeZone)
{
    // Born at 01:30 in Berlin on 29 March 2020, just before summer time began that night. A year
    // later summer time had begun a day earlier, so the same instant plus a year less half an hour
    // is already 02:00 on 29 March in Berlin but still before the birth time in UTC and Tokyo.
    const PetCard card = cardBornOn(at("2020-03-29T00:30:00Z"));
    const QDateTime moment = at("2021-03-29T00:00:00Z");
    EXPECT_EQ(card.age(moment, QTimeZone("Europe/Berlin")), 1);
    // In UTC the anniversary falls at 00:30 and the moment is 00:00; in Tokyo it is 09:30 against
    // 09:00. Both are half an hour short.
    EXPECT_EQ(card.age(moment, QTimeZone::utc()), 0);
    EXPECT_EQ(card.age(moment, QTimeZone("Asia/Tokyo")), 0);
    // 1800 seconds later it is exactly 00:30 UTC, and reaching the anniversary is enough to count
    // the year.
    EXPECT_EQ(card.age(moment.addSecs(1800), QTimeZone::utc()), 1);
    EXPECT_EQ(card.age(moment, QTimeZone()), std::nullopt); // no usable zone
}

TEST(PetCard, SetAgeMovesBackFromNowAndMarksTheBirthdayApproximate)
{
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        qint64 years;
        const char* now;
        std::optional<const char*> birthday;
    };
    // Negative years are treated as 0, so the birthday becomes now. One year back from 29 February
    // 2024 lands on 28 February 2023, the last day of that month, while four years back finds a
    // real 29 February.
    const Case cases[] = {
        {3, "2024-06-10T08:00:00Z", "2021-06-10T08:00:00Z"},
        {-2, "2024-06-10T08:00:00Z", "2024-06-10T08:00:00Z"},
        {0, "2024-06-10T08:00:00Z", "2024-06-10T08:00:00Z"},
        {1, "2024-02-29T10:00:00Z", "2023-02-28T10:00:00Z"},
        {4, "2024-02-29T10:00:00Z", "2020-02-29T10:00:00Z"},
        {std::numeric_limits<qint64>::max(), "2024-06-10T08:00:00Z", std::nullopt}, // beyond any calendar
    };
    for (const auto& c : cases) {
        // The card starts with no birthday and an exact flag, so both later values must come from
        // setAge. Breed and cameHome are there to show that it leaves other fields alone.
        PetCard card(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("orange")}, PetCard::Sex::female,
                     std::nullopt, false, at("2024-01-01T00:00:00Z"));
        card.setAge(c.years, at(c.now), utc);
        if (c.birthday)
            EXPECT_EQ(card.birthday, at(*c.birthday)) << c.years << " at " << c.now;
        else
            EXPECT_EQ(card.birthday, std::nullopt) << c.years;
        // This holds for the overflowing row too: the flag is set even when no birthday could be
        // worked out.
        EXPECT_TRUE(card.birthdayIsApproximate);
        EXPECT_EQ(card.cameHome, at("2024-01-01T00:00:00Z"));
        EXPECT_EQ(card.breed, QStringLiteral("Tabby"));
    }

    // The local date and time are moved in the zone given: 00:30 on 31 March 2024 in Berlin is
    // winter time, 00:30 on 31 March 2023 was already summer time.
    PetCard card = cardBornOn(std::nullopt);
    const QTimeZone berlin("Europe/Berlin");
    // 23:30 UTC is 00:30 on 31 March at one hour ahead. The same local time in 2023 is two hours
    // ahead, hence 22:30 UTC. Subtracting a year in UTC would give 23:30 instead.
    card.setAge(1, at("2024-03-30T23:30:00Z"), berlin);
    EXPECT_EQ(card.birthday, at("2023-03-30T22:30:00Z"));
    EXPECT_EQ(card.age(at("2024-03-30T23:30:00Z"), berlin), 1);

    // Without a usable date or zone the birthday becomes absent, still marked approximate.
    PetCard noDate = cardBornOn(at("2020-01-01T00:00:00Z"));
    // This card had a birthday, so the result shows that a null date clears the old value rather
    // than leaving it.
    noDate.setAge(2, QDateTime(), utc);
    EXPECT_EQ(noDate.birthday, std::nullopt);
    EXPECT_TRUE(noDate.birthdayIsApproximate);
}

TEST(PetCard, AppearanceJoinsTrimmedBreedAndLooks)
{
    struct Case {
        std::optional<QString> breed;
        std::vector<QString> looks;
        const char* appearance;
    };
    // Each piece is trimmed first and dropped if nothing is left, so blanks leave no stray comma.
    // A no-break space counts as blank here, which is why the fourth row starts with its look.
    const Case cases[] = {
        {QStringLiteral("  Tabby "), {QStringLiteral("orange"), QStringLiteral(" "), QStringLiteral("white\n")},
         "Tabby, orange, white"},
        {std::nullopt, {}, ""},
        {std::nullopt, {QStringLiteral("\tgrey"), QStringLiteral("fluffy")}, "grey, fluffy"},
        {QStringLiteral("\u00A0\n"), {QStringLiteral("black")}, "black"},
        {QStringLiteral("Siamese"), {}, "Siamese"},
    };
    for (const auto& c : cases) {
        const PetCard card(QStringLiteral("cat"), c.breed, c.looks, PetCard::Sex::male, at("2020-01-01T00:00:00Z"),
                           true, std::nullopt);
        EXPECT_EQ(card.appearance().toStdString(), std::string(c.appearance));
    }
}

TEST(PetCard, EmptyObjectDecodesToDefaultsAndEncodesTwoKeys)
{
    const PetCard card = decodeCard("{}");
    EXPECT_EQ(card, PetCard(std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt));
    // Absent optional fields are left out, while the flag and the list are written even at their
    // defaults.
    EXPECT_EQ(encodeJSON(card, JSONFormat::compact()), QByteArray(R"({"birthdayIsApproximate":false,"looks":[]})"));

    // An explicit null reads the same as a missing key, and an unknown key is ignored.
    const PetCard nulls = decodeCard(
        R"({"species":null,"breed":null,"looks":null,"sex":null,"birthday":null,"birthdayIsApproximate":null,"cameHome":null,"extra":1})");
    EXPECT_EQ(nulls, card);
}

TEST(PetCard, FullCardRoundTripsWithSortedKeys)
{
    const PetCard card(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("orange"), QStringLiteral("white")},
                       PetCard::Sex::unknown, at("2020-03-15T09:30:00Z"), true, at("2020-06-01T00:00:00Z"));
    const QByteArray file = encodeJSON(card);
    // The default format is compared byte for byte, so a change in indentation, key order or the
    // spaces around colons fails here.
    EXPECT_EQ(file, QByteArray(R"({
  "birthday" : "2020-03-15T09:30:00Z",
  "birthdayIsApproximate" : true,
  "breed" : "Tabby",
  "cameHome" : "2020-06-01T00:00:00Z",
  "looks" : [
    "orange",
    "white"
  ],
  "sex" : "unknown",
  "species" : "cat"
})"));
    EXPECT_EQ(decodeJSON<PetCard>(file), card);

    // Text and value must be inverses for each listed sex, or a saved card would not read back the
    // same.
    for (const PetCard::Sex sex : PetCard::allSexes)
        EXPECT_EQ(PetCard::sexFromText(PetCard::text(sex)), sex);
}

TEST(PetCard, DecodingFailsOnWrongTypesUnknownSexAndBadDates)
{
    // Sex names are case-sensitive, a date without a time is refused, and one wrong element fails
    // the whole list. Unlike null, a wrong type does not fall back to the default.
    const char* bad[] = {
        R"({"looks":"orange"})",
        R"({"birthdayIsApproximate":"yes"})",
        R"({"sex":"Male"})",
        R"({"sex":"neuter"})",
        R"({"species":3})",
        R"({"looks":["a",2]})",
        R"({"birthday":"2020-03-15"})",
        R"({"cameHome":"yesterday"})",
        R"([])",
    };
    for (const char* json : bad)
        EXPECT_THROW(decodeCard(json), DecodeError) << json;
}

TEST(PetCard, EqualityComparesEveryFieldAndDatesByTheirMoment)
{
    const PetCard base(QStringLiteral("cat"), std::nullopt, {}, std::nullopt, at("2020-03-15T09:30:00Z"), false,
                       std::nullopt);
    PetCard approximate = base;
    approximate.birthdayIsApproximate = true;
    EXPECT_NE(base, approximate);

    PetCard sameMoment = base;
    // 09:30 UTC and 18:30 in Tokyo are one moment, so the zone a date is held in does not affect
    // equality.
    sameMoment.birthday = at("2020-03-15T09:30:00Z").toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(base, sameMoment);

    PetCard laterBySecond = base;
    // A single millisecond is enough to make two cards differ, although the saved text above shows
    // whole seconds.
    laterBySecond.birthday = base.birthday->addMSecs(1);
    EXPECT_NE(base, laterBySecond);

    PetCard otherLooks = base;
    otherLooks.looks = {QStringLiteral("grey")};
    EXPECT_NE(base, otherLooks);
}
