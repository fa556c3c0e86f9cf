#pragma once

#include "ObjectID.h"

#include <QString>
#include <optional>

namespace TarvelKit {

// A pet's short public number: three letters for its kind of animal, a hyphen and eight
// characters derived from its package id ("CAT-Q9W1DFWF"). The same id gives the same code on
// every machine, so the code needs no storage.
namespace PetCode {

// Crockford's base-32 digits: 0-9 then the capital letters without I, L, O and U.
TARVELKIT_EXPORT const QString& alphabet();

// The species' first three user-perceived characters in upper case ("PET" when the species is
// absent or shorter), "-", then the first 40 bits of SHA-256 over the id's UTF-8 text as eight
// base-32 digits. Only the id feeds the digest; the species changes the prefix alone.
TARVELKIT_EXPORT QString make(const std::optional<QString>& species, const ObjectID& id);

} // namespace PetCode

} // namespace TarvelKit
