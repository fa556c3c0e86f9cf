#pragma once

#include "Export.h"

#include <optional>

namespace TarvelKit {

// How tall a new pet's box must be so that the pet, drawn from photos, stands on the ledge at the
// size its species should have.
namespace PetSize {

// How much taller a pet stands than it lies asleep.
inline constexpr double standingOverSleeping = 1.3;
// A kitten's size relative to a grown pet.
inline constexpr double kitten = 0.65;

// `sleeping` and `standing` are the heights of the sleeping and standing silhouettes as fractions
// of the box; `desk` is the height the pet should have on the ledge. Without a usable standing
// height: the box in which the sleeping pet is `desk` tall. With one: the geometric mean of that
// and the box in which the standing pet is 1.3 × `desk` tall.
TARVELKIT_EXPORT double boxHeight(double sleeping, std::optional<double> standing, double desk);

} // namespace PetSize

} // namespace TarvelKit
