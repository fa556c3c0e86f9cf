#pragma once

// Whose a package brought in from outside (a dropped folder or archive, a Market download) is on
// this computer. A file can say anything of whose it is, so what it says is kept only where it is
// the person's own: its maker record never (PetMaker::forgetIn, on the worker that stages it), its
// cloud record only when it is the record of the person signed in here. A cloud record of another
// account (or of nobody here now, or one that does not read) is taken out before the install, so
// a package from outside never makes a pet another account's here; what comes in is its
// bringer's, to change and remove as their own. A person's own saved copy, brought back through
// their account, keeps its record: it does not come this way.

#include "world/PetMaker.h"

#include <ObjectPackage.h>

#include <optional>

class Shelf;

// On a package staged from outside, before it is installed: its cloud record stays only when the
// Shelf's owner rule gives the package, as it stands, to the person here; `maker`, when given, is
// recorded as the one who brought it in (none: it is this computer's). Main thread. Throws
// TarvelKit::FileError when a record cannot be taken out or written.
void settleBroughtIn(const TarvelKit::ObjectPackage& staged, const Shelf& shelf, const std::optional<PetMaker>& maker);
