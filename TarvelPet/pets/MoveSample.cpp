/*
 * Picks the clip that previews a pack, then finds a package that can play it. The name depends on
 * the pack and profile alone; a package is searched for that one name, and no second choice of
 * clip is tried when it is missing.
 */
#include "pets/MoveSample.h"

#include "generation/DemoGenerator.h"

#include <array>

using TarvelKit::GenerationProfile;
using Kind = GenerationProfile::MoveSpec::Kind;

std::optional<QString> sampleClipName(const GenerationProfile::PackSpec& pack, const GenerationProfile& profile)
{
    std::vector<GenerationProfile::MoveSpec> kept;
    for (const QString& name : pack.moves)
        if (auto move = profile.move(name))
            kept.push_back(std::move(*move));
    // The kind is the outer loop, so a gait listed last still beats a loop listed first; pack
    // order decides only within a kind.
    for (const Kind kind : std::array{Kind::gait, Kind::loop, Kind::once, Kind::transition})
        for (const auto& move : kept)
            if (move.kind == kind)
                return move.name;
    return std::nullopt;
}

std::optional<MoveSample> moveSample(const GenerationProfile::PackSpec& pack,
                                     const std::optional<TarvelKit::ObjectPackage>& pet,
                                     const GenerationProfile& profile, const DemoCatSource& demoCat)
{
    const auto name = sampleClipName(pack, profile);
    if (!name)
        return std::nullopt;
    if (pet && pet->manifest.look.clips.count(*name))
        return MoveSample{*pet, *name};
    // Calling an empty std::function throws, hence the test before using the default source.
    const auto cat = demoCat ? demoCat() : demoCatPackage();
    if (cat && cat->manifest.look.clips.count(*name))
        return MoveSample{*cat, *name};
    return std::nullopt;
}
