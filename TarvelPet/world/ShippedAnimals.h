#pragma once

// The species catalog the app ships: "animals.json" in the app's resources, built into the program
// (":/tarvel/Resources/animals.json"). Every page and store that shows a species' name or
// temperament, and the tags that name a pet's species, look species up in it.

#include "AnimalSpecies.h"

#include <QString>

// Where the shipped catalog is read from.
QString speciesCatalogPath();

// The catalog of a file read with a plain JSON decoder; empty (no species) when the file is
// missing, unreadable or does not decode. Nothing is reported.
TarvelKit::SpeciesCatalog readSpeciesCatalog(const QString& path);

// The shipped catalog, read on first use and kept for the life of the process (safe to call
// from any thread).
const TarvelKit::SpeciesCatalog& speciesCatalog();
