#pragma once

// Where a figure may stop without standing on another piece.

#include "Export.h"

#include <QtGlobal>
#include <optional>
#include <vector>

namespace TarvelKit {

namespace StopRule {

// The stretch of ledge another piece takes, lower ≤ upper, both ends included.
struct Range {
    double lower = 0;
    double upper = 0;
};

// A figure of half width `halfWidth` standing at `x` overlaps none of the ranges (touching is
// clear).
TARVELKIT_EXPORT bool isClear(double x, double halfWidth, const std::vector<Range>& others);

// The first clear stop, trying `wanted` and the stops after it, then those before it. None when
// `wanted` is not an index of the stops or no stop is clear.
TARVELKIT_EXPORT std::optional<qint64> choose(const std::vector<double>& stops, qint64 wanted, double halfWidth,
                                              const std::vector<Range>& others);

} // namespace StopRule

} // namespace TarvelKit
