/*
 * Checks the arithmetic of walking with small tables of numbers: moving one figure toward a
 * target, picking a stop that blocked ranges leave free, and working with walk speeds. Walker
 * keeps state, so its tests depend on setTarget coming before step, whereas the StopRule and
 * Stride functions take all they need as arguments. The Stride functions find, even out and ramp
 * lists of speeds per frame, count the cycles that fit a distance, and look up the speed of a
 * shown frame.
 */
#include "StopRule.h"
#include "Stride.h"
#include "Walker.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace TarvelKit;

TEST(Walker, TargetTurnsTheFigure)
{
    Walker w(0.5);
    EXPECT_FALSE(w.facingLeft);
    EXPECT_FALSE(w.target());
    w.setTarget(0.2);
    EXPECT_TRUE(w.facingLeft);
    w.setTarget(0.5); // its own position: facing stays
    EXPECT_TRUE(w.facingLeft);
    w.setTarget(0.9);
    EXPECT_FALSE(w.facingLeft);
    w.setTarget(std::nullopt);
    EXPECT_FALSE(w.facingLeft);
}

TEST(Walker, Step)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double x, target, dt, speed; bool arrives; double xAfter; };
    // A step reaches dt * speed: 0.5 * 0.3 = 0.15 takes 1.0 to 1.15, or to 0.85 toward a smaller
    // target. Where the reach exceeds the gap, as 0.3 does 0.25, x lands on the target itself and
    // not at 1.3.
    const Case cases[] = {
        {1.0, 1.25, 1, 0.3, true, 1.25},   // arrives exactly on the target
        {1.0, 1.25, 0.5, 0.3, false, 1.15},
        {1.0, 0.25, 0.5, 0.3, false, 0.85}, // toward smaller x
        {1.0, 1.25, -1, 0.3, false, 1.0},  // a negative step moves nothing
        {1.0, 1.25, 1, -0.3, false, 1.0},
        {1.0, 1.25, nan, 0.3, false, 1.0},
        {1.0, 1.0, -1, 0.3, true, 1.0},    // already there: arrives even with no step
    };
    for (const auto& c : cases) {
        Walker w(c.x);
        w.setTarget(c.target);
        // Read after setTarget, because step must not turn the figure, not even on arrival.
        const bool facing = w.facingLeft;
        EXPECT_EQ(w.step(c.dt, c.speed), c.arrives) << c.dt << " " << c.speed;
        EXPECT_DOUBLE_EQ(w.x, c.xAfter);
        // Arrival uses up the target; a step that falls short or moves nothing keeps it, so a
        // later step can go on.
        EXPECT_EQ(w.target().has_value(), !c.arrives);
        EXPECT_EQ(w.facingLeft, facing);
    }
    Walker standing(2);
    EXPECT_FALSE(standing.step(1, 5));
    EXPECT_EQ(standing.x, 2);
}

TEST(StopRule, IsClearAndChoose)
{
    using R = StopRule::Range;
    // The span tested is 1.0 ± 0.5, so 0.5 to 1.5. Ranges that merely touch its ends leave it
    // clear, while an overlap of 0.01 blocks it.
    EXPECT_TRUE(StopRule::isClear(1.0, 0.5, {R{1.5, 2.0}}));
    EXPECT_FALSE(StopRule::isClear(1.0, 0.5, {R{1.49, 2.0}}));
    EXPECT_TRUE(StopRule::isClear(1.0, 0.5, {R{0.0, 0.5}, R{1.5, 3}}));
    EXPECT_FALSE(StopRule::isClear(1.0, 0.5, {R{0.0, 0.51}}));
    EXPECT_FALSE(StopRule::isClear(1.0, 0.5, {R{0.9, 1.1}})); // inside
    EXPECT_TRUE(StopRule::isClear(1.0, 0.5, {}));

    // Each stop equals its index here, so the expected numbers read the same either way. From 3,
    // the spans 2.9 to 3.1 and 3.9 to 4.1 both meet the range 2.8 to 4.2, and the search goes on
    // at the front of the list.
    const std::vector<double> stops{0, 1, 2, 3, 4};
    const std::vector<R> blocking{R{2.8, 4.2}};
    EXPECT_EQ(StopRule::choose(stops, 3, 0.1, blocking), 0);     // 3 and 4 blocked, wraps to 0
    EXPECT_EQ(StopRule::choose(stops, 1, 0.1, blocking), 1);
    EXPECT_EQ(StopRule::choose(stops, 2, 0.1, {R{1.8, 4.2}}), 0);
    // A start of 5 or -1 lies outside the five stops and gives no result, although stops 0 to 2
    // are free.
    EXPECT_EQ(StopRule::choose(stops, 5, 0.1, blocking), std::nullopt);
    EXPECT_EQ(StopRule::choose(stops, -1, 0.1, blocking), std::nullopt);
    // With all stops blocked, the wrapping search has to end after one round and return nothing.
    EXPECT_EQ(StopRule::choose(stops, 0, 0.1, {R{-1, 5}}), std::nullopt);
}

