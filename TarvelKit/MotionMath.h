#pragma once

// The procedural motions of a piece's picture as a transform: breathing, swaying, bobbing while
// it moves, and a running reaction on top.

#include "Look.h"
#include "Reaction.h"

#include <optional>
#include <vector>

namespace TarvelKit {

struct TARVELKIT_EXPORT Transform2D {
    double scaleX = 1;   // horizontal scale; negative mirrors the picture
    double scaleY = 1;   // vertical scale
    double rotation = 0; // radians
    double lift = 0;     // upward offset, as a fraction of the picture's height

    bool operator==(const Transform2D&) const = default;
};

namespace MotionMath {

// The transform at `time` (seconds) for the look's motions. `phase` shifts the idle clock of
// breathe and sway so that pieces do not move in step; bob follows the raw time and only while
// `moving`. Motion words match by exact text; unknown words are ignored.
TARVELKIT_EXPORT Transform2D transform(const std::vector<Motion>& motions, double time, double phase, bool moving,
                                       const std::optional<Reaction>& reaction);

} // namespace MotionMath

} // namespace TarvelKit
