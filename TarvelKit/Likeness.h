#pragma once

#include "Export.h"

#include <QtGlobal>
#include <vector>

namespace TarvelKit {

// How alike every two frames of a generated move are: the distances between their feature vectors,
// and the typical distance between neighbouring frames, the unit in which loop and gait seams are
// scored (see LoopCut). Built once, read only.
struct TARVELKIT_EXPORT Likeness {
    qint64 count = 0;             // the number of frames n
    std::vector<double> distance; // n x n, row by row: entry i*n + j is d(i, j); symmetric, 0 on the diagonal
    double step = 1;              // the median distance between neighbours, at least 1e-9

    Likeness() = default;

    // The sums run in single precision, as the features arrive; the square root in double.
    // The dimension D is the length of the first vector (1 when there is none or it is empty);
    // pairs of unequal length are compared over their common components.
    explicit Likeness(const std::vector<std::vector<float>>& features);

    // d(i, j). Indices outside [0, count) have no distance: the answer is NaN, which no search
    // takes as a match.
    double operator()(qint64 i, qint64 j) const;
};

} // namespace TarvelKit
