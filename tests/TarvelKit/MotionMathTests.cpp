/*
 * Pins down how a picture is posed at a given moment: idle motions, a time, a phase, a moving flag
 * and an optional reaction go in, and scales, a rotation and a lift come out. Listed motions run
 * on without end, while a reaction acts only between its start and its end. When both are present,
 * rotations add and scales multiply. The last tests cover a reaction's length, its end and the
 * word it is made from.
 */
#include "MotionMath.h"
#include "Reaction.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {
constexpr double kTolerance = 1e-12;
}

// The comparison is exact, so a result merely close to the identity fails. Wiggle in the motion
// list counts for nothing because it acts only as a reaction.
TEST(MotionMath, IdentityWithoutMotionsOrReaction)
{
    for (double t : {0.0, 0.85, 12.3, -4.0})
        EXPECT_EQ(MotionMath::transform({}, t, 0.7, true, std::nullopt), Transform2D());
    // Unknown words and reactions of other motions add nothing either.
    EXPECT_EQ(MotionMath::transform({Motion("hop"), Motion::wiggle}, 1.1, 0, true, Reaction(Motion("hop"), 1)),
              Transform2D());
}

TEST(MotionMath, IdleMotionsFollowTheirFormulas)
{
    struct Case {
        std::vector<Motion> motions;
        double time, phase;
        bool moving;
        Transform2D expected;
    };
    const Case cases[] = {
        // breathe: quarter period of 3.4 s, reached through the phase
        {{Motion::breathe}, 0.35, 0.5, false, {0.992, 1.018, 0, 0}},
        {{Motion::breathe}, 0, 0, false, {1, 1, 0, 0}},
        {{Motion::breathe}, 2.55, 0, false, {1.008, 0.982, 0, 0}}, // three quarters: shorter, wider
        // sway: quarter period of 4.2 s
        {{Motion::sway}, 1.05, 0, false, {1, 1, 0.035, 0}},
        // bob only while moving, on the raw time (the phase does not shift it)
        {{Motion::bob}, 0.125, 5, true, {1, 1, 0, 0.035}},
        {{Motion::bob}, 0, 0, true, {1, 1, 0, 0}},
        {{Motion::bob}, 0.125, 0, false, {1, 1, 0, 0}},
        // a word listed twice counts once
        {{Motion::sway, Motion::sway}, 1.05, 0, false, {1, 1, 0.035, 0}},
    };
    for (const auto& c : cases) {
        const Transform2D t = MotionMath::transform(c.motions, c.time, c.phase, c.moving, std::nullopt);
        EXPECT_NEAR(t.scaleX, c.expected.scaleX, kTolerance) << c.time;
        EXPECT_NEAR(t.scaleY, c.expected.scaleY, kTolerance) << c.time;
        EXPECT_NEAR(t.rotation, c.expected.rotation, kTolerance) << c.time;
        EXPECT_NEAR(t.lift, c.expected.lift, kTolerance) << c.time;
    }
}

TEST(MotionMath, WiggleSwingsAndDiesAway)
{
    const Reaction wiggle(Motion::wiggle, 10);
    struct Case { double elapsed, rotation; };
    // With p as elapsed time over 0.6 s, the rows fit 0.12 * (1 - p) * sin(6πp): swings that
    // shrink to nothing. At 0.05 s that is 0.12 * 11/12 * 1 = 0.11.
    const Case cases[] = {
        {-0.1, 0},
        {0, 0},
        {0.1, 0},                                          // p = 1/6: one half swing
        {0.05, 0.12 * (1 - 1.0 / 12) * std::sin(M_PI / 2)}, // p = 1/12: the first peak
        {0.6, 0},
        {2, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MotionMath::transform({}, 10 + c.elapsed, 0, false, wiggle).rotation, c.rotation, kTolerance)
            << c.elapsed;
    // It adds to the sway.
    const double sway = MotionMath::transform({Motion::sway}, 10.05, 0, false, std::nullopt).rotation;
    EXPECT_NEAR(MotionMath::transform({Motion::sway}, 10.05, 0, false, wiggle).rotation,
                sway + 0.12 * (11.0 / 12), kTolerance);
}

TEST(MotionMath, SpinTurnsTheBreathingPictureOnce)
{
    const Reaction spin(Motion::spin, 3);
    // These values fit cos(2πp): 0.35 / 0.7 is half a turn and gives -1, the mirrored picture, and
    // 0.175 / 0.7 is a quarter turn, where the width is 0.
    EXPECT_NEAR(MotionMath::transform({}, 3.35, 0, false, spin).scaleX, -1, kTolerance);
    EXPECT_NEAR(MotionMath::transform({}, 3.175, 0, false, spin).scaleX, 0, kTolerance);
    EXPECT_EQ(MotionMath::transform({}, 3.7, 0, false, spin).scaleX, 1);
    EXPECT_EQ(MotionMath::transform({}, 2.9, 0, false, spin).scaleX, 1);
    // Spinning multiplies the breathing scale (τ = 3.35 + 0.9 is a quarter period past a whole breath).
    EXPECT_NEAR(MotionMath::transform({Motion::breathe}, 3.35, 0.9, false, spin).scaleX, -0.992, kTolerance);
}

TEST(Reaction, DurationsAndEnd)
{
    EXPECT_EQ(Reaction::duration(Motion::wiggle), 0.6);
    EXPECT_EQ(Reaction::duration(Motion::spin), 0.7);
    EXPECT_EQ(Reaction::duration(Motion::breathe), 0);
    EXPECT_EQ(Reaction::duration(Motion("Spin")), 0);

    struct Case { Motion motion; double started, now; bool over; };
    // A reaction is over once its full duration has passed, the end itself included, and never
    // before its start. A word without a duration, such as hop, is therefore over at the very
    // moment it starts. Starting the end rows at 0 keeps rounding from moving 0.6 or 0.7 to the
    // other side.
    const Case cases[] = {
        {Motion::wiggle, 0, 0.59, false}, {Motion::wiggle, 0, 0.6, true},  {Motion::spin, 0, 0.69, false},
        {Motion::spin, 0, 0.7, true},     {Motion::wiggle, 5, 4, false},   {Motion::spin, 5, 4.5, false},
        {Motion("hop"), 5, 4.9, false},   {Motion("hop"), 5, 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reaction(c.motion, c.started).isOver(c.now), c.over) << c.motion.rawValue.toStdString() << c.now;
}

TEST(Reaction, MotionNamed)
{
    EXPECT_EQ(Reaction::motionNamed(QStringLiteral("spin")), Motion::spin);
    // The match is exact in case and spaces. Whatever is not spin, the empty name included, falls
    // back to wiggle.
    for (const char* name : {"wiggle", "", "happy", "Spin", "spin "})
        EXPECT_EQ(Reaction::motionNamed(QString::fromUtf8(name)), Motion::wiggle) << name;
}
