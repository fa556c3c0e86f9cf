/*
 * Works out what the market page lists, counts and suggests from a Snapshot and a Filter, keeping
 * no changing state between calls. starters() and works() pick the pieces of one kind, and
 * entries() joins, sorts and regroups them; materialEntries() does the picking for materials, and
 * materialGroups() splits its result into titled sections. The count functions skip the search
 * text and the facets, so a count can be larger than the list shown. Raw values and their inverses
 * turn scopes and filter choices into strings and back.
 */
#include "market/MarketLists.h"

#include "LookRoutes.h"
#include "world/MaterialSection.h"
#include "world/Shelf.h"

#include <QCollator>
#include <QLocale>
#include <QCoreApplication>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace TarvelKit;

namespace MarketLists {

namespace {

// Must equal the context written in the QT_TRANSLATE_NOOP calls below. Qt looks a text up by
// context and source together, so a mismatch would show the untranslated text.
const char* const listsContext = "MarketPage";

QString trText(const char* text)
{
    return QCoreApplication::translate(listsContext, text);
}

// Either the work's own flag or the snapshot's callback is enough. The callback may be unset, so
// it is tested before it is called.
bool workInstalled(const Snapshot& snap, const CloudWork& work)
{
    return work.mine.installed || (snap.isInstalled && snap.isInstalled(work.id));
}

// A work that does not say whether its author is official counts as a creator's, so it passes
// under creators and not under official.
bool admitted(Source source, const CloudWork& work)
{
    switch (source) {
    case Source::all: return true;
    case Source::official: return work.author.official.value_or(false);
    case Source::creators: return !work.author.official.value_or(false);
    }
    return true;
}

int kindStarterCount(const Snapshot& snap, PieceKind kind)
{
    return int(std::count_if(snap.starters.begin(), snap.starters.end(),
                             [kind](const ObjectPackage& p) { return PieceKind::of(p.manifest) == kind; }));
}

bool isOnlineInLibrary(const Snapshot& snap, const QSet<QString>& library, const OnlineMaterial& item)
{
    Q_UNUSED(snap);
    return library.contains(item.id());
}

// Built once per listing, so that each online item costs a hash lookup instead of a scan of the
// materials. Glass is included here although the lists leave it out.
QSet<QString> libraryIDs(const Snapshot& snap)
{
    QSet<QString> ids;
    for (const LedgeMaterial& material : snap.materials)
        ids.insert(material.id);
    return ids;
}

} // namespace

QString rawValue(Source source)
{
    switch (source) {
    case Source::all: return QStringLiteral("all");
    case Source::official: return QStringLiteral("official");
    case Source::creators: return QStringLiteral("creators");
    }
    return {};
}

QString rawValue(Sort sort)
{
    return sort == Sort::name ? QStringLiteral("name") : QStringLiteral("featured");
}

QString rawValue(Facet facet)
{
    switch (facet) {
    case Facet::walks: return QStringLiteral("walks");
    case Facet::reacts: return QStringLiteral("reacts");
    case Facet::placed: return QStringLiteral("placed");
    }
    return {};
}

// Compares with rawValue() itself, so the two directions cannot drift apart. Unknown or empty text
// gives Source::all, which filters nothing out.
Source sourceFrom(const QString& raw)
{
    for (Source source : allSources) {
        if (rawValue(source) == raw)
            return source;
    }
    return Source::all;
}

Sort sortFrom(const QString& raw)
{
    return raw == QLatin1String("name") ? Sort::name : Sort::featured;
}

// Unknown text gives nullopt instead of a default, because any facet chosen in its place would
// narrow the list.
std::optional<Facet> facetFrom(const QString& raw)
{
    for (Facet facet : allFacets) {
        if (rawValue(facet) == raw)
            return facet;
    }
    return std::nullopt;
}

QString title(Source source)
{
    switch (source) {
    case Source::all: return trText(QT_TRANSLATE_NOOP("MarketPage", "All"));
    case Source::official: return trText(QT_TRANSLATE_NOOP("MarketPage", "Official"));
    case Source::creators: return trText(QT_TRANSLATE_NOOP("MarketPage", "Creators"));
    }
    return {};
}

QString title(Sort sort)
{
    //: market.sort.name
    return sort == Sort::name ? trText(QT_TRANSLATE_NOOP("MarketPage", "Name"))
                              : trText(QT_TRANSLATE_NOOP("MarketPage", "Featured"));
}

QString title(Facet facet)
{
    switch (facet) {
    case Facet::walks: return trText(QT_TRANSLATE_NOOP("MarketPage", "Walks around"));
    case Facet::reacts: return trText(QT_TRANSLATE_NOOP("MarketPage", "Reacts to a click"));
    case Facet::placed: return trText(QT_TRANSLATE_NOOP("MarketPage", "On my Tarvel"));
    }
    return {};
}

// `piece` has a meaning just for the kind case, where its raw value stands for the whole scope.
QString Scope::rawValue() const
{
    switch (which) {
    case kind: return piece.rawValue();
    case overview: return QStringLiteral("overview");
    case saved: return QStringLiteral("saved");
    case adoption: return QStringLiteral("adoption");
    case shop: return QStringLiteral("shop");
    case materials: return QStringLiteral("materials");
    }
    return {};
}

// The fixed names are tried first. A piece kind with a raw value such as "saved" would therefore
// read back as the fixed scope, so the two sets of names have to stay distinct.
std::optional<Scope> Scope::fromRawValue(const QString& raw)
{
    for (Case fixed : {overview, saved, adoption, shop, materials}) {
        Scope scope{fixed};
        if (scope.rawValue() == raw)
            return scope;
    }
    if (const std::optional<PieceKind> piece = PieceKind::fromRawValue(raw))
        return Scope{kind, *piece};
    return std::nullopt;
}

// Trims spaces and tabs at both ends and leaves other whitespace alone. For "  cat bed" plus a
// tab, start stops at 2 and end at 9, which gives "cat bed". A blank search makes start meet end
// and gives an empty string.
QString Filter::query() const
{
    qsizetype start = 0;
    qsizetype end = search.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(search.at(start)))
        ++start;
    while (end > start && blank(search.at(end - 1)))
        --end;
    return search.mid(start, end - start);
}

