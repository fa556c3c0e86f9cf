#pragma once

// What pets do with the small objects beside them: the use a pet prop offers (a food bowl's "eat"),
// the things a pet can use or push on the ledge right now, how far a paw clip reaches, and the
// stacking order that keeps props behind the other pieces. Pure functions on the main thread; the
// paw reach is cached per package version.

#include "life/Life.h"
#include "stage/StageGeometry.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <functional>
#include <optional>
#include <vector>

class Lives;
class Shelf;

namespace PetProps {

// The use word of a pet prop: tagged "pet-prop" and "use-<word>" (the first such tag); none for
// any other package.
std::optional<QString> use(const TarvelKit::ObjectPackage& package);

// The things on the ledge a pet can use (pet props) or push (small objects), with their places in
// run fractions: per placed ledge instance, its use thing first, then its push thing. `lives` gives
// where each piece shows now (the placement's x without one).
std::vector<Life::Thing> ledgeThings(const Shelf& shelf, const StageGeometry& geometry, const Lives* lives);

// How a paw clip reaches, in widths of the pet's picture (`at`: position in the clip, 0…1); none
// when the clip cannot be measured. Cached by package id, clip name and version.
std::optional<Life::Paw> clipReach(const TarvelKit::ObjectPackage& package, const QString& clip);

// The instances with the pet props first (their packages found by `packageOf`), then the others,
// each in their order.
std::vector<TarvelKit::Instance> petPropsFirst(
    const std::vector<TarvelKit::Instance>& instances,
    const std::function<std::optional<TarvelKit::ObjectPackage>(const TarvelKit::Instance&)>& packageOf);

} // namespace PetProps
