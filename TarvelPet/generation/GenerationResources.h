#pragma once

#include "GenerationProfile.h"

#include <QString>

// The pet generation profile the app ships: "profile.json" in the "Generation" folder of the
// app's resources ("Resources/Generation" beside the program, else the source tree's copy).
// Read on first use and kept; a profile that cannot be read or decoded throws (the kit's
// FileError or JSON coding error) and is read again on the next call. Main thread only.
const TarvelKit::GenerationProfile& loadGenerationProfile();

// The file `loadGenerationProfile` reads.
QString generationProfilePath();