// The prefixes keep a starter and a work apart even when their own ids are equal. The material
// version below does the same for local and online items.
QString entryID(const Entry& entry)
{
    if (const auto* package = std::get_if<ObjectPackage>(&entry))
        return QStringLiteral("starter.") + package->manifest.id.rawValue;
    return QStringLiteral("work.") + std::get<CloudWork>(entry).id;
}

QString entryID(const MaterialEntry& entry)
{
    if (const auto* material = std::get_if<LedgeMaterial>(&entry))
        return QStringLiteral("local.") + material->id;
    return QStringLiteral("online.") + std::get<OnlineMaterial>(entry).id();
}

QString entryName(const Entry& entry, const QStringList& languages)
{
    if (const auto* package = std::get_if<ObjectPackage>(&entry))
        return package->manifest.name.resolved(languages);
    return std::get<CloudWork>(entry).name;
}

QString materialName(const MaterialEntry& entry, const QStringList& languages)
{
    if (const auto* material = std::get_if<LedgeMaterial>(&entry))
        return localizedName(material->names, material->id, languages);
    const OnlineMaterial& item = std::get<OnlineMaterial>(entry);
    return localizedName(materialNames(item.name), item.name, languages);
}

// An empty query matches even when there are no texts. Otherwise one text containing the query, in
// any letter case, is enough.
bool matchesSearch(const QString& query, const QStringList& texts)
{
    if (query.isEmpty())
        return true;
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return text.contains(query, Qt::CaseInsensitive); });
}

// A missing or unknown category falls back to ornament, so every work belongs to exactly one kind
// and none drops out of the lists.
PieceKind kindOf(const CloudWork& work)
{
    if (work.category) {
        if (const std::optional<PieceKind> kind = PieceKind::fromRawValue(*work.category))
            return *kind;
    }
    return PieceKind::ornament;
}

bool walks(const ObjectManifest& manifest)
{
    return manifest.look.clips.count(QStringLiteral("walk")) || TarvelKit::clip(manifest.look, Term::walk);
}

// The tests add up: with walks and reacts both chosen, a package must pass both. The order of
// snap.starters is kept.
std::vector<ObjectPackage> starters(const Snapshot& snap, const Filter& filter, PieceKind kind)
{
    const QString query = filter.query();
    std::set<QString> placed;
    if (filter.facets.count(Facet::placed)) {
        // Several placed instances of one template collapse into one id. The set is filled just
        // when the facet is on, and it is not read otherwise.
        for (const Instance& instance : snap.instances)
            placed.insert(instance.templateID.rawValue);
    }
    std::vector<ObjectPackage> out;
    for (const ObjectPackage& package : snap.starters) {
        const ObjectManifest& manifest = package.manifest;
        if (PieceKind::of(manifest) != kind || !manifest.matches(query))
            continue;
        if (filter.facets.count(Facet::walks) && !walks(manifest))
            continue;
        if (filter.facets.count(Facet::reacts) && manifest.actions.empty())
            continue;
        if (filter.facets.count(Facet::placed) && !placed.count(manifest.id.rawValue))
            continue;
        out.push_back(package);
    }
    return out;
}

