#pragma once

#include "Export.h"

#include <QDateTime>
#include <optional>

namespace TarvelKit {

// "2024-05-01T09:30:00Z": UTC, whole seconds (any fraction is dropped).
TARVELKIT_EXPORT QString formatISO8601(const QDateTime& date);

// Reads an internet date-time: "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM"/"-HH:MM".
// No fraction of a second, as the date coder that wrote the files accepts none.
TARVELKIT_EXPORT std::optional<QDateTime> parseISO8601(const QString& text);

// Whole seconds since 1970 and back, in UTC.
TARVELKIT_EXPORT QDateTime dateFromSeconds(double secondsSince1970);
TARVELKIT_EXPORT double secondsOf(const QDateTime& date);

} // namespace TarvelKit
