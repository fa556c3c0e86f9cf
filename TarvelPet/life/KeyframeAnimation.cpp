#include "KeyframeAnimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KeyframeAnimation {

namespace {

struct Bezier {
    double x1, y1, x2, y2;
};

Bezier bezierOf(TimingCurve timing)
{
    switch (timing) {
    case TimingCurve::easeOut:
        return {0, 0, 0.58, 1};
    case TimingCurve::easeInEaseOut:
        return {0.42, 0, 0.58, 1};
    case TimingCurve::linear:
        break;
    }
    return {0, 0, 1, 1};
}

// One coordinate of the cubic Bézier from 0 to 1 with inner control values p1 and p2.
double cubic(double p1, double p2, double s)
{
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

double clamp01(double x)
{
    if (!(x > 0))
        return 0;
    return x < 1 ? x : 1;
}

bool fillsBackwards(FillMode fill)
{
    return fill == FillMode::backwards || fill == FillMode::both;
}

bool fillsForwards(FillMode fill)
{
    return fill == FillMode::forwards || fill == FillMode::both;
}

constexpr double epsilon = 1e-12;

// Its slope d/ds.
double cubicSlope(double p1, double p2, double s)
{
    const double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

// The parameter s in [0, 1] where the rising coordinate with control values p1 and p2 reaches
// `value` (in [0, 1]). A few Newton steps from s = value settle it for the app's curves; halving
// is the fallback where the slope flattens.
double parameterAt(double p1, double p2, double value)
{
    double s = value;
    for (int i = 0; i < 8; ++i) {
        const double error = cubic(p1, p2, s) - value;
        if (std::abs(error) < 1e-14)
            return s;
        const double slope = cubicSlope(p1, p2, s);
        if (std::abs(slope) < 1e-6)
            break;
        s -= error / slope;
        if (!(s >= 0 && s <= 1))
            break;
    }
    double lo = 0, hi = 1;
    for (int i = 0; i < 64; ++i) {
        const double mid = (lo + hi) / 2;
        if (cubic(p1, p2, mid) < value)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

} // namespace

double curve(TimingCurve timing, double x)
{
    x = clamp01(x);
    if (timing == TimingCurve::linear || x == 0 || x == 1)
        return x;
    const Bezier b = bezierOf(timing);
    // x(s) rises from 0 to 1: find s, then read y(s).
    return cubic(b.y1, b.y2, parameterAt(b.x1, b.x2, x));
}

double inverseCurve(TimingCurve timing, double y)
{
    y = clamp01(y);
    if (timing == TimingCurve::linear || y == 0 || y == 1)
        return y;
    const Bezier b = bezierOf(timing);
    // y(s) rises from 0 to 1 too (both curves hold y1 = 0 and y2 = 1): find s, then read x(s).
    return cubic(b.x1, b.x2, parameterAt(b.y1, b.y2, y));
}

double Timing::activeDuration() const
{
    const double repeats = repeatCount > 0 ? repeatCount : 1; // 0 and NaN: once
    if (std::isinf(repeats))
        return std::numeric_limits<double>::infinity();
    return cycleDuration() * repeats;
}

bool Timing::isActive(double t) const
{
    return t >= beginTime && t < endTime();
}

std::optional<double> Timing::progress(double t) const
{
    const double active = activeDuration();
    const bool finite = std::isfinite(active);
    double a = t - beginTime;
    bool atEnd = false;
    if (a < 0) {
        if (!fillsBackwards(fill))
            return std::nullopt;
        a = 0;
    } else if (finite && a >= active) {
        if (removedOnCompletion || !fillsForwards(fill))
            return std::nullopt;
        a = active;
        atEnd = true;
    }

    const double pass = passDuration();
    const double cycle = cycleDuration();
    double shifted = a + timeOffset;
    if (finite) {
        if (atEnd && timeOffset == 0) {
            shifted = active;
        } else if (active > 0) {
            shifted = std::fmod(shifted, active);
            if (shifted < 0)
                shifted += active;
            if (atEnd && shifted == 0)
                shifted = active;
        }
    } else if (shifted < 0) {
        shifted = std::fmod(shifted, cycle) + cycle;
    }

    double c;
    if (finite && shifted >= active) {
        c = std::fmod(active, cycle); // it ends where its last (possibly partial) cycle ends
        if (c == 0)
            c = cycle;
    } else {
        c = std::fmod(shifted, cycle);
    }
    const double local = (autoreverses && c > pass) ? 2 * pass - c : std::min(c, pass);
    return curve(timing, local / pass);
}

std::optional<double> Timing::nextJump(double t, const std::vector<double>& keyTimes) const
{
    if (t < beginTime)
        return beginTime;
    const double active = activeDuration();
    const bool finite = std::isfinite(active);
    const double end = beginTime + active;
    if (finite && t >= end)
        return std::nullopt;

    double best = finite ? end : std::numeric_limits<double>::infinity();
    const double a = t - beginTime;
    double shifted = a + timeOffset;
    if (finite && active > 0) {
        // A time offset makes the active time jump back to 0 once it reaches the end.
        const double wrap = std::fmod(std::fmod(timeOffset, active) + active, active);
        if (wrap > 0 && active - wrap > a + epsilon)
            best = std::min(best, beginTime + (active - wrap));
        shifted = std::fmod(shifted, active);
        if (shifted < 0)
            shifted += active;
    }
    const double pass = passDuration();
    const double cycle = cycleDuration();
    double c = std::fmod(shifted, cycle);
    if (c < 0)
        c += cycle;
    const double cycleStart = t - c;

    std::vector<double> marks{cycle};
    for (double k : keyTimes) {
        if (!(k > 0 && k < 1))
            continue;
        const double u = pass * inverseCurve(timing, k);
        marks.push_back(u);
        if (autoreverses)
            marks.push_back(2 * pass - u);
    }
    for (double u : marks)
        if (u > c + epsilon)
            best = std::min(best, cycleStart + u);
    if (std::isinf(best))
        return std::nullopt;
    return best;
}

std::vector<double> effectiveKeyTimes(CalculationMode mode, size_t count, const std::vector<double>& keyTimes)
{
    if (count == 0)
        return {};
    if (mode == CalculationMode::linear) {
        if (keyTimes.size() == count)
            return keyTimes;
        std::vector<double> even(count);
        for (size_t i = 0; i < count; ++i)
            even[i] = count == 1 ? 0 : double(i) / double(count - 1);
        return even;
    }
    if (keyTimes.size() == count || keyTimes.size() == count + 1)
        return keyTimes;
    std::vector<double> even(count + 1);
    for (size_t i = 0; i <= count; ++i)
        even[i] = double(i) / double(count);
    return even;
}

std::optional<KeyPosition> keyPosition(CalculationMode mode, size_t count, const std::vector<double>& keyTimes,
                                       double progress)
{
    if (count == 0)
        return std::nullopt;
    // The key times effectiveKeyTimes gives, read in place: this runs for every animated property
    // of every figure on every frame.
    const bool linear = mode == CalculationMode::linear;
    const bool given = linear ? keyTimes.size() == count : (keyTimes.size() == count || keyTimes.size() == count + 1);
    auto time = [&](size_t i) {
        if (given)
            return keyTimes[i];
        if (linear)
            return count == 1 ? 0.0 : double(i) / double(count - 1);
        return double(i) / double(count);
    };
    // The first index in [from, count) whose time is after `progress` (count when none is); the
    // times rise, as key times must.
    auto firstAfter = [&](size_t from) {
        size_t lo = from, hi = count;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (time(mid) <= progress)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    if (!linear) {
        // The last key at or before `progress`; the first when none is (or progress is not a number).
        if (std::isnan(progress))
            return KeyPosition{0, 0};
        const size_t after = firstAfter(0);
        return KeyPosition{after == 0 ? 0 : after - 1, 0};
    }
    if (count == 1 || progress <= time(0))
        return KeyPosition{0, 0};
    if (progress >= time(count - 1) || std::isnan(progress))
        return KeyPosition{count - 1, 0};
    const size_t next = firstAfter(1);
    const size_t i = next - 1;
    const double span = time(next) - time(i);
    return KeyPosition{i, span > 0 ? (progress - time(i)) / span : 0};
}

} // namespace KeyframeAnimation
