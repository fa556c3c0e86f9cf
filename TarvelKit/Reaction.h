#pragma once

// A short procedural reaction a piece plays on its picture, such as a wiggle when clicked.

#include "Look.h"

namespace TarvelKit {

struct TARVELKIT_EXPORT Reaction {
    Motion motion;       // which reaction plays: "wiggle" or "spin"
    double started = 0;  // seconds at which it began

    Reaction() = default;
    Reaction(Motion motion, double started) : motion(std::move(motion)), started(started) {}

    // How long a reaction of this motion runs: wiggle 0.6 s, spin 0.7 s, anything else 0.
    static double duration(const Motion& motion);

    // The reaction has run its whole duration at `now`; one of any other motion is over as soon
    // as `now` reaches its start.
    bool isOver(double now) const;

    // The procedural motion that plays a reaction name of a command ("react:spin"): spin for
    // "spin", wiggle for every other name.
    static Motion motionNamed(const QString& name);

    friend bool operator==(const Reaction& a, const Reaction& b)
    {
        return a.motion == b.motion && a.started == b.started;
    }
};

} // namespace TarvelKit
