/*
 * Formats counters through an ICU formatter kept per thread, which needs no lock;
 * CompactCount::format() turns a QML number into an integer and passes it on with the default
 * locale.
 */
#include "CompactCount.h"

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

QString compactCount(qint64 n, const QLocale& locale)
{
    // Making a formatter looks up the locale's data; a grid formats many counters in one locale.
    thread_local QString cachedName;
    thread_local std::optional<icu::number::LocalizedNumberFormatter> cached;
    const QString name = locale.name();
    // Just one formatter is kept, so a thread that alternates between two locales rebuilds it at
    // each switch.
    if (!cached || cachedName != name) {
        cached = icu::number::NumberFormatter::with()
                     .notation(icu::number::Notation::compactShort())
                     .locale(icu::Locale(name.toUtf8().constData()));
        cachedName = name;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = cached->formatInt(n, status).toString(status);
    if (U_FAILURE(status) || text.isBogus())
        return locale.toString(n);
    // ICU and QString both hold UTF-16, so the units are copied as they are, by length.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString CompactCount::format(double n) const
{
    // NaN and the infinities give an empty text.
    if (!std::isfinite(n))
        return QString();
    constexpr double limit = double(std::numeric_limits<qint64>::max());
    return compactCount(qint64(std::clamp(std::trunc(n), -limit, limit)), QLocale());
}

#include "moc_CompactCount.cpp"
