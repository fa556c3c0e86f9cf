/*
 * Converts Unix milliseconds to seconds since 2001 and hands out one shared system clock.
 */
#include "platform/Clock.h"

namespace {
// 2001-01-01T00:00:00Z in Unix seconds.
constexpr qint64 referenceDateUnixSeconds = 978307200;
} // namespace

double Clock::referenceSeconds(const QDateTime& time)
{
    return referenceSeconds(time.toMSecsSinceEpoch());
}

double Clock::referenceSeconds(qint64 msecsSinceEpoch)
{
    // Subtracted as integers before dividing: 978307201500 gives 1.5.
    return double(msecsSinceEpoch - referenceDateUnixSeconds * 1000) / 1000.0;
}

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}
