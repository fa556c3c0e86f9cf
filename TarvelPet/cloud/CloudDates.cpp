/*
 * Converts between the backend's date texts and QDateTime. parse() reads fixed positions first,
 * then walks an index over the optional fraction and the zone, and accepts the text only if that
 * index ends exactly at its end. decode() wraps parse() for JSON and turns its empty result into a
 * decoding error, while format() writes the form that parse() reads back.
 */
#include "CloudDates.h"

namespace CloudDates {

namespace {

// Reads `count` decimal digits at `at`, or -1.
int digits(QStringView text, qsizetype at, int count)
{
    // This check lets parse() read fixed positions in a text of any length: one that is too short
    // gives -1, not a read past the end.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

bool is(QStringView text, qsizetype at, char16_t c)
{
    return at < text.size() && text[at] == c;
}

} // namespace

std::optional<QDateTime> parse(QStringView text)
{
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !is(text, 4, u'-')
        || !is(text, 7, u'-') || !is(text, 10, u'T') || !is(text, 13, u':') || !is(text, 16, u':'))
        return std::nullopt;

    qsizetype at = 19;
    int millisecond = 0;
    if (is(text, at, u'.')) {
        ++at;
        int count = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            // Later digits are counted but not added, so ".123456" gives 123 and a long run of
            // digits cannot overflow the int.
            if (count < 3)
                millisecond = millisecond * 10 + (text[at].unicode() - u'0');
            ++count;
            ++at;
        }
        if (count < 1 || count > 9)
            return std::nullopt;
        // Pads a short fraction to milliseconds: ".5" is read as 5 and becomes 500.
        for (int i = count; i < 3; ++i)
            millisecond *= 10;
    }

    int offsetSeconds = 0;
    if (is(text, at, u'Z')) {
        ++at;
    } else if (is(text, at, u'+') || is(text, at, u'-')) {
        const int sign = text[at] == u'-' ? -1 : 1;
        const int offsetHours = digits(text, at + 1, 2);
        const int offsetMinutes = digits(text, at + 4, 2);
        if (offsetHours < 0 || offsetHours > 23 || !is(text, at + 3, u':') || offsetMinutes < 0
            || offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes alike: "-05:30" gives -(18000 + 1800) = -19800
        // seconds.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    // The digit checks let through month 13 or hour 24; the calendar and clock ranges are tested
    // here.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

QDateTime decode(const TarvelKit::JSONDecoder& decoder)
{
    const TarvelKit::JSONValue& value = decoder.value();
    // typeMismatch has to throw, because the string is dereferenced right after it; dataCorrupted
    // below must too, as no return follows it.
    if (!value.isString())
        decoder.typeMismatch("a date text");
    const QString text = *value.string();
    if (std::optional<QDateTime> date = parse(text))
        return *date;
    decoder.dataCorrupted(text);
}

QString format(const QDateTime& date)
{
    // The 'Z' is literal text in the pattern, so the date must be in UTC before it is formatted.
    // Milliseconds are cut off, not rounded.
    return date.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

} // namespace CloudDates
