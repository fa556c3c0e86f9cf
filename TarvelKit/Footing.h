#pragma once

// Per-frame vertical offsets that put a clip's measured foot line on the ground line. Rows grow
// downward (the app passes rows of a frame scaled to 256); an offset is ground − foot row.

#include "Export.h"

#include <optional>
#include <vector>

namespace TarvelKit {

namespace Footing {

// A gliding correction for a transition: from ground − `first` at frame 0 to ground − `last` at the
// last frame, each taken to the nearest integer (halves away from zero). A missing end takes the
// other end's value; with both missing every offset is 0. Empty for a count below 1.
TARVELKIT_EXPORT std::vector<qint64> between(std::optional<qint64> first, std::optional<qint64> last, qint64 count,
                                             qint64 ground);

// One offset shared by every frame of a repeating clip: ground − the lowest foot (the largest
// present row); 0 when no row is present.
TARVELKIT_EXPORT qint64 repeating(const std::vector<std::optional<qint64>>& values, qint64 ground);

} // namespace Footing

} // namespace TarvelKit
