#pragma once

// Which frames of a generated move become its clip: a seamless loop for a move that repeats, a
// trimmed run for a move that plays once, or start, cycle and stop for a way of walking. Seams are
// scored in units of the likeness's `step`: 1 looks like an ordinary step between neighbours.

#include "Likeness.h"

#include <optional>
#include <vector>

namespace TarvelKit::LoopCut {

// Frames [lower, upper).
struct TARVELKIT_EXPORT Range {
    qint64 lower = 0;
    qint64 upper = 0;

    qint64 count() const { return upper > lower ? upper - lower : 0; }
    bool operator==(const Range&) const = default;
};

struct TARVELKIT_EXPORT Loop {
    std::vector<qint64> frames; // played in order, then again from the first
    double seam = 0;            // score of the jump from the last frame back to the first

    bool operator==(const Loop&) const = default;
};

struct TARVELKIT_EXPORT Gait {
    Range start;                // played once when the walk begins; begins at frame 0
    std::vector<qint64> cycle;  // repeated while walking; never empty
    Range stop;                 // played once when the walk ends; ends at the last frame
    std::vector<double> seams;  // the cycle's own seam, start into cycle, cycle into stop

    // The largest seam, 0 without any.
    double worst() const;

    bool operator==(const Gait&) const = default;
};

// How clean a seam is.
enum class Grade { clean, fine, poor };

// At most 0.6 is clean, at most 1.5 fine, anything else (NaN included) poor.
TARVELKIT_EXPORT Grade grade(double score);

// The loop of a repeating move: the best cut [0, L) with L at least 1.2 s of frames, or, when no cut
// scores 1 or better, the frames played forward and back. Any fps is accepted: one that is not
// finite or not positive counts as 0 (the shortest lengths), a huge one as longer than the video.
TARVELKIT_EXPORT Loop loop(const Likeness& likeness, double fps);

// The part of a once-move in which something moves, with one still frame on each side.
TARVELKIT_EXPORT Range once(const Likeness& likeness);

// Start, cycle and stop of a walk, or none when the video is shorter than two seconds, no period
// fits between the moving frames, or no cycle seams at 1.5 or better. `speeds` holds one speed per
// frame; an empty list counts as no frame moving. An fps that is not finite or not positive gives
// none, and the cycle never comes out empty.
TARVELKIT_EXPORT std::optional<Gait> gait(const Likeness& likeness, const std::vector<double>& speeds, double fps);

} // namespace TarvelKit::LoopCut
