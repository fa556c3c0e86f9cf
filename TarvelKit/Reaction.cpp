/*
 * Compares motions by their raw text to time a reaction and counts its last instant as over.
 */
#include "Reaction.h"

namespace TarvelKit {

double Reaction::duration(const Motion& motion)
{
    if (motion.rawValue == Motion::wiggle.rawValue)
        return 0.6;
    if (motion.rawValue == Motion::spin.rawValue)
        return 0.7;
    return 0;
}

bool Reaction::isOver(double now) const
{
    // A wiggle started at 2 still runs at 2.5 and is over at 2.75.
    return now - started >= duration(motion);
}

Motion Reaction::motionNamed(const QString& name)
{
    return name == Motion::spin.rawValue ? Motion::spin : Motion::wiggle;
}

} // namespace TarvelKit