TEST(Stride, Cycles)
{
    struct Case { double distance, start, cycle, stop; qint64 cycles; };
    // Start and stop are taken off the distance first: (10 - 1.5 - 1.5) / 2 = 3.5 comes down to 3,
    // and 11 gives exactly 4. A quotient below one, or a cycle of 0 or less, yields 1.
    const Case cases[] = {
        {10, 1.5, 2, 1.5, 3}, {10, 1.5, 0, 1.5, 1}, {10, 1.5, -2, 1.5, 1}, {2, 1.5, 2, 1.5, 1},
        {100, 0, 0.5, 0, 200}, {11, 1.5, 2, 1.5, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stride::cycles(c.distance, c.start, c.cycle, c.stop), c.cycles) << c.distance << " " << c.cycle;
}

// Numbers a hand-edited or older package may hold: however short the cycle or long the way, a
// plan is at least one cycle and at most Stride::maxCycles, and a cycle that covers next to
// nothing is no walk.
TEST(Stride, CyclesStayWithinTheBoundWhateverTheNumbers)
{
    // Converting NaN or a double too large for qint64 is undefined in C++, so the bounds must take
    // effect before the conversion.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double distance, start, cycle, stop;
        qint64 cycles;
        bool walks;
    };
    // The count and walksWith are judged apart: 9.2 / 0.0099 is about 929 and is cut to maxCycles,
    // yet that cycle is refused as a walk for lying under 0.01. 128 / 0.5 = 256 passes uncut, 240
    // / 0.8 = 300 does not.
    const Case cases[] = {
        {.name = "cycle of 1e-300", .distance = 9.2, .start = 0.2, .cycle = 1e-300, .stop = 0.2,
         .cycles = Stride::maxCycles, .walks = false},
        {.name = "cycle of 1e-8", .distance = 9.2, .start = 0.2, .cycle = 8e-8, .stop = 0.2,
         .cycles = Stride::maxCycles, .walks = false},
        {.name = "way of endless length", .distance = inf, .start = 0.2, .cycle = 0.8, .stop = 0.2,
         .cycles = Stride::maxCycles, .walks = true},
        {.name = "way just past the bound", .distance = 0.8 * 300, .start = 0, .cycle = 0.8, .stop = 0,
         .cycles = Stride::maxCycles, .walks = true},
        {.name = "way of exactly the bound", .distance = 0.5 * 256, .start = 0, .cycle = 0.5, .stop = 0,
         .cycles = 256, .walks = true},
        {.name = "cycle not a number", .distance = 9.2, .start = 0.2, .cycle = nan, .stop = 0.2, .cycles = 1,
         .walks = false},
        {.name = "distance not a number", .distance = nan, .start = 0.2, .cycle = 0.8, .stop = 0.2, .cycles = 1,
         .walks = true},
        {.name = "endless start", .distance = 9.2, .start = inf, .cycle = 0.8, .stop = 0.2, .cycles = 1,
         .walks = true},
        {.name = "cycle of 0", .distance = 9.2, .start = 0.2, .cycle = 0, .stop = 0.2, .cycles = 1, .walks = false},
        {.name = "cycle of endless length", .distance = 9.2, .start = 0.2, .cycle = inf, .stop = 0.2, .cycles = 1,
         .walks = false},
        {.name = "cycle just under the floor", .distance = 9.2, .start = 0, .cycle = 0.0099, .stop = 0,
         .cycles = Stride::maxCycles, .walks = false},
        {.name = "cycle on the floor", .distance = 1, .start = 0, .cycle = 0.01, .stop = 0, .cycles = 100,
         .walks = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stride::cycles(c.distance, c.start, c.cycle, c.stop), c.cycles);
        EXPECT_EQ(Stride::walksWith(c.cycle), c.walks);
    }
}