// Applies the kind and the source; the search text and the facets play no part here.
std::vector<CloudWork> works(const Snapshot& snap, const Filter& filter, PieceKind kind)
{
    std::vector<CloudWork> out;
    for (const CloudWork& work : snap.works) {
        if (kindOf(work) == kind && admitted(filter.source, work))
            out.push_back(work);
    }
    return out;
}

// Starters count as official: they appear under all and official, and are left out under creators.
std::vector<Entry> entries(const Snapshot& snap, const Filter& filter, PieceKind kind)
{
    std::vector<Entry> list;
    if (filter.source != Source::creators) {
        for (ObjectPackage& package : starters(snap, filter, kind))
            list.emplace_back(std::move(package));
    }
    // The facet tests are made on packages in starters(). Works have no such test, so choosing any
    // facet leaves them out altogether.
    if (filter.facets.empty()) {
        for (CloudWork& work : works(snap, filter, kind))
            list.emplace_back(std::move(work));
    }
    if (filter.sort == Sort::name) {
        // The "C" locale's collator compares code points and ignores numbers: names then sort as
        // English does.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator collator(locale);
        // Compares runs of digits as numbers, so "Chair 2" comes before "Chair 10".
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Names are resolved once, not in every comparison, and indexes are sorted in place of the
        // entries. Names {"b", "a"} turn the order {0, 1} into {1, 0}, and each entry is then
        // moved a single time.
        std::vector<QString> names;
        names.reserve(list.size());
        std::vector<size_t> order(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            names.push_back(entryName(list[i], snap.languages));
            order[i] = i;
        }
        // Stable, so entries with equal names keep their earlier order, starters before works.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return collator.compare(names[a], names[b]) < 0; });
        std::vector<Entry> sorted;
        sorted.reserve(list.size());
        for (size_t i : order)
            sorted.push_back(std::move(list[i]));
        list = std::move(sorted);
    }
    // Puts works that are not installed yet first, whichever sort is chosen. Being stable, it
    // keeps the order within both parts: starter A, installed work B and new work C become C, A,
    // B. A list sorted by name is therefore two alphabetical runs, not one.
    std::stable_partition(list.begin(), list.end(), [&](const Entry& entry) {
        const auto* work = std::get_if<CloudWork>(&entry);
        return work && !workInstalled(snap, *work);
    });
    return list;
}

// Uses all starters of the kind, whatever the search or facets. With 3 starters and 2 admitted
// works it gives 5 even if the search fits just one of them.
int count(const Snapshot& snap, const Filter& filter, PieceKind kind)
{
    const int fromStarters = filter.source == Source::creators ? 0 : kindStarterCount(snap, kind);
    return fromStarters + int(works(snap, filter, kind).size());
}

// The search text alone applies here. Source, facets and sort are ignored, and the saved order is
// kept.
std::vector<CloudWork> savedWorks(const Snapshot& snap, const Filter& filter)
{
    const QString query = filter.query();
    std::vector<CloudWork> out;
    for (const CloudWork& work : snap.saved) {
        if (matchesSearch(query, {work.name}))
            out.push_back(work);
    }
    return out;
}

// Online items come first, then the local ones. Facets do not fit materials and creators have
// none, so either choice gives an empty list.
std::vector<MaterialEntry> materialEntries(const Snapshot& snap, const Filter& filter)
{
    std::vector<MaterialEntry> out;
    if (!filter.facets.empty() || filter.source == Source::creators)
        return out;
    const QString query = filter.query();
    const QSet<QString> library = libraryIDs(snap);
    for (const OnlineMaterial& item : snap.online) {
        // A material that is already in the library is shown once, through its local entry. If
        // that entry is glass, the online one is hidden as well.
        if (!isOnlineInLibrary(snap, library, item) && matchesSearch(query, {item.name, item.category}))
            out.emplace_back(item);
    }
    for (const LedgeMaterial& material : snap.materials) {
        if (material.isGlass)
            continue;
        if (matchesSearch(query, {localizedName(material.names, material.id, snap.languages), material.id}))
            out.emplace_back(material);
    }
    return out;
}

