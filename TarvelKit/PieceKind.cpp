/*
 * Sorts a piece by the tags of its manifest and answers searches over its names, tags, offers and
 * needs. Kind and aisle are worked out separately, each by its own ladder of tag tests where the
 * first hit wins, so a change to one ladder leaves the other as it was. The raw values go through
 * name tables indexed by the enum values, in both directions. Nothing is cached on a manifest:
 * each call reads its lists afresh.
 */
#include "PieceKind.h"

#include "ObjectManifest.h"
#include "TextKit.h"

#include <algorithm>
#include <initializer_list>

namespace TarvelKit {

namespace {

bool hasAnyTag(const ObjectManifest& manifest, std::initializer_list<const char*> words)
{
    return std::any_of(manifest.tags.begin(), manifest.tags.end(), [&](const QString& tag) {
        return std::any_of(words.begin(), words.end(), [&](const char* word) { return tag == QLatin1String(word); });
    });
}

// Indexed by PieceKind::Value, so the order must be that of the enum: plant is 1 and kindNames[1]
// is "plant". A case added or moved there must be added or moved here and in allCases().
const char* const kindNames[] = {"animal", "plant", "ornament", "abstract", "widget"};
const char* const aisleNames[] = {"companions", "informers", "toys", "decor"};

} // namespace

PieceKind PieceKind::of(const ObjectManifest& manifest)
{
    // The order of the tests settles mixed tags: a piece tagged both "pet" and "plant" is a plant,
    // since that test comes before the animal one.
    if (hasAnyTag(manifest, {"avatar", "abstract"}))
        return abstract;
    if (hasAnyTag(manifest, {"plant"}))
        return plant;
    if (hasAnyTag(manifest, {"pet", "creature", "animal"}))
        return animal;
    if (hasAnyTag(manifest, {"clock", "info", "tool", "local-tool", "widget"}))
        return widget;
    return ornament;
}

const std::vector<PieceKind>& PieceKind::allCases()
{
    static const std::vector<PieceKind> cases{animal, plant, ornament, abstract, widget};
    return cases;
}

std::optional<PieceKind> PieceKind::fromRawValue(const QString& text)
{
    for (PieceKind kind : allCases())
        if (text == QLatin1String(kindNames[kind]))
            return kind;
    return std::nullopt;
}

QString PieceKind::rawValue() const { return QLatin1String(kindNames[m_value]); }

const std::vector<MarketAisle>& MarketAisle::allCases()
{
    static const std::vector<MarketAisle> cases{companions, informers, toys, decor};
    return cases;
}

std::optional<MarketAisle> MarketAisle::fromRawValue(const QString& text)
{
    for (MarketAisle aisle : allCases())
        if (text == QLatin1String(aisleNames[aisle]))
            return aisle;
    return std::nullopt;
}

QString MarketAisle::rawValue() const { return QLatin1String(aisleNames[m_value]); }

MarketAisle ObjectManifest::aisle() const
{
    // These words differ from those of PieceKind::of: a piece tagged only "animal" is of kind
    // animal yet lands in toys, and one tagged only "weather" is an informer here but an ornament
    // there.
    if (hasAnyTag(*this, {"pet", "plant", "creature"}))
        return MarketAisle::companions;
    if (hasAnyTag(*this, {"clock", "info", "weather", "tool"}))
        return MarketAisle::informers;
    return MarketAisle::toys;
}

bool ObjectManifest::matches(const QString& query) const
{
    const QString needle = trimmedText(query).toLower();
    // A blank query filters nothing out.
    if (needle.isEmpty())
        return true;
    for (const auto& [language, text] : name.values)
        if (text.toLower().contains(needle))
            return true;
    for (const QString& tag : tags)
        if (tag.toLower().contains(needle))
            return true;
    return id.rawValue.contains(needle);
}

bool ObjectManifest::hasTag(const QString& tag) const
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool ObjectManifest::provides(const Term& word) const
{
    return std::any_of(world.provides.begin(), world.provides.end(),
                       [&](const Offer& offer) { return offer.id == word; });
}

bool Permissions::asksForNothing() const { return net.empty() && system.empty() && !shortcuts; }

namespace Needs {

std::vector<Term> unmet(const ObjectManifest& manifest, const std::vector<ObjectManifest>& others)
{
    std::vector<Term> result;
    for (const Term& need : manifest.world.needs) {
        // With no others, every need comes back unmet.
        const bool met = std::any_of(others.begin(), others.end(),
                                     [&](const ObjectManifest& other) { return other.provides(need); });
        if (!met)
            result.push_back(need);
    }
    return result;
}

} // namespace Needs

} // namespace TarvelKit
