/*
 * Turns measured foot rows into whole-number offsets, either gliding between two ends or shared by
 * a whole clip; both ways go through one saturating subtraction.
 */
#include "Footing.h"

#include "Numbers.h"

#include <limits>

namespace TarvelKit::Footing {

namespace {

// ground − row, saturated instead of overflowing.
qint64 offset(qint64 ground, qint64 row)
{
    qint64 out;
    // Overflow with a negative row can only go upward, with any other row only downward.
    if (__builtin_sub_overflow(ground, row, &out))
        return row < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

} // namespace

std::vector<qint64> between(std::optional<qint64> first, std::optional<qint64> last, qint64 count, qint64 ground)
{
    if (count < 1)
        return {};
    qint64 a = 0;
    qint64 b = 0;
    if (first && last) {
        a = offset(ground, *first);
        b = offset(ground, *last);
    } else if (first) {
        a = b = offset(ground, *first);
    } else if (last) {
        a = b = offset(ground, *last);
    }
    // One frame takes the first end; the division below would have zero steps.
    if (count == 1)
        return {a};
    // Ground 240, rows 200 and 210, count 3: a is 40, b is 30, giving 40, 35, 30.
    std::vector<qint64> out;
    out.reserve(size_t(count));
    const double da = double(a);
    const double span = double(b) - da;
    const double steps = double(count - 1);
    for (qint64 i = 0; i < count; ++i)
        out.push_back(nearestInt64((span * double(i)) / steps + da));
    return out;
}

qint64 repeating(const std::vector<std::optional<qint64>>& values, qint64 ground)
{
    std::optional<qint64> lowest;
    for (const auto& v : values)
        if (v && (!lowest || *v > *lowest))
            lowest = v;
    return lowest ? offset(ground, *lowest) : 0;
}

} // namespace TarvelKit::Footing
