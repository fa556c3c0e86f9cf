#pragma once

// Dates on the wire to the hosted backend.
//
// The backend writes internet date-times with or without a fraction of a second
// ("2025-03-01T12:00:00Z", "2025-03-01T12:00:00.123456+00:00"); we write whole-second UTC
// with "Z". The reader is strict: a calendar date alone, a missing zone, lower-case letters,
// a second 60 or an impossible day are not dates. Digits past the millisecond are dropped
// (QDateTime holds milliseconds).

#include "JSONCoding.h"

#include <QDateTime>
#include <QStringView>
#include <optional>

namespace CloudDates {

// "YYYY-MM-DDTHH:MM:SS[.1–9 digits](Z|±HH:MM)", else none.
std::optional<QDateTime> parse(QStringView text);

// The decoder's current value as a date; a non-text is a type mismatch and a text that is not
// a date is a data-corrupted error at the decoder's path whose detail is the text itself.
QDateTime decode(const TarvelKit::JSONDecoder& decoder);

// Whole-second UTC with "Z": "2025-03-01T12:00:00Z".
QString format(const QDateTime& date);

} // namespace CloudDates