TEST(Stride, Steady)
{
    EXPECT_EQ(Stride::steady({}, 4, 0.25), std::vector<double>{});
    // With a radius of 0 and full weight on the windowed values, the one change left is that
    // negative speeds become 0.
    EXPECT_EQ(Stride::steady({1, -2, 3}, 0, 1), (std::vector<double>{1, 0, 3}));
    // A last argument of 0 gives each frame the overall mean, (1 + 2 + 3 + 6) / 4 = 3.
    EXPECT_EQ(Stride::steady({1, 2, 3, 6}, 1, 0), (std::vector<double>{3, 3, 3, 3}));
    // Circular: the window wraps around the ends.
    const auto even = Stride::steady({0, 3, 0, 0}, 1, 0.5);
    // The windowed means are 1, 1, 1, 0 and the overall mean is 0.75; half of each makes 0.875
    // three times and then 0.375.
    const std::vector<double> expected{0.875, 0.875, 0.875, 0.375};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(even[i], expected[i]) << i;
}

TEST(Stride, Ramp)
{
    struct Case { const char* name; std::vector<double> speeds; bool rising; double toward; std::vector<double> out; };
    // The values fit the curve t * t * (3 - 2 * t), where t = 0.25 gives 0.15625. The length fits
    // twice the travel missing against full speed: the long ramp lacks 5 * 0.5 = 2.5, so it takes
    // 5 frames and the total stays 2.5. With nothing missing, two frames remain. A moving frame
    // without a moving neighbour does not count as motion.
    const Case cases[] = {
        {"worked example", {0, 0, 1, 1, 1, 1}, true, 1, {0, 0, 0, 1, 1, 1}},
        {"falling", {1, 1, 1, 1, 0, 0}, false, 1, {1, 1, 1, 0, 0, 0}},
        {"long ramp", {0, 0.5, 0.5, 0.5, 0.5, 0.5}, true, 1, {0, 0, 0.15625, 0.5, 0.84375, 1}},
        {"length 2.5 rounds away from zero", {0, 1, 0.75, 0.5, 0.5}, true, 1, {0, 0, 0.5, 1, 1}},
        {"isolated frames", {0, 1, 0, 1, 0}, true, 1, {0, 0, 0, 0, 0}},
        {"one frame", {1}, true, 1, {0}},
        {"no speed to reach", {1, 1, 1}, true, 0, {0, 0, 0}},
        {"falling covers the frames before the motion too", {0, 0, 0, 1, 1}, false, 1, {1, 0.84375, 0.5, 0.15625, 0}},
    };
    for (const auto& c : cases) {
        const auto out = Stride::ramp(c.speeds, c.rising, c.toward);
        ASSERT_EQ(out.size(), c.out.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_DOUBLE_EQ(out[i], c.out[i]) << c.name << " frame " << i;
    }
}

namespace {

// A varied strip of `samples` samples with three channels; `offset` moves its content that many
// samples toward smaller positions.
std::vector<float> strip(int samples, int offset = 0, float brightness = 1)
{
    // Each sample's three channels lie together. A formula supplies the values, so sample k of
    // strip(20, 2) equals sample k + 2 of strip(20) and the shift to be found is known.
    std::vector<float> values;
    for (int k = 0; k < samples; ++k) {
        const int s = k + offset;
        for (int c = 0; c < 3; ++c) {
            // Subtracting the floor leaves a fraction from 0 up to 1 for negative products too:
            // -3.25 becomes 0.75.
            const double v = std::sin(s * 12.9898 + c * 78.233) * 43758.5453;
            values.push_back(brightness * float(v - std::floor(v)));
        }
    }
    return values;
}

void expectSpeeds(const std::vector<double>& got, const std::vector<double>& expected)
{
    // A size mismatch leaves just this helper, before the indexing below; the caller's loop goes
    // on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-9) << "frame " << i;
}

} // namespace

TEST(Stride, SpeedsFindTheShiftBetweenFrames)
{
    struct Case { const char* name; std::vector<std::vector<float>> strips; std::vector<double> speeds; };
    // In the filled gap the shifts 2, unknown, 1 become 2, 1.5, 1, and the last frame repeats the
    // 1. Averaging each frame with its neighbours then gives 3.5 / 2 = 1.75, 4.5 / 3 = 1.5, 3.5 /
    // 3 = 7 / 6 and 1.
    const Case cases[] = {
        {"no strips", {}, {}},
        {"one strip", {strip(20)}, {0}},
        {"identical", {strip(20), strip(20)}, {0, 0}},
        {"two samples left", {strip(20), strip(20, 2)}, {2, 2}},
        {"steady walk", {strip(30), strip(30, 2), strip(30, 4), strip(30, 6)}, {2, 2, 2, 2}},
        {"too dark", {strip(20, 0, 0.0001f), strip(20, 2, 0.0001f)}, {0, 0}},
        {"too narrow", {strip(8), strip(8, 2)}, {0, 0}},
        // The middle pair cannot be compared (widths differ): filled between its neighbours.
        {"gap filled", {strip(20), strip(20, 2), strip(23), strip(23, 1)}, {1.75, 1.5, 7.0 / 6, 1}},
        // Only one side known: that side's value.
        {"trailing gap", {strip(20), strip(20, 2), strip(20, 0, 0), strip(20)}, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSpeeds(Stride::speeds(c.strips, 3, 3), c.speeds);
    }
}

TEST(Stride, SpeedOfTheFrameOnScreen)
{
    using Frame = Choreographer::Frame;
    const Clip walk(QStringLiteral("s.png"), std::vector<FrameRect>(6), std::nullopt, std::nullopt, 12,
                    Clip::Span::loop("moving:walk"), 9.0, std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
                    std::nullopt, false, std::nullopt);
    // Same as walk except that it has no list of distances per frame, which is why its speed is 0.
    const Clip glide(QStringLiteral("s.png"), std::vector<FrameRect>(6), std::nullopt, std::nullopt, 12,
                     Clip::Span::loop("moving:walk"), 9.0, std::nullopt, std::nullopt, false, std::nullopt);
    const Look look(QStringLiteral("still.png"), {}, {}, {{"walk", walk}, {"glide", glide}});
    EXPECT_DOUBLE_EQ(Stride::speed(look, Frame::clip("walk", 2)), 12 * 0.3);
    // An index outside the six frames has to be caught before the list is read, and the answer is
    // a plain 0.
    EXPECT_EQ(Stride::speed(look, Frame::clip("walk", 7)), 0);
    EXPECT_EQ(Stride::speed(look, Frame::clip("walk", -1)), 0);
    EXPECT_EQ(Stride::speed(look, Frame::clip("glide", 2)), 0); // travel is not consulted
    EXPECT_EQ(Stride::speed(look, Frame::clip("missing", 0)), 0);
    EXPECT_EQ(Stride::speed(look, Frame::pose("moving:walk")), 0);
    EXPECT_EQ(Stride::speed(look, std::nullopt), 0);
}
