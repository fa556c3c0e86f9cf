/*
 * Moves x toward a set target by bounded steps, landing exactly on it.
 */
#include "Walker.h"

#include <cmath>

namespace TarvelKit {

void Walker::setTarget(std::optional<double> target)
{
    m_target = target;
    if (target && *target != x)
        facingLeft = *target < x;
}

bool Walker::step(double dt, double speed)
{
    if (!m_target)
        return false;
    double s = dt * speed;
    // The negated test also turns NaN into 0; a step of 0 still arrives when x already equals the
    // goal.
    if (!(s > 0))
        s = 0;
    const double goal = *m_target;
    if (std::fabs(goal - x) <= s) {
        x = goal;
        m_target.reset();
        return true;
    }
    x += goal < x ? -s : s;
    return false;
}

} // namespace TarvelKit
