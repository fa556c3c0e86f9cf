/*
 * Works out where a pet stands to use or push a thing, and finds the moment a pushed thing starts
 * to move in measured frames. These are pure functions over positions on one axis, without shared
 * state.
 */
#include "Errand.h"

#include <algorithm>
#include <cmath>

namespace TarvelKit::Errand {

namespace {

double medianOfThree(double a, double b, double c)
{
    // For 3, 9, 5 this is max(3, min(9, 5)) = 5, so a single stray measurement does not decide the
    // result.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

} // namespace

double spot(double from, double thing, double thingHalf, double petHalf, bool onTop)
{
    if (onTop)
        return thing;
    // With the thing at 10, thingHalf 2 and petHalf 1 the offset is 1.75: a pet coming from 4
    // stands at 8.25, one from 12 at 11.75.
    const double offset = 0.6 * thingHalf + 0.55 * petHalf;
    return from <= thing ? thing - offset : thing + offset;
}

bool arrived(double position, double at, double petHalf)
{
    return std::fabs(position - at) <= 0.35 * petHalf;
}

double pushSpot(double from, double thing, double thingHalf, double front, double reach)
{
    const double offset = 0.85 * thingHalf + front + reach;
    return from <= thing ? thing - offset : thing + offset;
}

double nudge(double thingHalf)
{
    return 0.4 * thingHalf;
}

std::optional<Push> push(const std::vector<std::optional<double>>& centres)
{
    struct Measured {
        qint64 frame;
        double centre;
    };
    std::vector<Measured> kept;
    // Each kept centre carries its index in the full list, so gaps do not shift the reported
    // frame.
    for (size_t i = 0; i < centres.size(); ++i)
        if (centres[i] && std::isfinite(*centres[i]))
            kept.push_back({qint64(i), *centres[i]});
    // At least six measurements keep the first three and the last three from overlapping.
    if (kept.size() <= 5)
        return std::nullopt;
    const size_t n = kept.size();
    const double first = medianOfThree(kept[0].centre, kept[1].centre, kept[2].centre);
    const double last = medianOfThree(kept[n - 3].centre, kept[n - 2].centre, kept[n - 1].centre);
    const double distance = last - first;
    if (distance <= 0.005)
        return std::nullopt;
    for (const auto& m : kept)
        if (m.centre - first > 0.1 * distance)
            return Push{m.frame, distance};
    // With a finite distance the last median is itself a kept centre beyond the tenth, so the loop
    // has already returned.
    return std::nullopt;
}

qint64 nearest(const std::vector<double>& values, double to)
{
    // A value whose distance is not a number is never the nearest.
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double d = std::fabs(values[i] - to);
        if (std::isnan(d))
            continue;
        // The strict comparison keeps the earliest on ties: for values 1 and 3 and a target of 2
        // the result is 1.
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return qint64(best.value_or(0)) + 1;
}

} // namespace TarvelKit::Errand
