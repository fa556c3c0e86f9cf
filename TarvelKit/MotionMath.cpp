/*
 * Builds one transform from identity: breathe writes the scales, sway the rotation and bob the
 * lift, each from its own sine wave. The reaction comes last because it adds to or multiplies what
 * those left. No state is kept between calls.
 */
#include "MotionMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TarvelKit {

namespace {

bool contains(const std::vector<Motion>& motions, const Motion& word)
{
    return std::any_of(motions.begin(), motions.end(), [&](const Motion& m) { return m.rawValue == word.rawValue; });
}

} // namespace

Transform2D MotionMath::transform(const std::vector<Motion>& motions, double time, double phase, bool moving,
                                  const std::optional<Reaction>& reaction)
{
    constexpr double pi = std::numbers::pi;
    Transform2D t;
    const double idle = time + phase;

    if (contains(motions, Motion::breathe)) {
        // A 3.4 s breath: 1.8 % taller while 0.8 % narrower.
        const double s = std::sin(2 * pi * idle / 3.4);
        t.scaleY = 1 + 0.018 * s;
        t.scaleX = 1 - 0.008 * s;
    }
    if (contains(motions, Motion::sway))
        t.rotation = 0.035 * std::sin(2 * pi * idle / 4.2);
    if (moving && contains(motions, Motion::bob))
        t.lift = 0.035 * std::fabs(std::sin(4 * pi * time)); // four hops a second

    if (reaction) {
        const double elapsed = time - reaction->started;
        const QString& word = reaction->motion.rawValue;
        if (word == Motion::wiggle.rawValue && elapsed >= 0 && elapsed < 0.6) {
            // Three back-and-forth swings that die away.
            const double p = elapsed / 0.6;
            // Added to any sway. The factor 1 - p shrinks the swing to zero by 0.6 s, so the
            // picture does not jump when the reaction ends.
            t.rotation += 0.12 * (1 - p) * std::sin(6 * pi * p);
        } else if (word == Motion::spin.rawValue && elapsed >= 0 && elapsed < 0.7) {
            // One turn about the vertical axis, mirrored half way.
            const double p = elapsed / 0.7;
            // Multiplied to keep the breathing width. The factor runs from 1 through 0 at 0.175 s
            // to -1 at 0.35 s, then back to 1.
            t.scaleX *= std::cos(2 * pi * p);
        }
    }
    return t;
}

} // namespace TarvelKit
