#pragma once

// Whether a stopped training of a pet may be asked again (Continue, Try Again, Start a New
// Training), by the rules its teaching asks: the demo and style guards, a sign-in for a pet nobody
// here may change now, the owner and plan rules, and what its packs would cost. Asked alike by the
// pet's page and by the Studio's row of its job. Changes nothing. Main thread.

#include "TeachOffer.h"

#include "generation/PetForge.h"

#include "GenerationProfile.h"
#include "ObjectPackage.h"

#include <QString>
#include <optional>

class CloudAccount;

// Why no move may be learned by the pet here (its owner, its plan; a demo pet in demo mode asks
// only whose it is), none when one may.
std::optional<QString> learnRefusal(const TarvelKit::ObjectPackage& pet, const CloudAccount& account, bool demoMode);

// Why `job` of `pet` may not be asked again from here, none when it may. `account` none: no
// account rules apply (only the forge's guards).
std::optional<QString> restartRefusal(const TarvelKit::ObjectPackage& pet, const PetForge::Job& job,
                                      const PetForge& forge, const TarvelKit::GenerationProfile& profile,
                                      const CloudAccount* account, const TeachFacts& facts, bool demoMode);
