#include "CloudNumbers.h"

#include <charconv>
#include <cmath>

QString secondsText(double seconds)
{
    // Fixed notation of a double needs at most 309 integer digits and 17 significant ones.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc())
        return QString();
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (std::isfinite(seconds) && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}
