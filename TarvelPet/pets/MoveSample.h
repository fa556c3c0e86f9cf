#pragma once

// Which clip previews a pack of moves, and where that clip comes from: the pet's own package when
// its look already has the clip, else the app's demo cat. Pure functions over the generation
// profile; the demo cat is asked for only when the pet lacks the clip. Main thread (the demo cat
// is loaded there once).

#include "GenerationProfile.h"
#include "ObjectPackage.h"

#include <QString>
#include <functional>
#include <optional>

// A clip of a package that previews a pack.
struct MoveSample {
    TarvelKit::ObjectPackage package;
    QString clip;
};

// The name of the clip that previews `pack`: of the pack's moves the profile knows (in the pack's
// order), the first gait, else the first loop, then once, then transition. None when the profile
// knows none of them. A gait's name is its looping clip.
std::optional<QString> sampleClipName(const TarvelKit::GenerationProfile::PackSpec& pack,
                                      const TarvelKit::GenerationProfile& profile);

// The app's demo cat, loaded once (demoCatPackage()); tests hand in their own.
using DemoCatSource = std::function<std::optional<TarvelKit::ObjectPackage>()>;

// The sample of `pack`: the pet's package when its look has the sample clip, else the demo cat
// when its look has it, else none (the grid shows the pack's icon).
std::optional<MoveSample> moveSample(const TarvelKit::GenerationProfile::PackSpec& pack,
                                     const std::optional<TarvelKit::ObjectPackage>& pet,
                                     const TarvelKit::GenerationProfile& profile, const DemoCatSource& demoCat = {});
