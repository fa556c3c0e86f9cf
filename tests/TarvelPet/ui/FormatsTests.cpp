/*
 * Checks the text that Formats makes of dates, relative dates and fractions against exact strings
 * in several locales. Each test walks a table of cases, with a trace naming the case that failed.
 * Locale, time zone and the current moment are passed in as arguments, so the expected strings do
 * not hang on the settings or clock of the machine. Invalid dates and NaN are expected to give an
 * empty string.
 */
#include "ui/Formats.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone utcZone(QByteArrayLiteral("UTC"));

// Leaving out the time gives midnight.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

TEST(FormatsTest, DatesBySkeletonFollowTheLocale)
{
    struct Case {
        const char* locale;
        QString skeleton;
        QDateTime date;
        const char* zone;
        QString text;
    };
    // A one-digit day and month show whether a format pads them ("09/05/2025" against "Sep 5"),
    // and an afternoon hour tells a 12-hour clock from a 24-hour one.
    const QDateTime day = utc(2025, 9, 5, 14, 30);
    // In the Tokyo case 23:30 UTC on the 5th is 08:30 on the 6th, nine hours ahead, hence
    // "09/06/2025". The last case holds an invalid date.
    const Case cases[] = {
        {"en_US", Formats::numericDate, day, "UTC", QStringLiteral("09/05/2025")},
        {"de_DE", Formats::numericDate, day, "UTC", QStringLiteral("05.09.2025")},
        {"ja_JP", Formats::numericDate, day, "UTC", QStringLiteral("2025/09/05")},
        {"en_US", Formats::monthDay, day, "UTC", QStringLiteral("Sep 5")},
        {"en_US", Formats::abbreviatedDate, day, "UTC", QStringLiteral("Sep 5, 2025")},
        {"de_DE", Formats::abbreviatedDate, day, "UTC", QStringLiteral("5. Sept. 2025")},
        // The day of the zone, not of UTC.
        {"en_US", Formats::numericDate, utc(2025, 9, 5, 23, 30), "Asia/Tokyo", QStringLiteral("09/06/2025")},
        {"en_US", Formats::numericDate, QDateTime(), "UTC", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.skeleton.toStdString());
        EXPECT_EQ(Formats::date(c.date, c.skeleton, QLocale(QString::fromLatin1(c.locale)), QTimeZone(c.zone)), c.text);
    }
    // Hours and minutes in the locale's clock: 12-hour in English, 24-hour in German.
    const QString english = Formats::date(day, Formats::monthDayTime, QLocale(QStringLiteral("en_US")), utcZone);
    // The time and the PM mark are looked for separately, so the test does not depend on the kind
    // of space the locale data puts between them.
    EXPECT_TRUE(english.contains(QStringLiteral("2:30")) && english.contains(QStringLiteral("PM")))
        << english.toStdString();
    EXPECT_TRUE(Formats::date(day, Formats::monthDayTime, QLocale(QStringLiteral("de_DE")), utcZone)
                    .contains(QStringLiteral("14:30")));
    EXPECT_EQ(Formats::longDate(day, QLocale(QStringLiteral("en_US")), utcZone), QStringLiteral("September 5, 2025"));
    EXPECT_EQ(Formats::longDate(day, QLocale(QStringLiteral("de_DE")), utcZone), QStringLiteral("5. September 2025"));
}

TEST(FormatsTest, RelativeDatesNameTheLargestUnitThatDiffers)
{
    // A fixed noon serves as the current moment, and the dates in the table are offsets from it.
    const QDateTime now = utc(2025, 3, 10, 12, 0, 0);
    struct Case {
        const char* name;
        QDateTime date;
        const char* locale;
        QString text;
    };
    // Elapsed time decides, not the calendar day: 23 hours after noon is 11:00 on the next day,
    // yet it reads "in 23 hours", while a full day reads "tomorrow". The largest whole unit wins
    // and the rest is dropped: two months and three days is 64 days, over nine weeks, but reads
    // "in 2 months"; a year and 40 days back reads "last year".
    const Case cases[] = {
        {"minutes ahead", now.addSecs(5 * 60), "en_US", QStringLiteral("in 5 minutes")},
        {"a day ahead", now.addDays(1), "en_US", QStringLiteral("tomorrow")},
        {"a day back", now.addDays(-1), "en_US", QStringLiteral("yesterday")},
        {"same instant", now, "en_US", QStringLiteral("now")},
        {"less than a second", now.addMSecs(400), "en_US", QStringLiteral("now")},
        {"hours before a whole day", now.addSecs(23 * 3600), "en_US", QStringLiteral("in 23 hours")},
        {"weeks back", now.addDays(-21), "en_US", QStringLiteral("3 weeks ago")},
        {"months, not weeks", now.addMonths(2).addDays(3), "en_US", QStringLiteral("in 2 months")},
        {"a year back", now.addYears(-1).addDays(-40), "en_US", QStringLiteral("last year")},
        {"German tomorrow", now.addDays(1), "de_DE", QStringLiteral("morgen")},
        {"German minutes", now.addSecs(5 * 60), "de_DE", QStringLiteral("in 5 Minuten")},
        {"hours back", now.addSecs(-3 * 3600), "en_US", QStringLiteral("3 hours ago")},
        {"German yesterday", now.addDays(-1), "de_DE", QStringLiteral("gestern")},
        {"German hours back", now.addSecs(-3 * 3600), "de_DE", QStringLiteral("vor 3 Stunden")},
        {"Chinese yesterday", now.addDays(-1), "zh_Hans", QStringLiteral("昨天")},
        {"Chinese hours back", now.addSecs(-3 * 3600), "zh_Hans", QStringLiteral("3小时前")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formats::relativeDate(c.date, now, QLocale(QString::fromLatin1(c.locale)), utcZone), c.text);
    }
    // With no valid date there is nothing to compare with the current moment, so the text is empty
    // and not "now".
    EXPECT_EQ(Formats::relativeDate(QDateTime(), now, QLocale(QStringLiteral("en_US")), utcZone), QString());
}

TEST(FormatsTest, WholePercentages)
{
    struct Case {
        double fraction;
        const char* locale;
        QString text;
    };
    // Fractions are scaled by 100 and rounded to a whole number, so 0.426 becomes 42.6 and then
    // "43%". The locale places the sign: German sets a no-break space before it, and Turkish puts
    // it in front of the number.
    const Case cases[] = {
        {0.42, "en_US", QStringLiteral("42%")},
        {0.426, "en_US", QStringLiteral("43%")},
        {1.0, "en_US", QStringLiteral("100%")},
        {0.0, "en_US", QStringLiteral("0%")},
        {0.42, "de_DE", QStringLiteral("42\u00A0%")},
        {0.42, "tr_TR", QStringLiteral("%42")},
        {std::nan(""), "en_US", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fraction) + " " + c.locale);
        EXPECT_EQ(Formats::percent(c.fraction, QLocale(QString::fromLatin1(c.locale))), c.text);
    }
}