// Follows the same glass and library rules as materialEntries(), without search or facets. With 10
// local materials of which 2 are glass, and 6 online of which 1 is in the library, it gives 8 + 5
// = 13.
int materialsCount(const Snapshot& snap, const Filter& filter)
{
    if (filter.source == Source::creators)
        return 0;
    const QSet<QString> library = libraryIDs(snap);
    const auto local = std::count_if(snap.materials.begin(), snap.materials.end(),
                                     [](const LedgeMaterial& m) { return !m.isGlass; });
    const auto online = std::count_if(snap.online.begin(), snap.online.end(), [&](const OnlineMaterial& item) {
        return !isOnlineInLibrary(snap, library, item);
    });
    return int(local + online);
}

bool isScopeEmpty(const Snapshot& snap, const Filter& filter, const Scope& scope)
{
    switch (scope.which) {
    case Scope::overview:
        // The overview is empty when no kind has an entry and there are no materials either; the
        // first kind with an entry settles it.
        for (PieceKind kind : PieceKind::allCases()) {
            if (!entries(snap, filter, kind).empty())
                return false;
        }
        return materialEntries(snap, filter).empty();
    case Scope::kind: return entries(snap, filter, scope.piece).empty();
    case Scope::saved: return savedWorks(snap, filter).empty();
    case Scope::materials: return materialEntries(snap, filter).empty();
    // These two scopes are not built from the lists here, so they are never reported as empty.
    case Scope::adoption:
    case Scope::shop: return false;
    }
    return false;
}

// Goes through the placed instances in order and stops at the first one with an unmet need that
// some template not yet placed can meet. The suggestion carries that instance's name and up to ten
// packages.
std::optional<Suggestion> goesWith(const Snapshot& snap)
{
    // The pointers lead into snap, which is const and outlives this call. An instance whose
    // template is unknown still counts as placed, but its needs are not examined.
    std::vector<std::pair<const Instance*, const ObjectManifest*>> pairs;
    std::set<QString> placed;
    for (const Instance& instance : snap.instances) {
        placed.insert(instance.templateID.rawValue);
        const auto found = snap.templates.find(instance.templateID);
        if (found != snap.templates.end())
            pairs.emplace_back(&instance, &found->second.manifest);
    }
    std::vector<ObjectPackage> byName;
    bool sorted = false;
    for (const auto& [instance, manifest] : pairs) {
        if (manifest->world.needs.empty())
            continue;
        std::vector<ObjectManifest> others;
        for (const auto& [other, otherManifest] : pairs) {
            // Compared by instance and not by template, so a second copy of the same piece counts
            // among the others.
            if (other->id() != instance->id())
                others.push_back(*otherManifest);
        }
        const std::vector<Term> unmet = Needs::unmet(*manifest, others);
        if (unmet.empty())
            continue;
        // Copying and sorting all templates is put off until the first unmet need, and the result
        // is reused for later instances.
        if (!sorted) {
            for (const auto& [id, package] : snap.templates)
                byName.push_back(package);
            sortPackagesByName(byName, snap.languages);
            sorted = true;
        }
        Suggestion suggestion;
        for (const ObjectPackage& candidate : byName) {
            if (placed.count(candidate.manifest.id.rawValue))
                continue;
            // Meeting one unmet term is enough: if two are unmet, a candidate that provides just
            // the second is still suggested.
            const bool meets = std::any_of(unmet.begin(), unmet.end(),
                                           [&](const Term& term) { return candidate.manifest.provides(term); });
            if (!meets)
                continue;
            suggestion.packages.push_back(candidate);
            if (suggestion.packages.size() == 10)
                break;
        }
        // When nothing fits this instance, the loop goes on to the next one instead of giving up.
        if (!suggestion.packages.empty()) {
            suggestion.name = manifest->name.resolved(snap.languages);
            return suggestion;
        }
    }
    return std::nullopt;
}

QString sectionKey(const MaterialEntry& entry)
{
    if (const auto* material = std::get_if<LedgeMaterial>(&entry))
        return material->section;
    return rawValue(materialSectionForCategory(std::get<OnlineMaterial>(entry).category));
}

// Falls back to the bare key when the key is no known section or has no title in this language, so
// a group is not left without a heading.
QString sectionTitle(const MaterialEntry& entry, const QString& appLanguage)
{
    const QString key = sectionKey(entry);
    if (const std::optional<MaterialSection> section = materialSectionFromRawValue(key)) {
        const QString title = materialSectionTitles(*section).value(appLanguage);
        if (!title.isEmpty())
            return title;
    }
    return key;
}

