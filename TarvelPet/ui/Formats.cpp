/*
 * Turns dates, time spans and fractions into locale text through ICU, with small helpers that
 * convert Qt's locale, string, zone and time to ICU's types. Both date styles meet in formatDate,
 * while relativeDate and percent build their own text. Formatters are costly to make, so they are
 * kept per thread and need no lock. Where ICU reports a failure, the caller gets an empty string.
 * The const methods at the end serve QML and hand on to the static ones.
 */
#include "Formats.h"

#include "TextKit.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace {

icu::Locale icuLocale(const QLocale& locale)
{
    const QString name = locale.name();
    // ICU knows no locale named "C"; en_US_POSIX is its counterpart.
    if (locale.language() == QLocale::C || name == u"C")
        return icu::Locale("en_US_POSIX");
    return icu::Locale(name.toUtf8().constData());
}

icu::UnicodeString unicode(const QString& text)
{
    // Both sides hold UTF-16, so the code units are copied as they are, without conversion.
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString qt(const icu::UnicodeString& text)
{
    // A bogus ICU string has no buffer to read from.
    if (text.isBogus())
        return QString();
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The caller owns the zone returned. Both callers here pass it straight to an ICU call that adopts
// it, so neither may delete it. An invalid zone stands for ICU's default one.
icu::TimeZone* icuZone(const QTimeZone& zone)
{
    if (!zone.isValid())
        return icu::TimeZone::createDefault();
    return icu::TimeZone::createTimeZone(unicode(QString::fromUtf8(zone.id())));
}

UDate udate(const QDateTime& date)
{
    // Milliseconds since the epoch in UTC: the zone the QDateTime carries has no effect, only the
    // one given to the formatter or calendar.
    return UDate(date.toMSecsSinceEpoch());
}

// Making a date formatter looks up the locale's data and, for a skeleton, runs the pattern
// generator: a page formats many dates with few skeletons, so each thread keeps its formatters.
// The key is the locale's name and the skeleton ("" for the long style).
icu::DateFormat* dateFormatter(const QLocale& locale, const QString& skeleton)
{
    // The map owns the formatters and drops none before the thread ends, so the pointer returned
    // stays valid on this thread; it must be neither deleted nor used on another.
    thread_local std::map<std::pair<QString, QString>, std::unique_ptr<icu::DateFormat>> kept;
    const auto key = std::pair{locale.name(), skeleton};
    if (auto found = kept.find(key); found != kept.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    std::unique_ptr<icu::DateFormat> format;
    if (skeleton.isEmpty()) {
        // This call has no status to report through; a failure comes back as null and is caught
        // below.
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, where));
    } else {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(where, status));
        // Failures return before anything is kept, so the next call tries again.
        if (U_FAILURE(status))
            return nullptr;
        // A skeleton only names the fields; the generator supplies order and separators. The j in
        // "jmm" becomes the locale's own hour field, so 14:30 reads as 2:30 PM in US English and
        // 14:30 in German.
        const icu::UnicodeString pattern = generator->getBestPattern(unicode(skeleton), status);
        if (U_FAILURE(status))
            return nullptr;
        format = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
        if (U_FAILURE(status))
            return nullptr;
    }
    if (!format)
        return nullptr;
    return kept.emplace(key, std::move(format)).first->second.get();
}

QString formatDate(const QDateTime& date, const QString& skeleton, const QLocale& locale, const QTimeZone& zone)
{
    if (!date.isValid())
        return QString();
    icu::DateFormat* format = dateFormatter(locale, skeleton);
    if (!format)
        return QString();
    // The zone is no part of the key, so a kept formatter may still have the zone of an earlier
    // call: it is set before each use. The formatter adopts the new zone and deletes its old one.
    format->adoptTimeZone(icuZone(zone));
    icu::UnicodeString text;
    format->format(udate(date), text);
    return qt(text);
}

} // namespace

QString Formats::date(const QDateTime& date, const QString& skeleton, const QLocale& locale, const QTimeZone& zone)
{
    // An empty skeleton means the long style to formatDate, so it has to stop here.
    if (skeleton.isEmpty())
        return QString();
    return formatDate(date, skeleton, locale, zone);
}

QString Formats::longDate(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    return formatDate(date, QString(), locale, zone);
}

QString Formats::relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale,
                              const QTimeZone& zone)
{
    if (!date.isValid() || !now.isValid())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icuLocale(locale);
    // The calendar adopts the zone, also when making it fails.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icuZone(zone), where, status));
    if (U_FAILURE(status))
        return QString();

    // The calendar walks from `now` towards `date` one unit size at a time: whole years first,
    // then whole months of what is left, and so on; the first unit that moves is the one shown.
    struct Step {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    static constexpr Step steps[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},     {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR}, {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    calendar->setTime(udate(now), status);
    int32_t amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : steps) {
        // The difference is in whole units and negative when `date` is earlier. With `date` 20
        // days ahead, years and months give 0 and weeks give 2, so the loop ends at "in 2 weeks"
        // and the 6 days left are dropped.
        amount = calendar->fieldDifference(udate(date), step.field, status);
        if (U_FAILURE(status))
            return QString();
        // Set before the test, so that when no unit differs the loop ends with 0 seconds, which
        // reads as "now".
        unit = step.unit;
        if (amount != 0)
            break;
    }

    thread_local QString formatterName;
    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    // Only the formatter of the last locale used is kept; another locale replaces it.
    if (!formatter || formatterName != locale.name()) {
        formatter = std::make_unique<icu::RelativeDateTimeFormatter>(where, nullptr, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) {
            // formatterName still holds the earlier locale here: left in place, the failed
            // formatter would be used for that locale's next call.
            formatter.reset();
            return QString();
        }
        formatterName = locale.name();
    }
    icu::UnicodeString text;
    // This overload uses names where the locale has them: 1 day gives "tomorrow" rather than "in 1
    // day".
    formatter->format(double(amount), unit, text, status);
    if (U_FAILURE(status))
        return QString();
    return qt(text);
}

QString Formats::percent(double fraction, const QLocale& locale)
{
    if (std::isnan(fraction))
        return QString();
    thread_local QString cachedName;
    thread_local std::optional<icu::number::LocalizedNumberFormatter> cached;
    if (!cached || cachedName != locale.name()) {
        // The percent unit only adds the sign, so the scale multiplies by 100 first: 0.426 becomes
        // 42.6, then "43%".
        cached = icu::number::NumberFormatter::with()
                     .unit(icu::MeasureUnit::getPercent())
                     .scale(icu::number::Scale::powerOfTen(2))
                     .precision(icu::number::Precision::integer())
                     .locale(icuLocale(locale));
        cachedName = locale.name();
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = cached->formatDouble(fraction, status).toString(status);
    if (U_FAILURE(status))
        return QString();
    return qt(text);
}

QString Formats::skeletonDate(const QDateTime& date, const QString& skeleton) const
{
    // Qualified because the parameter `date` hides the method of that name.
    return Formats::date(date, skeleton);
}

QString Formats::longDateText(const QDateTime& date) const
{
    return longDate(date);
}

QString Formats::relativeDateText(const QDateTime& date) const
{
    // The current time is read once per call: the text does not age by itself, and a page has to
    // ask again to move it on.
    return relativeDate(date, QDateTime::currentDateTimeUtc());
}

QString Formats::percentText(double fraction) const
{
    return percent(fraction);
}

QString Formats::isolated(const QString& text) const
{
    return TarvelKit::isolatedLabel(text, sentenceLimit);
}

#include "moc_Formats.cpp"
