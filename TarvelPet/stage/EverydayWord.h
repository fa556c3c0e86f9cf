#pragma once

#include "Term.h"

#include <QString>

// The short everyday word shown for a vocabulary term (a clip's meaning as a button or menu
// title): a localized word for the standard terms that have one ("tarvel:walk" gives "Walk",
// "tarvel:run" gives "Dash"), else the last non-empty part of the term between colons, as it is.
// Never fails; an empty term or one of colons only gives the empty text.
QString everydayWord(const TarvelKit::Term& term);
