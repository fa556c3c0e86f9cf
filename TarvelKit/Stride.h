#pragma once

// Measuring and shaping walking speeds: per-frame speeds of a generated walking video, an even
// walk cycle, the profile of a start or stop clip, walk cycles over a distance, and the speed of
// the clip frame on screen.

#include "Choreographer.h"
#include "Look.h"

#include <optional>
#include <vector>

namespace TarvelKit {

namespace Stride {

// For each frame, how many samples per frame the picture's content moves toward smaller sample
// positions (never negative). Each strip is one row of samples across a frame, `channels` values
// per sample stored sample by sample; `largestStep` bounds the leftward shift searched for
// (rightward up to 0.4 of it). Neighbouring strips are compared at shifts in steps of 0.1 sample;
// pairs that are too narrow (under 9 samples) or too dark give no estimate and are filled in from
// their neighbours; the result is smoothed over three frames.
TARVELKIT_EXPORT std::vector<double> speeds(const std::vector<std::vector<float>>& strips, qint64 channels,
                                            double largestStep);

// The most walk cycles one walk or errand plans. A way longer than this many cycles (a walk
// cycle that barely covers ground, from a hand-edited or older package) is walked only this far:
// the plan, its landings and the time it takes stay small whatever the numbers say.
inline constexpr qint64 maxCycles = 256;

// The least ground a walk cycle covers, in the heights of the piece (the unit of `advance`), to be
// walked with at all. Under it a walk would barely move on screen and never get anywhere; the
// piece glides on its `travel` or stays.
inline constexpr double shortestCycle = 0.01;

// Walk cycles (at least 1, at most maxCycles) that cover `distance` besides what the start and
// stop clips cover. 1 for a cycle that is not above 0 or numbers that give no count.
TARVELKIT_EXPORT qint64 cycles(double distance, double start, double cycle, double stop);

// Whether a walk cycle covering `cycle` piece heights covers enough ground to walk with: at least
// shortestCycle, and a finite number.
TARVELKIT_EXPORT bool walksWith(double cycle);

// A walk cycle evened out: the circular moving average over 2·window + 1 frames, shrunk toward
// the mean by `keep` (0 gives the mean everywhere, 1 the plain average), never negative.
TARVELKIT_EXPORT std::vector<double> steady(const std::vector<double>& speeds, qint64 window, double keep);

// A smooth (smoothstep) speed profile for a start clip (`rising`) or a stop clip over the frames
// that move, reaching `toward`, and covering about the distance the measured speeds cover.
TARVELKIT_EXPORT std::vector<double> ramp(const std::vector<double>& speeds, bool rising, double toward);

// The speed shown by a clip frame: the clip's fps times the frame's advance; 0 for anything else.
TARVELKIT_EXPORT double speed(const Look& look, const std::optional<Choreographer::Frame>& frame);

} // namespace Stride

} // namespace TarvelKit
