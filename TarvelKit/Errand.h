#pragma once

// The geometry of a pet going to a thing on the ledge and using it. Positions along the ledge are
// in the caller's ledge units; half-widths are half the width a piece or pet takes.

#include "Export.h"

#include <optional>
#include <vector>

namespace TarvelKit {

namespace Errand {

// Where to stand to use a thing: on it when the pet uses it from on top, else beside it on the
// side the pet comes from (coming from exactly the thing's position counts as the left side).
TARVELKIT_EXPORT double spot(double from, double thing, double thingHalf, double petHalf, bool onTop);

// Within 0.35 × `petHalf` of the spot.
TARVELKIT_EXPORT bool arrived(double position, double at, double petHalf);

// Where to stand to push a thing: beside it on the side the pet comes from, `front` and `reach`
// further out.
TARVELKIT_EXPORT double pushSpot(double from, double thing, double thingHalf, double front, double reach);

// How far a thing is nudged.
TARVELKIT_EXPORT double nudge(double thingHalf);

// The push moment of a generated pushing clip.
struct Push {
    qint64 frame;    // the frame at which the pushed thing starts to move
    double distance; // how far it moves over the clip

    bool operator==(const Push&) const = default;
};

// From the pushed thing's centre in every frame (absent: no measurement in that frame; a value
// that is not finite counts as none). Needs more than five measured frames and a move of more
// than 0.005 toward larger values between the medians of the first three and of the last three;
// the frame is the first measured one beyond a tenth of that move, counted in the full list.
TARVELKIT_EXPORT std::optional<Push> push(const std::vector<std::optional<double>>& centres);

// 1 + the index of the value nearest `to` (the earliest on ties); 1 for an empty list. A value
// whose distance cannot be measured (not a number) is passed over.
TARVELKIT_EXPORT qint64 nearest(const std::vector<double>& values, double to);

} // namespace Errand

} // namespace TarvelKit
