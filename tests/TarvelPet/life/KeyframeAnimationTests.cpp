#include "life/KeyframeAnimation.h"

#include <gtest/gtest.h>
#include <limits>

using namespace KeyframeAnimation;

namespace {

constexpr double repeatForever = std::numeric_limits<double>::infinity();

Animation<double> fromTo(double from, double to, Timing timing)
{
    return Animation<double>::fromTo(from, to, timing);
}

// Expected samples: a time and the value (NaN: no effect).
struct Sample {
    double t;
    double value;
};

void expectSamples(const Animation<double>& animation, std::initializer_list<Sample> samples, const char* what)
{
    for (const auto& s : samples) {
        const auto got = animation.value(s.t);
        if (std::isnan(s.value)) {
            EXPECT_FALSE(got) << what << " at " << s.t << " gave " << got.value_or(0);
        } else {
            ASSERT_TRUE(got) << what << " at " << s.t;
            EXPECT_NEAR(*got, s.value, 1e-9) << what << " at " << s.t;
        }
    }
}

constexpr double none = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(KeyframeAnimation, timingCurvesMatchTheirBezierPoints)
{
    // Points of the curves at Bézier parameter s, worked out by hand:
    // ease-out (0, 0, 0.58, 1) at s = 0.5: x = 3·0.5·0.25·0.58 + 0.125 = 0.3425, y = 0.5;
    // ease-in-ease-out (0.42, 0, 0.58, 1) at s = 0.5: (0.5, 0.5); at s = 0.25: (0.274375, 0.15625).
    struct Case {
        TimingCurve curve;
        double x, y;
    };
    const Case cases[] = {
        {TimingCurve::linear, 0.3, 0.3},
        {TimingCurve::easeOut, 0, 0},
        {TimingCurve::easeOut, 1, 1},
        {TimingCurve::easeOut, 0.3425, 0.5},
        {TimingCurve::easeInEaseOut, 0.5, 0.5},
        {TimingCurve::easeInEaseOut, 0.274375, 0.15625},
        {TimingCurve::easeInEaseOut, -2, 0},
        {TimingCurve::easeInEaseOut, 7, 1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(curve(c.curve, c.x), c.y, 1e-9) << int(c.curve) << " " << c.x;
        if (c.x >= 0 && c.x <= 1) {
            EXPECT_NEAR(inverseCurve(c.curve, c.y), c.x, 1e-9) << int(c.curve) << " " << c.y;
        }
    }
}

// Across the whole range, flat ends included: the curves rise, keep to their Bézier definition
// (x and y read at one parameter), and the inverse undoes them.
TEST(KeyframeAnimation, timingCurvesRiseAndTheirInverseUndoesThemEverywhere)
{
    for (TimingCurve timing : {TimingCurve::easeOut, TimingCurve::easeInEaseOut}) {
        const double x1 = timing == TimingCurve::easeOut ? 0 : 0.42, x2 = 0.58;
        double previous = -1;
        for (int i = 0; i <= 2000; ++i) {
            const double s = i / 2000.0;
            const double u = 1 - s;
            const double x = 3 * u * u * s * x1 + 3 * u * s * s * x2 + s * s * s;
            const double y = 3 * u * s * s + s * s * s; // y1 = 0, y2 = 1
            EXPECT_NEAR(curve(timing, x), y, 1e-9) << int(timing) << " s " << s;
            EXPECT_NEAR(inverseCurve(timing, y), x, 1e-9) << int(timing) << " s " << s;
            const double at = curve(timing, i / 2000.0);
            EXPECT_GE(at, previous) << int(timing) << " x " << i / 2000.0;
            previous = at;
        }
    }
}

TEST(KeyframeAnimation, keyPositions)
{
    using M = CalculationMode;
    struct Case {
        M mode;
        size_t count;
        std::vector<double> keyTimes;
        double progress;
        KeyPosition expected;
    };
    const std::vector<Case> cases = {
        {M::discrete, 3, {0, 0.5, 0.8, 1}, -0.1, {0, 0}},
        {M::discrete, 3, {0, 0.5, 0.8, 1}, 0.49, {0, 0}},
        {M::discrete, 3, {0, 0.5, 0.8, 1}, 0.5, {1, 0}},
        {M::discrete, 3, {0, 0.5, 0.8, 1}, 0.8, {2, 0}},
        {M::discrete, 3, {0, 0.5, 0.8, 1}, 1.0, {2, 0}},
        {M::discrete, 4, {}, 0.24, {0, 0}},
        {M::discrete, 4, {}, 0.25, {1, 0}},
        {M::discrete, 4, {}, 0.99, {3, 0}},
        {M::discrete, 2, {0, 0.7}, 0.7, {1, 0}}, // as many key times as values
        {M::linear, 3, {}, 0.25, {0, 0.5}},
        {M::linear, 3, {}, 0.5, {1, 0}},
        {M::linear, 3, {}, 0.75, {1, 0.5}},
        {M::linear, 3, {}, 1.0, {2, 0}},
        {M::linear, 3, {0, 0.2, 1}, 0.1, {0, 0.5}},
        {M::linear, 3, {0, 0.2, 1}, 0.6, {1, 0.5}},
        {M::linear, 3, {0, 0.2}, 0.25, {0, 0.5}}, // key times that do not fit: evenly spaced
        {M::linear, 1, {}, 0.6, {0, 0}},
        // Long tables (a walk's segments and path) and keys that share a time.
        {M::discrete, 120, {}, 0.505, {60, 0}},
        {M::discrete, 120, {}, 1.0, {119, 0}},
        {M::discrete, 3, {0, 0.5, 0.5, 1}, 0.5, {2, 0}},
        {M::discrete, 3, {0, 0.5, 0.5, 1}, 0.49, {0, 0}},
        {M::linear, 101, {}, 0.333, {33, 0.3}},
        {M::linear, 101, {}, 0.99, {99, 0}},
        {M::linear, 4, {0, 0.5, 0.5, 1}, 0.5, {2, 0}},
        {M::linear, 4, {0, 0.1, 0.2, 1}, 0.6, {2, 0.5}},
    };
    for (const auto& c : cases) {
        const auto got = keyPosition(c.mode, c.count, c.keyTimes, c.progress);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->index, c.expected.index) << int(c.mode) << " " << c.count << " at " << c.progress;
        EXPECT_NEAR(got->fraction, c.expected.fraction, 1e-12) << int(c.mode) << " " << c.count << " at " << c.progress;
    }
    EXPECT_FALSE(keyPosition(M::linear, 0, {}, 0.5));
}

TEST(KeyframeAnimation, beginTimeFillAndRemoval)
{
    Timing timing{.beginTime = 100, .duration = 2};
    expectSamples(fromTo(0, 10, timing), {{99, none}, {100, 0}, {101, 5}, {101.5, 7.5}, {102, none}}, "no fill");

    timing.fill = FillMode::both;
    expectSamples(fromTo(0, 10, timing), {{99, 0}, {101, 5}, {103, none}}, "both, removed");

    timing.removedOnCompletion = false;
    expectSamples(fromTo(0, 10, timing), {{99, 0}, {103, 10}}, "both, kept");

    timing.fill = FillMode::forwards;
    expectSamples(fromTo(0, 10, timing), {{99, none}, {103, 10}}, "forwards, kept");

    timing.fill = FillMode::backwards;
    expectSamples(fromTo(0, 10, timing), {{99, 0}, {103, none}}, "backwards, kept");
}

TEST(KeyframeAnimation, repeatsReversesAndOffsets)
{
    expectSamples(fromTo(0, 10, {.duration = 2, .repeatCount = 2.5}),
                  {{1, 5}, {3, 5}, {4.5, 2.5}, {5, none}}, "two and a half passes");
    expectSamples(fromTo(0, 10, {.duration = 2, .repeatCount = 2.5, .fill = FillMode::forwards,
                                 .removedOnCompletion = false}),
                  {{6, 5}}, "ends part-way through a pass");
    expectSamples(fromTo(0, 10, {.duration = 2, .autoreverses = true, .fill = FillMode::forwards,
                                 .removedOnCompletion = false}),
                  {{1, 5}, {2, 10}, {3, 5}, {3.5, 2.5}, {10, 0}}, "there and back");
    // Half a repetition of a reversing animation is the way there only.
    expectSamples(fromTo(0, 10, {.duration = 0.25, .repeatCount = 0.5, .autoreverses = true,
                                 .fill = FillMode::forwards, .removedOnCompletion = false}),
                  {{0.125, 5}, {0.3, 10}}, "half a bounce");
    expectSamples(fromTo(0, 10, {.beginTime = 10, .duration = 2, .repeatCount = repeatForever, .timeOffset = 0.5}),
                  {{9, none}, {10, 2.5}, {11.5, 0}, {12, 2.5}, {1000.25, 3.75}}, "repeatForever, offset");
    // A time offset inside a finite animation wraps around within it.
    expectSamples(fromTo(0, 10, {.duration = 4, .timeOffset = 1}), {{0, 2.5}, {2.9, 9.75}, {3, 0}, {3.5, 1.25}, {4, none}},
                  "finite, offset");
}

TEST(KeyframeAnimation, idleMotionsAndBobs)
{
    // Sway: −0.035 to 0.035 over 2.1 s, there and back repeatForever, ease-in-ease-out, additive.
    auto sway = fromTo(-0.035, 0.035, {.duration = 2.1, .repeatCount = repeatForever, .autoreverses = true,
                                       .timing = TimingCurve::easeInEaseOut});
    sway.additive = true;
    expectSamples(sway, {{0, -0.035}, {1.05, 0}, {2.1, 0.035}, {3.15, 0}, {4.2, -0.035}}, "sway");
    EXPECT_NEAR(sway.apply(0.5, 2.1), 0.535, 1e-12);
    EXPECT_TRUE(sway.moves(1));

    // A bob of a 1 s walk starting at 10: 0.25 s up (ease-out), 0.25 s down, twice; height 3.5.
    auto bob = fromTo(0, 3.5, {.beginTime = 10, .duration = 0.25, .repeatCount = 2, .autoreverses = true,
                               .timing = TimingCurve::easeOut});
    bob.additive = true;
    // Ease-out reaches half its way at 0.3425 of the time: 0.085625 s up, and as long before the bottom.
    expectSamples(bob, {{9.9, none}, {10, 0}, {10.085625, 1.75}, {10.25, 3.5}, {10.414375, 1.75}, {10.75, 3.5},
                        {11, none}},
                  "bob");
    EXPECT_DOUBLE_EQ(bob.apply(2, 11), 2); // gone: the model value shows
    EXPECT_FALSE(bob.moves(11));
}

TEST(KeyframeAnimation, segmentsOfATimeline)
{
    // Segments at 50, 50.5 and 51.25 of a timeline ending at 52: T = 2, key times (t − 50) / 2 and 1.
    Animation<double> segments;
    segments.mode = CalculationMode::discrete;
    segments.values = {10, 20, 30};
    segments.keyTimes = {0, 0.25, 0.625, 1};
    segments.timing = {.beginTime = 50, .duration = 2, .fill = FillMode::both};
    expectSamples(segments, {{49, 10}, {50.4, 10}, {50.5, 20}, {51.2, 20}, {51.3, 30}, {51.99, 30}, {52, none}},
                  "segments");
    EXPECT_FALSE(segments.moves(50.7));

    struct Jump {
        double t;
        std::optional<double> next;
    };
    const Jump jumps[] = {{49, 50}, {50.1, 50.5}, {50.5, 51.25}, {51.3, 52}, {52, std::nullopt}};
    for (const auto& j : jumps) {
        const auto got = segments.nextJump(j.t);
        ASSERT_EQ(bool(got), bool(j.next)) << j.t;
        if (got) {
            EXPECT_NEAR(*got, *j.next, 1e-9) << j.t;
        }
    }
}

TEST(KeyframeAnimation, aLoopTailShowsTheFrameOfItsOrigin)
{
    // Four frames at 8 frames a second from origin 100.03, installed at 101: the cycle is 0.5 s and
    // the offset (101 − 100.03) mod 0.5 = 0.47. Frame at t: ⌊(t − 100.03) · 8⌋ mod 4.
    Animation<int> loop;
    loop.mode = CalculationMode::discrete;
    loop.values = {0, 1, 2, 3};
    loop.keyTimes = {0, 0.25, 0.5, 0.75, 1};
    loop.timing = {.beginTime = 101, .duration = 0.5, .repeatCount = repeatForever, .timeOffset = std::fmod(0.97, 0.5)};
    struct Case {
        double t;
        std::optional<int> frame;
    };
    const Case cases[] = {
        {100.5, std::nullopt}, // not begun, no fill
        {101.0, 3},            // 7.76
        {101.01, 3},           // 7.84
        {101.2, 1},            // 9.36
        {103.77, 1},           // 29.92
        {160.1, 0},            // 480.56
    };
    for (const auto& c : cases)
        EXPECT_EQ(loop.value(c.t), c.frame) << c.t;
    // The next frame change after 101.01 is when 8 · (t − 100.03) reaches 8.
    const auto next = loop.nextJump(101.01);
    ASSERT_TRUE(next);
    EXPECT_NEAR(*next, 101.03, 1e-9);
    EXPECT_NEAR(*loop.nextJump(100), 101, 1e-12);
}

TEST(KeyframeAnimation, jumpsOfAReversingDiscreteAnimation)
{
    // Values 0 and 1, key times 0, 0.5, 1 over 2 s there and back: 1 from t = 1 to t = 3 of each 4 s cycle.
    Animation<int> blink;
    blink.mode = CalculationMode::discrete;
    blink.values = {0, 1};
    blink.timing = {.duration = 2, .repeatCount = repeatForever, .autoreverses = true};
    EXPECT_EQ(blink.value(0.9), 0);
    EXPECT_EQ(blink.value(1.1), 1);
    EXPECT_EQ(blink.value(2.9), 1);
    EXPECT_EQ(blink.value(3.1), 0);
    EXPECT_NEAR(*blink.nextJump(0.2), 1, 1e-12);
    EXPECT_NEAR(*blink.nextJump(1.5), 3, 1e-12);
    EXPECT_NEAR(*blink.nextJump(3.5), 4, 1e-12);
    EXPECT_NEAR(*blink.nextJump(4.2), 5, 1e-12);
}

TEST(KeyframeAnimation, stackingAndValueTypes)
{
    Animation<double> replace = fromTo(5, 5, {.duration = 1});
    Animation<double> addTwo = fromTo(2, 2, {.duration = 1});
    addTwo.additive = true;
    EXPECT_DOUBLE_EQ(evaluate(1.0, {&replace, &addTwo}, 0.5), 7);
    EXPECT_DOUBLE_EQ(evaluate(1.0, {&addTwo, &replace}, 0.5), 5);
    EXPECT_DOUBLE_EQ(evaluate(1.0, {&replace, &addTwo}, 3), 1);
    EXPECT_FALSE(replace.moves(0.5)); // constant values never need frames

    // Linear keyframes of points ("place") and rectangles.
    Animation<QPointF> place;
    place.values = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 20)};
    place.keyTimes = {0, 0.5, 1};
    place.timing = {.beginTime = 0, .duration = 4, .fill = FillMode::both};
    EXPECT_EQ(*place.value(1), QPointF(5, 0));
    EXPECT_EQ(*place.value(3), QPointF(10, 10));
    EXPECT_TRUE(place.moves(1));
    EXPECT_FALSE(place.moves(5));
    Animation<QRectF> rect = Animation<QRectF>::fromTo(QRectF(0, 0, 1, 1), QRectF(1, 2, 3, 5), {.duration = 2});
    EXPECT_EQ(*rect.value(1), QRectF(0.5, 1, 2, 3));
}
