#pragma once

// What the Market page lists, as pure functions over a snapshot of the stores it reads: the
// entries of each piece kind, their counts, the saved works, the material entries and their
// groups, whether a scope has anything to show, and the "Goes with" suggestion. Nothing is cached:
// the page builds a snapshot and asks again whenever a store changes.

#include "cloud/models/CloudWork.h"
#include "world/LedgeMaterial.h"
#include "world/OnlineMaterials.h"

#include "ObjectPackage.h"
#include "PieceKind.h"
#include "WorldDocument.h"

#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace MarketLists {

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;
using TarvelKit::PieceKind;

enum class Source { all, official, creators };
enum class Sort { featured, name };
enum class Facet { walks, reacts, placed };

inline const std::vector<Source> allSources{Source::all, Source::official, Source::creators};
inline const std::vector<Sort> allSorts{Sort::featured, Sort::name};
inline const std::vector<Facet> allFacets{Facet::walks, Facet::reacts, Facet::placed};

QString rawValue(Source source);
QString rawValue(Sort sort);
QString rawValue(Facet facet);
// A word that names no case gives the default (all, featured).
Source sourceFrom(const QString& raw);
Sort sortFrom(const QString& raw);
std::optional<Facet> facetFrom(const QString& raw);
QString title(Source source);
QString title(Sort sort);
QString title(Facet facet);

// The part of the market shown: a piece kind, or one of the five fixed scopes.
struct Scope {
    enum Case { kind, overview, saved, adoption, shop, materials };
    Case which = overview;
    PieceKind piece = PieceKind::animal; // for `kind`

    QString rawValue() const;
    // The five fixed words first, then the piece kinds; anything else names no scope.
    static std::optional<Scope> fromRawValue(const QString& raw);
    bool operator==(const Scope& other) const { return rawValue() == other.rawValue(); }
};

// What the lists are computed from.
struct Snapshot {
    std::vector<ObjectPackage> starters;           // the starter templates, in order
    std::vector<TarvelKit::Instance> instances;    // the placed pieces, in order
    std::map<ObjectID, ObjectPackage> templates;   // every template the world store knows
    std::vector<CloudWork> works;                  // the market's listing for the current query and sort
    std::vector<CloudWork> saved;
    std::function<bool(const QString& work)> isInstalled; // recorded as installed here
    std::vector<LedgeMaterial> materials;          // the material library
    std::vector<OnlineMaterial> online;            // the online texture catalogue
    QStringList languages;                         // preferred languages, for names
    QString appLanguage = QStringLiteral("en");   // the language of section titles
};

struct Filter {
    Source source = Source::all;
    Sort sort = Sort::featured;
    QString search;
    std::set<Facet> facets;

    // The search text with spaces and tabs trimmed from both ends.
    QString query() const;
    bool isUnfiltered() const { return query().isEmpty() && facets.empty(); }
};

using Entry = std::variant<ObjectPackage, CloudWork>;
using MaterialEntry = std::variant<LedgeMaterial, OnlineMaterial>;

// "starter.<id>" / "work.<id>", "local.<id>" / "online.<id>".
QString entryID(const Entry& entry);
QString entryID(const MaterialEntry& entry);
QString entryName(const Entry& entry, const QStringList& languages);
QString materialName(const MaterialEntry& entry, const QStringList& languages);

// True for an empty query, or when one of the texts holds the query, case-insensitively.
bool matchesSearch(const QString& query, const QStringList& texts);

// A work's kind: its category's piece kind; no category, or a word naming none, is an ornament.
PieceKind kindOf(const CloudWork& work);

// Whether a piece walks around: its look has a clip named "walk", or a clip of another name that
// stands for walking ("as": "tarvel:walk", as the starter pets' "trot" does).
bool walks(const TarvelKit::ObjectManifest& manifest);

std::vector<ObjectPackage> starters(const Snapshot& snap, const Filter& filter, PieceKind kind);
std::vector<CloudWork> works(const Snapshot& snap, const Filter& filter, PieceKind kind);
std::vector<Entry> entries(const Snapshot& snap, const Filter& filter, PieceKind kind);
int count(const Snapshot& snap, const Filter& filter, PieceKind kind);
std::vector<CloudWork> savedWorks(const Snapshot& snap, const Filter& filter);
std::vector<MaterialEntry> materialEntries(const Snapshot& snap, const Filter& filter);
int materialsCount(const Snapshot& snap, const Filter& filter);
bool isScopeEmpty(const Snapshot& snap, const Filter& filter, const Scope& scope);

// The first placed piece with a need no other placed piece meets, and up to 10 templates (by
// name) that are not placed and would meet it.
struct Suggestion {
    QString name;
    std::vector<ObjectPackage> packages;
};
std::optional<Suggestion> goesWith(const Snapshot& snap);

struct MaterialGroup {
    QString section;
    QString title;
    QString symbol;
    std::vector<MaterialEntry> entries;
};
QString sectionKey(const MaterialEntry& entry);
QString sectionTitle(const MaterialEntry& entry, const QString& appLanguage);
QString materialSymbol(const QString& key);
bool sectionPrecedes(const QString& a, const QString& b);
std::vector<MaterialGroup> materialGroups(const std::vector<MaterialEntry>& entries, const QString& appLanguage);

// The width the page's grids get in a scroll area `scrollWidth` wide (24 each side).
double gridWidth(double scrollWidth);

// The hall portraits the adoption banner has room for at `width`.
int portraitCount(double width);

// A work card's state (ShelfCard.CardState numbering: Add 0, Added 1, Working 2, Download 3,
// None 4) and whether it counts as owned.
enum class CardState { add, added, working, download, none };
struct WorkCard {
    CardState state = CardState::download;
    bool owned = false;
};
WorkCard workCard(const CloudWork& work, const std::optional<ObjectID>& localID,
                  const std::map<ObjectID, ObjectPackage>& templates, const std::vector<TarvelKit::Instance>& instances);

} // namespace MarketLists
