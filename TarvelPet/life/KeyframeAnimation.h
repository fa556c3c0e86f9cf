#pragma once

// A small, pure evaluator of layer animations: keyframe animations (discrete or linear, with key
// times) and from-to animations (two keyframes), placed on one clock with a begin time, a
// duration, a repeat count (fractional or forever), reversing, a time offset, fill modes, removal
// on completion, an additive flag and one of two timing curves. It answers what an animation
// shows at a time, whether it is changing continuously then, and when its shown value next jumps,
// so that a renderer asks for frames only while something moves and otherwise sleeps until the
// next jump.
//
// All times are seconds on the caller's clock; the evaluator keeps no clock and no state.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cmath>
#include <concepts>
#include <optional>
#include <vector>

namespace KeyframeAnimation {

enum class CalculationMode {
    discrete, // each value holds until the next key time
    linear    // straight interpolation between neighbouring values
};

enum class FillMode {
    none,      // no effect before the begin time or after the end
    forwards,  // keeps the final state after the end (only when not removed on completion)
    backwards, // shows the initial state before the begin time
    both
};

enum class TimingCurve {
    linear,
    easeOut,       // cubic Bézier (0, 0), (0, 0), (0.58, 1), (1, 1)
    easeInEaseOut  // cubic Bézier (0, 0), (0.42, 0), (0.58, 1), (1, 1)
};

// The curve's output for an input in 0…1 (clamped).
double curve(TimingCurve timing, double x);
// The input at which the curve reaches y (0…1, clamped); the curves only rise.
double inverseCurve(TimingCurve timing, double y);

struct FrameRateRange {
    double minimum = 0;
    double maximum = 0;
    double preferred = 0;

    bool operator==(const FrameRateRange&) const = default;
};

// The timing of one animation. A pass plays the keyframes once over `duration`; with
// `autoreverses` a repetition is a pass forward and one back, so the active duration is
// duration × (2 when reversing) × repeatCount.
struct Timing {
    // The default pass length when a duration of 0 or less is given.
    static constexpr double defaultDuration = 0.25;

    double beginTime = 0;
    double duration = 0;
    double repeatCount = 0; // 0: once; INFINITY: forever; fractions end part-way
    bool autoreverses = false;
    double timeOffset = 0;  // shifts the active time; wraps within a finite active duration
    FillMode fill = FillMode::none;
    bool removedOnCompletion = true;
    TimingCurve timing = TimingCurve::linear;

    double passDuration() const { return duration > 0 ? duration : defaultDuration; }
    double cycleDuration() const { return passDuration() * (autoreverses ? 2 : 1); }
    // INFINITY when it repeats forever.
    double activeDuration() const;
    // The time the active duration ends (INFINITY when forever).
    double endTime() const { return beginTime + activeDuration(); }

    // Where in a pass the animation stands at time t, 0…1 after reversing and the timing curve;
    // none when it has no effect at t (before the begin without backward fill, after the end
    // when removed or without forward fill).
    std::optional<double> progress(double t) const;

    // Whether t lies in the active duration itself (not in a fill).
    bool isActive(double t) const;

    // The earliest time after t at which a value held from `keyTimes` (key times of a discrete
    // animation, in pass progress) may change, including the begin and end of the effect; none
    // when nothing changes after t.
    std::optional<double> nextJump(double t, const std::vector<double>& keyTimes) const;
};

// Which keyframe a pass progress falls on: the index of the value and the fraction towards the
// next (always 0 in discrete mode). Key times: `count` of them for linear mode, `count` or
// `count` + 1 for discrete mode; any other number means evenly spaced (i / (count − 1) linear,
// i / count discrete). None when there are no values.
struct KeyPosition {
    size_t index = 0;
    double fraction = 0;

    bool operator==(const KeyPosition&) const = default;
};
std::optional<KeyPosition> keyPosition(CalculationMode mode, size_t count, const std::vector<double>& keyTimes,
                                       double progress);
// The key times actually used for `count` values (evenly spaced when the given ones do not fit).
std::vector<double> effectiveKeyTimes(CalculationMode mode, size_t count, const std::vector<double>& keyTimes);

// Interpolation and addition of the animated value types; other types are not interpolated
// (the earlier value holds) and not added (the animation's value replaces).
template <class V>
V interpolate(const V& a, const V& b, double f)
{
    if constexpr (requires { a + (b - a) * f; })
        return f <= 0 ? a : (f >= 1 ? b : V(a + (b - a) * f));
    else
        return f >= 1 ? b : a;
}
inline QRectF interpolate(const QRectF& a, const QRectF& b, double f)
{
    return QRectF(interpolate(a.x(), b.x(), f), interpolate(a.y(), b.y(), f), interpolate(a.width(), b.width(), f),
                  interpolate(a.height(), b.height(), f));
}
template <class V>
V add(const V& base, const V& value)
{
    if constexpr (requires { base + value; })
        return base + value;
    else
        return value;
}
inline QRectF add(const QRectF& a, const QRectF& b)
{
    return QRectF(a.x() + b.x(), a.y() + b.y(), a.width() + b.width(), a.height() + b.height());
}

// One animation of one property. A from-to animation is two values with linear mode.
template <class V>
struct Animation {
    Timing timing;
    CalculationMode mode = CalculationMode::linear;
    std::vector<V> values;
    std::vector<double> keyTimes; // empty: evenly spaced
    bool additive = false;
    FrameRateRange frameRate;

    static Animation fromTo(const V& from, const V& to, Timing timing)
    {
        Animation made;
        made.timing = timing;
        made.values = {from, to};
        return made;
    }

    // The animation's own value at t; none when it has no effect then.
    std::optional<V> value(double t) const
    {
        const auto p = timing.progress(t);
        if (!p)
            return std::nullopt;
        const auto at = keyPosition(mode, values.size(), keyTimes, *p);
        if (!at)
            return std::nullopt;
        if (mode == CalculationMode::discrete || at->fraction <= 0 || at->index + 1 >= values.size())
            return values[at->index];
        return interpolate(values[at->index], values[at->index + 1], at->fraction);
    }

    // What the property shows at t over `underlying` (the model value, or what the animations
    // added before this one give): the underlying value when this has no effect, the sum when
    // additive, else this animation's value.
    V apply(const V& underlying, double t) const
    {
        const auto own = value(t);
        if (!own)
            return underlying;
        return additive ? add(underlying, *own) : *own;
    }

    // Whether the value changes continuously at t, so that a renderer needs frames now.
    bool moves(double t) const
    {
        if (mode != CalculationMode::linear || values.size() < 2 || !timing.isActive(t))
            return false;
        for (size_t i = 1; i < values.size(); ++i)
            if (!(values[i] == values[0]))
                return true;
        return false;
    }

    // The next time after t at which the shown value may jump (a discrete key, the begin or the
    // end of the effect); for linear mode only the begin and the end count.
    std::optional<double> nextJump(double t) const
    {
        if (mode == CalculationMode::discrete) {
            if (keyTimes.size() == values.size() || keyTimes.size() == values.size() + 1)
                return timing.nextJump(t, keyTimes); // as they are: no copy
            return timing.nextJump(t, effectiveKeyTimes(mode, values.size(), keyTimes));
        }
        return timing.nextJump(t, {});
    }
};

// Applies animations in the order they were added, each over the result of those before.
template <class V>
V evaluate(const V& model, const std::vector<const Animation<V>*>& animations, double t)
{
    V shown = model;
    for (const auto* animation : animations)
        if (animation)
            shown = animation->apply(shown, t);
    return shown;
}

} // namespace KeyframeAnimation
