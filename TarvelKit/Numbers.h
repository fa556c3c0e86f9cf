#pragma once

// Small numeric helpers: a closed range of floats, and safe conversions from 64-bit floats to
// 64-bit integers (a plain cast of a value that is not a number or lies outside the integer range
// is undefined behaviour; these never are).

#include "Export.h"

#include <QtGlobal>
#include <cmath>
#include <limits>

namespace TarvelKit {

// The floats from `lowerBound` to `upperBound`, both included.
struct ClosedRange {
    double lowerBound = 0;
    double upperBound = 0;

    bool contains(double value) const { return lowerBound <= value && value <= upperBound; }
    bool operator==(const ClosedRange&) const = default;
};

// The value truncated toward zero, clamped to the 64-bit range; 0 for a value that is not a number.
inline qint64 truncatedInt64(double value)
{
    constexpr double twoTo63 = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= twoTo63)
        return std::numeric_limits<qint64>::max();
    if (value < -twoTo63)
        return std::numeric_limits<qint64>::min();
    return qint64(value); // -2^63 itself is representable
}

// The nearest integer, halves away from zero, clamped as `truncatedInt64` does.
inline qint64 nearestInt64(double value)
{
    return truncatedInt64(std::round(value));
}

} // namespace TarvelKit