QString materialSymbol(const QString& key)
{
    static const QMap<QString, QString> symbols{
        {QStringLiteral("glass"), QStringLiteral("sparkles")}, {QStringLiteral("wood"), QStringLiteral("trees")},
        {QStringLiteral("stone"), QStringLiteral("mountain")}, {QStringLiteral("brick"), QStringLiteral("grid-2x2")},
        {QStringLiteral("metal"), QStringLiteral("hammer")},   {QStringLiteral("fabric"), QStringLiteral("feather")},
        {QStringLiteral("earth"), QStringLiteral("footprints")}, {QStringLiteral("plants"), QStringLiteral("sprout")},
        {QStringLiteral("made"), QStringLiteral("package")}};
    return symbols.value(key, QStringLiteral("layers"));
}

namespace {

// Listed sections rank 0 to 7. Others, "glass" among them, share 99 and so come after all of
// these.
int sectionOrder(const QString& key)
{
    static const QStringList order{QStringLiteral("wood"),  QStringLiteral("stone"), QStringLiteral("metal"),
                                   QStringLiteral("fabric"), QStringLiteral("brick"), QStringLiteral("earth"),
                                   QStringLiteral("plants"), QStringLiteral("made")};
    const qsizetype at = order.indexOf(key);
    return at < 0 ? 99 : int(at);
}

} // namespace

bool sectionPrecedes(const QString& a, const QString& b)
{
    const int oa = sectionOrder(a);
    const int ob = sectionOrder(b);
    if (oa != ob)
        return oa < ob;
    // Settles equal ranks by the key itself, so two different keys never tie and the order of the
    // groups is the same each time.
    return a < b;
}

std::vector<MaterialGroup> materialGroups(const std::vector<MaterialEntry>& entries, const QString& appLanguage)
{
    QStringList keys;
    std::map<QString, std::vector<MaterialEntry>> lists;
    for (const MaterialEntry& entry : entries) {
        const QString key = sectionKey(entry);
        // Has to come before lists[key] is used, since that creates the missing list and the key
        // would no longer look new.
        if (!lists.count(key))
            keys.push_back(key);
        lists[key].push_back(entry);
    }
    std::sort(keys.begin(), keys.end(), sectionPrecedes);
    std::vector<MaterialGroup> groups;
    for (const QString& key : keys) {
        MaterialGroup group;
        group.section = key;
        // Must precede the title, which reads the first entry of the group. A key is noted along
        // with an entry, so front() has something to return.
        group.entries = std::move(lists[key]);
        group.title = key == QLatin1String("online") ? trText(QT_TRANSLATE_NOOP("MarketPage", "More from the web"))
                                                      : sectionTitle(group.entries.front(), appLanguage);
        group.symbol = materialSymbol(key);
        groups.push_back(std::move(group));
    }
    return groups;
}

// Widths below 48 give 0 instead of a negative width: 800 gives 752, and 30 gives 0.
double gridWidth(double scrollWidth)
{
    return std::max(0.0, scrollWidth - 48);
}

int portraitCount(double width)
{
    // NaN would slip past the comparison with 0, and converting NaN or infinity to int is
    // undefined, so finiteness is tested first.
    if (!std::isfinite(width) || width <= 0)
        return 0;
    // The subtraction can give -1, hence the clamp to 0 to 5 below. A width of 752 gives 4.49, cut
    // to 4, so 3; a width of 100 gives 0 - 1, so 0; a width of 1200 gives 6, so 5.
    const int room = int(std::trunc(width * 0.55 / 92)) - 1;
    return std::min(5, std::max(0, room));
}

WorkCard workCard(const CloudWork& work, const std::optional<ObjectID>& localID,
                  const std::map<ObjectID, ObjectPackage>& templates, const std::vector<Instance>& instances)
{
    // Without a local id neither templates nor instances can be searched, so the work's own
    // installed flag decides alone.
    if (!localID) {
        if (work.mine.installed)
            return {CardState::none, true};
        return {CardState::download, false};
    }
    const bool here = work.mine.installed || templates.count(*localID);
    const bool placed = std::any_of(instances.begin(), instances.end(),
                                    [&](const Instance& instance) { return instance.templateID == *localID; });
    // A placed piece shows as added even when the work is not marked installed and its template is
    // absent; the second value then stays false.
    if (placed)
        return {CardState::added, here};
    return {here ? CardState::none : CardState::download, here};
}

} // namespace MarketLists
