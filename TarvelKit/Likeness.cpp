/*
 * Computes a symmetric table of root-mean-square distances between feature vectors once, in the
 * constructor, along with a median step between consecutive vectors; later lookups just read the
 * table.
 */
#include "Likeness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TarvelKit {

Likeness::Likeness(const std::vector<std::vector<float>>& features)
{
    const size_t n = features.size();
    count = qint64(n);
    // The first vector sets the divisor for every pair; 1 stands in when it is empty, to avoid
    // dividing by zero.
    const double dimension = n == 0 || features.front().empty() ? 1.0 : double(features.front().size());

    std::vector<float> squared(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (float x : features[i])
            sum += x * x;
        squared[i] = sum;
    }

    distance.assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const auto& a = features[i];
        for (size_t j = i + 1; j < n; ++j) {
            const auto& b = features[j];
            const size_t common = std::min(a.size(), b.size());
            float dot = 0.0f;
            for (size_t c = 0; c < common; ++c)
                dot += a[c] * b[c];
            // Squared distance as |a|² + |b|² - 2ab. For (1,2) and (3,4) that is 5 + 25 - 22 = 8,
            // and over dimension 2 the root is 2.
            float diff = (squared[i] + squared[j]) - (dot + dot);
            if (!(diff >= 0.0f)) // negative from rounding, or not a number
                diff = 0.0f;
            const double d = std::sqrt(double(diff) / dimension);
            distance[i * n + j] = d;
            distance[j * n + i] = d;
        }
    }

    if (n >= 2) {
        std::vector<double> neighbours;
        neighbours.reserve(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            neighbours.push_back(distance[i * n + i + 1]);
        // No entry is NaN (a NaN difference counts as 0), so plain ordering is a strict weak order.
        std::sort(neighbours.begin(), neighbours.end());
        // With an even count this takes the upper of the two middle values.
        step = neighbours[neighbours.size() / 2];
    } else {
        step = 1;
    }
    // Keeps step above zero even when consecutive vectors coincide.
    step = std::max(step, 1e-9);
}

double Likeness::operator()(qint64 i, qint64 j) const
{
    // Checked while still signed, before the casts below.
    if (i < 0 || j < 0 || i >= count || j >= count)
        return std::numeric_limits<double>::quiet_NaN();
    return distance[size_t(i) * size_t(count) + size_t(j)];
}

} // namespace TarvelKit
