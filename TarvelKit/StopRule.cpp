/*
 * Tests a figure's span against the taken ranges and walks the stops in a circle until one passes.
 */
#include "StopRule.h"

namespace TarvelKit {

bool StopRule::isClear(double x, double halfWidth, const std::vector<Range>& others)
{
    for (const Range& r : others) {
        const bool above = x + halfWidth <= r.lower;
        const bool below = r.upper <= x - halfWidth;
        // At x 5 and half width 1, a range of 6 to 8 is clear, one of 5.5 to 8 is not.
        if (!above && !below)
            return false;
    }
    return true;
}

std::optional<qint64> StopRule::choose(const std::vector<double>& stops, qint64 wanted, double halfWidth,
                                       const std::vector<Range>& others)
{
    const qint64 count = qint64(stops.size());
    if (wanted < 0 || wanted >= count)
        return std::nullopt;
    for (qint64 i = 0; i < count; ++i) {
        // With 4 stops and wanted 2 the order is 2, 3, 0, 1.
        const qint64 index = (wanted + i) % count;
        if (isClear(stops[size_t(index)], halfWidth, others))
            return index;
    }
    return std::nullopt;
}

} // namespace TarvelKit
