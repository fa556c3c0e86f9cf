// The Market page's lists over a fixed snapshot: six starters, six works (one without a category,
// one with a word naming no kind), four library materials (glass among them) and five online
// textures, across source, facets, sort and query; the "Goes with" suggestion on small worlds;
// the material groups; the banner's portraits, the grid's columns and the work card's state.

#include "market/MarketLists.h"

#include "ui/DS.h"
#include "world/Shelf.h"

#include "ObjectLibrary.h"

#include <gtest/gtest.h>

using namespace TarvelKit;
using namespace MarketLists;

namespace {

// Builds a package in memory; its root is only a made-up path and no files are written. A package
// that does not walk still gets a clip, named "walking", so each fixture without a walk also
// checks that the facet does not match on the start of a name.
ObjectPackage listsPackage(const QString& id, const QString& name, std::vector<QString> tags, bool walks = false,
                           bool reacts = false, std::vector<Offer> provides = {}, std::vector<Term> needs = {})
{
    // The name exists in English alone, which is why the snapshots list "en" as their language.
    ObjectManifest manifest(ObjectID(id), LocalizedText{{QStringLiteral("en"), name}}, Look{});
    manifest.tags = std::move(tags);
    if (walks)
        manifest.look.clips.emplace(QStringLiteral("walk"), Clip{});
    else
        manifest.look.clips.emplace(QStringLiteral("walking"), Clip{});
    if (reacts)
        manifest.actions.emplace(QStringLiteral("pet"), Action{});
    manifest.world.provides = std::move(provides);
    manifest.world.needs = std::move(needs);
    return ObjectPackage(QStringLiteral("/starter/") + id, manifest);
}

// `official` has three states: true, false, and unset for a work whose mark is missing.
// `mineInstalled` is what the account says and is separate from what is installed on this
// computer.
CloudWork listsWork(const QString& id, const QString& name, std::optional<QString> category,
                    std::optional<bool> official, bool mineInstalled = false)
{
    CloudWork work;
    work.id = id;
    work.name = name;
    work.category = std::move(category);
    work.author.official = official;
    work.mine.installed = mineInstalled;
    return work;
}

// Each call draws a new id, so two instances of one template count as two pieces. The test with
// two stoves depends on this.
Instance listsInstance(const QString& templateID)
{
    return Instance(QUuid::createUuid(), ObjectID(templateID), Placement(0.5, Placement::Layer::ledge, 1, false), {}, {},
                    QDateTime());
}

// The glass mark and the section are set apart from each other, so a material can sit in the
// "glass" section without being marked as glass.
LedgeMaterial listsMaterial(const QString& id, const QString& name, const QString& section, bool glass = false)
{
    LedgeMaterial material;
    material.id = id;
    material.names = {{QStringLiteral("en"), name}};
    material.section = section;
    material.isGlass = glass;
    return material;
}

// The asset name decides the id an online entry gets. "ph_oak_planks" becomes
// "polyhaven.oak_planks", while a name without that prefix, such as "Rock030", becomes
// "ambientcg.rock030" in lower case.
OnlineMaterial listsTexture(const QString& asset, const QString& name, const QString& category)
{
    return OnlineMaterial{asset, name, category, {}, {}, {}};
}

// The orders below are part of the expectations: the featured sort keeps them, so moving an item
// changes the lists in several tests.
Snapshot listsFixture()
{
    Snapshot snap;
    snap.languages = {QStringLiteral("en")};
    // Cat 10 stands before Cat 2 on purpose for the tests: featured keeps this order, while the
    // name sort turns it round because 2 is less than 10. Only Cat 10 and Blob have a walk clip.
    snap.starters = {
        listsPackage("tarvel/cat10", "Cat 10", {"pet"}, true, true),
        listsPackage("tarvel/cat2", "Cat 2", {"pet"}),
        listsPackage("tarvel/fern", "Fern", {"plant"}, false, true),
        listsPackage("tarvel/lamp", "Lamp", {}),
        listsPackage("tarvel/clock", "Clock", {"clock"}),
        listsPackage("tarvel/blob", "Blob", {"abstract"}, true),
    };
    for (const ObjectPackage& package : snap.starters)
        snap.templates.emplace(package.manifest.id, package);
    // The fern is the only piece on the ledge, so it is the only starter that the `placed` facet
    // can find.
    snap.instances = {listsInstance("tarvel/fern")};
    // Ant comes before Cat 3 in server order but is installed, so the lists put it behind. "gizmo"
    // names no kind and falls to the ornaments; "widget" does name one.
    snap.works = {
        listsWork("w-ant", "Ant", QStringLiteral("animal"), false),
        listsWork("w-cat3", "Cat 3", QStringLiteral("animal"), true),
        listsWork("w-bonsai", "Bonsai", QStringLiteral("plant"), std::nullopt),
        listsWork("w-vase", "Vase", std::nullopt, false),
        listsWork("w-orb", "Orb", QStringLiteral("gizmo"), true, true),
        listsWork("w-timer", "Timer", QStringLiteral("widget"), false),
    };
    // What this computer has installed, which is Ant alone. Orb is installed by the account's mark
    // instead, and the lists treat both as installed.
    snap.isInstalled = [](const QString& work) { return work == QLatin1String("w-ant"); };
    snap.materials = {
        listsMaterial("glass", "Glass", "glass", true),
        listsMaterial("ambientcg.wood051", "Oak", "wood"),
        listsMaterial("red-brick", "Red Brick", "brick"),
        listsMaterial("clay", "Clay", "earth"),
    };
    // Wood 051 is the same texture as the library's "ambientcg.wood051", though the spelling
    // differs in case and prefix. The categories also mix cases and include one, "gizmo", that
    // names no section.
    snap.online = {
        listsTexture("ph_oak_planks", "Oak Planks", "planks"),
        listsTexture("Rock030", "Rock 030", "Rock"),
        listsTexture("Wood051", "Wood 051", "wood"), // already in the library
        listsTexture("Bricks059", "Bricks 059", "bricks"),
        listsTexture("Weird001", "Weird 001", "gizmo"),
    };
    return snap;
}

// Reduces entries to their ids, whose prefix tells where each came from: "work." or "starter."
// here, "online." or "local." in the overload for materials. Comparing these lists checks content,
// origin and order at once.
QStringList ids(const std::vector<Entry>& list)
{
    QStringList out;
    for (const Entry& entry : list)
        out.push_back(entryID(entry));
    return out;
}

QStringList ids(const std::vector<MaterialEntry>& list)
{
    QStringList out;
    for (const MaterialEntry& entry : list)
        out.push_back(entryID(entry));
    return out;
}

// Without arguments this is the filter that holds nothing back: all sources, no facets, featured
// order and an empty query.
Filter listsFilter(Source source = Source::all, std::set<Facet> facets = {}, Sort sort = Sort::featured,
                   const QString& search = {})
{
    Filter filter;
    filter.source = source;
    filter.facets = std::move(facets);
    filter.sort = sort;
    filter.search = search;
    return filter;
}

} // namespace

TEST(MarketLists, EntriesAcrossSourceFacetsSortAndQuery)
{
    struct Row {
        const char* name;
        Filter filter;
        PieceKind kind;
        QStringList expected;
    };
    // The name row shows the two steps. Sorted by name the animals are Ant, Cat 2, Cat 3, Cat 10;
    // then works not yet installed move to the front without disturbing the rest, giving Cat 3,
    // Ant, Cat 2, Cat 10. In the query rows "cat 1" drops the starter Cat 2 but keeps both works,
    // even Ant, which does not match.
    const std::vector<Row> rows = {
        {"featured keeps template and server order; uninstalled works lead", listsFilter(), PieceKind::animal,
         {"work.w-cat3", "starter.tarvel/cat10", "starter.tarvel/cat2", "work.w-ant"}},
        {"name sort interleaves, numbers by value, then the partition", listsFilter(Source::all, {}, Sort::name),
         PieceKind::animal, {"work.w-cat3", "work.w-ant", "starter.tarvel/cat2", "starter.tarvel/cat10"}},
        {"official: starters and official works", listsFilter(Source::official), PieceKind::animal,
         {"work.w-cat3", "starter.tarvel/cat10", "starter.tarvel/cat2"}},
        {"creators: no starters", listsFilter(Source::creators), PieceKind::animal, {"work.w-ant"}},
        {"walks: starters with a walk clip, no works", listsFilter(Source::all, {Facet::walks}), PieceKind::animal,
         {"starter.tarvel/cat10"}},
        {"reacts: starters with an action", listsFilter(Source::all, {Facet::reacts}), PieceKind::plant,
         {"starter.tarvel/fern"}},
        {"every facet must hold", listsFilter(Source::all, {Facet::walks, Facet::reacts}), PieceKind::abstract, {}},
        {"placed: the fern on the ledge", listsFilter(Source::all, {Facet::placed}), PieceKind::plant,
         {"starter.tarvel/fern"}},
        {"placed: no cat on the ledge", listsFilter(Source::all, {Facet::placed}), PieceKind::animal, {}},
        {"a clip named walking is no walk", listsFilter(Source::all, {Facet::walks}), PieceKind::ornament, {}},
        {"the query filters starters only", listsFilter(Source::all, {}, Sort::featured, "cat 1"), PieceKind::animal,
         {"work.w-cat3", "starter.tarvel/cat10", "work.w-ant"}},
        {"the query is trimmed and case-blind", listsFilter(Source::all, {}, Sort::featured, "  CAT 2\t"),
         PieceKind::animal, {"work.w-cat3", "starter.tarvel/cat2", "work.w-ant"}},
        {"no category and an unknown word are ornaments", listsFilter(), PieceKind::ornament,
         {"work.w-vase", "starter.tarvel/lamp", "work.w-orb"}},
        {"a work whose official mark is missing is a creator's", listsFilter(Source::official), PieceKind::plant,
         {"starter.tarvel/fern"}},
        {"creators' plants", listsFilter(Source::creators), PieceKind::plant, {"work.w-bonsai"}},
    };
    // Shared by all rows and const, so no row can change what the next one sees.
    const Snapshot snap = listsFixture();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ids(entries(snap, row.filter, row.kind)), row.expected);
    }
}

// "Walks around" asks whether a piece walks, whatever its walking clip is called.
TEST(MarketLists, WalksByTheClipNamedWalkOrOneMeaningIt)
{
    // Makes a clip that differs from an empty one in its meaning alone, so a row's outcome depends
    // on just the name and the meaning.
    const auto clipMeaning = [](std::optional<Term> meaning) {
        Clip clip;
        clip.meaning = std::move(meaning);
        return clip;
    };
    struct Row {
        const char* name;
        std::vector<std::pair<QString, Clip>> clips;
        bool walks;
    };
    // Either test is enough: the exact name "walk", or any name whose meaning is Term::walk. A
    // meaning of sleep does not cancel the name, and "walking" and "walk-start" show that part of
    // a name does not count.
    const std::vector<Row> rows = {
        {"no clips", {}, false},
        {"a clip named walk", {{"walk", Clip{}}}, true},
        {"a trot that stands for walking", {{"rest", Clip{}}, {"trot", clipMeaning(Term::walk)}}, true},
        {"a walk that means something else still walks", {{"walk", clipMeaning(Term::sleep)}}, true},
        {"a clip named walking, meaning nothing", {{"walking", Clip{}}}, false},
        {"a trot meaning another word", {{"trot", clipMeaning(Term::sleep)}}, false},
        {"a walk-start alone", {{"walk-start", Clip{}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectManifest manifest(ObjectID("tarvel/x"), LocalizedText{{QStringLiteral("en"), QStringLiteral("X")}}, Look{});
        for (const auto& [clipName, clip] : row.clips)
            manifest.look.clips.emplace(clipName, clip);
        EXPECT_EQ(walks(manifest), row.walks);
    }
}

// The pets that ship walk with their own clip: every one of them is shown under "Walks around",
// and nothing else that ships is.
TEST(MarketLists, TheShippedPetsWalkAround)
{
    Snapshot snap;
    snap.languages = {QStringLiteral("en")};
    // Reads the starters that really ship instead of the fixture, so adding or changing a starter
    // can change the outcome of this test.
    snap.starters = ObjectLibrary(Shelf::starterFolder()).all();
    // Without this and the minimum of six below, two empty lists would compare equal and the test
    // would pass having checked nothing.
    ASSERT_FALSE(snap.starters.empty());
    QStringList pets;
    for (const ObjectPackage& package : snap.starters) {
        // The "starter." prefix makes these ids look like those of the listed entries, so the two
        // lists can be compared directly.
        if (PieceKind::of(package.manifest) == PieceKind::animal)
            pets.push_back(QStringLiteral("starter.") + package.manifest.id.rawValue);
    }
    ASSERT_GE(pets.size(), 6);
    QStringList walking;
    // Goes through every kind and not just the animals, so a walking piece of another kind would
    // appear as an extra id. The comparison includes the order, which holds because only one kind
    // contributes and featured keeps the starters' order.
    for (PieceKind kind : PieceKind::allCases())
        walking += ids(entries(snap, listsFilter(Source::all, {Facet::walks}), kind));
    EXPECT_EQ(walking, pets);
}

TEST(MarketLists, CountsIgnoreQueryAndFacets)
{
    struct Row {
        Filter filter;
        PieceKind kind;
        int expected;
    };
    // The animals are two starters and two works, hence 4; creators leave Ant, and official leaves
    // both starters and Cat 3. Facets and the query "zzz", which empty or shorten the lists
    // themselves, do not move the 4. The three ornaments are Lamp, Vase and Orb.
    const std::vector<Row> rows = {
        {listsFilter(), PieceKind::animal, 4},
        {listsFilter(Source::creators), PieceKind::animal, 1},
        {listsFilter(Source::official), PieceKind::animal, 3},
        {listsFilter(Source::all, {Facet::walks, Facet::placed}), PieceKind::animal, 4},
        {listsFilter(Source::all, {}, Sort::featured, "zzz"), PieceKind::animal, 4},
        {listsFilter(), PieceKind::ornament, 3},
        {listsFilter(Source::creators), PieceKind::widget, 1},
        {listsFilter(Source::official), PieceKind::plant, 1},
    };
    const Snapshot snap = listsFixture();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind.rawValue().toStdString() + " " + rawValue(row.filter.source).toStdString());
        EXPECT_EQ(count(snap, row.filter, row.kind), row.expected);
    }
}

TEST(MarketLists, SavedWorksMatchTheirNameOnly)
{
    Snapshot snap = listsFixture();
    snap.saved = {listsWork("w-cat3", "Cat 3", QStringLiteral("animal"), true),
                  listsWork("w-bonsai", "Bonsai", QStringLiteral("plant"), false)};
    // The author's name contains "cath" and the work's name does not, so a search that looked at
    // authors would find Bonsai in the last check.
    snap.saved[1].author.name = QStringLiteral("Catherine");
    // Takes the snapshot by reference, so it sees the saved works and the author set above.
    const auto savedIDs = [&](const Filter& filter) {
        QStringList out;
        for (const CloudWork& work : savedWorks(snap, filter))
            out.push_back(work.id);
        return out;
    };
    EXPECT_EQ(savedIDs(listsFilter()), (QStringList{"w-cat3", "w-bonsai"}));
    // Source, facet and sort are all set against Bonsai, which is not official and has no walk,
    // and it is still found. Only the query counts here, trimmed and without regard to case.
    EXPECT_EQ(savedIDs(listsFilter(Source::official, {Facet::walks}, Sort::name, " BON ")), QStringList{"w-bonsai"});
    EXPECT_EQ(savedIDs(listsFilter(Source::all, {}, Sort::featured, "cath")), QStringList{}) << "not the author";
}

TEST(MarketLists, MaterialEntriesAndCount)
{
    struct Row {
        const char* name;
        Filter filter;
        QStringList expected;
        int count;
    };
    // Seven is four online textures, the five less the one already in the library, plus three
    // library materials, the four less glass. A facet or a query changes the list but leaves the
    // 7; only the creators' source brings the count to zero. "wood051" finds a material named Oak,
    // so its id is searched too.
    const std::vector<Row> rows = {
        {"online first, then the library without glass; an online texture in the library once", listsFilter(),
         {"online.polyhaven.oak_planks", "online.ambientcg.rock030", "online.ambientcg.bricks059",
          "online.ambientcg.weird001", "local.ambientcg.wood051", "local.red-brick", "local.clay"},
         7},
        {"creators: none", listsFilter(Source::creators), {}, 0},
        {"a facet: none, the count stays", listsFilter(Source::all, {Facet::reacts}), {}, 7},
        {"by name", listsFilter(Source::all, {}, Sort::featured, "brick"),
         {"online.ambientcg.bricks059", "local.red-brick"}, 7},
        {"by category", listsFilter(Source::all, {}, Sort::featured, "PLANKS"), {"online.polyhaven.oak_planks"}, 7},
        {"by a library id", listsFilter(Source::all, {}, Sort::featured, "wood051"), {"local.ambientcg.wood051"}, 7},
        {"accents count", listsFilter(Source::all, {}, Sort::featured, "cláy"), {}, 7},
    };
    const Snapshot snap = listsFixture();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ids(materialEntries(snap, row.filter)), row.expected);
        EXPECT_EQ(materialsCount(snap, row.filter), row.count);
    }
}

TEST(MarketLists, WhetherAScopeIsEmpty)
{
    struct Row {
        const char* scope;
        Filter filter;
        bool saved;
        bool expected;
    };
    // The filter with creators and `placed` empties the overview, and with that same filter
    // "adoption" and "shop" are still not empty: those two do not follow the filter. The query
    // "zzz" empties the saved works but not the overview, since saved works are matched by name
    // and the listed ones are not.
    const std::vector<Row> rows = {
        {"overview", listsFilter(), false, false},
        {"overview", listsFilter(Source::all, {}, Sort::featured, "zzz"), false, false}, // works still listed
        {"overview", listsFilter(Source::creators, {Facet::placed}), false, true},
        {"overview", listsFilter(Source::all, {Facet::placed}), false, false}, // the placed fern
        {"animal", listsFilter(Source::creators, {Facet::walks}), false, true},
        {"plant", listsFilter(Source::creators), false, false},
        {"saved", listsFilter(), false, true},
        {"saved", listsFilter(), true, false},
        {"saved", listsFilter(Source::all, {}, Sort::featured, "zzz"), true, true},
        {"materials", listsFilter(Source::creators), false, true},
        {"materials", listsFilter(), false, false},
        {"adoption", listsFilter(Source::creators, {Facet::placed}), false, false},
        {"shop", listsFilter(Source::creators, {Facet::placed}), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.scope) + " " + rawValue(row.filter.source).toStdString());
        // Built anew for each row, because some rows add a saved work that must not carry over.
        Snapshot snap = listsFixture();
        if (row.saved)
            snap.saved = {listsWork("w-cat3", "Cat 3", QStringLiteral("animal"), true)};
        const std::optional<Scope> scope = Scope::fromRawValue(QString::fromLatin1(row.scope));
        // The scope is dereferenced next, so a word that names no scope has to stop the test here.
        ASSERT_TRUE(scope);
        EXPECT_EQ(isScopeEmpty(snap, row.filter, *scope), row.expected);
    }
}

TEST(MarketLists, ScopesSourcesAndSortsReadFromTheirWords)
{
    // One word list covers two sorts of scope: a kind's own word gives the scope `kind` with the
    // piece filled in, while words such as "materials" stand for themselves.
    EXPECT_EQ(Scope::fromRawValue("plant")->which, Scope::kind);
    EXPECT_EQ(Scope::fromRawValue("plant")->piece.rawValue(), "plant");
    EXPECT_EQ(Scope::fromRawValue("materials")->which, Scope::materials);
    // Matching is exact, capitals included. An unknown scope gives nothing, so callers have to
    // handle the empty case.
    EXPECT_FALSE(Scope::fromRawValue("Plant"));
    EXPECT_FALSE(Scope::fromRawValue("junk"));
    EXPECT_EQ((Scope{Scope::kind, PieceKind::widget}.rawValue()), "widget");
    EXPECT_EQ(sourceFrom("creators"), Source::creators);
    // Sources and sorts never come back empty: a word they do not know, here one with a capital,
    // falls back to the default, `all` or `featured`.
    EXPECT_EQ(sourceFrom("Official"), Source::all);
    EXPECT_EQ(sortFrom("name"), Sort::name);
    EXPECT_EQ(sortFrom("popular"), Sort::featured);
}

namespace {

// Needs and offers share these two terms, so a match in the tests below rests on the same term and
// not on similar spelling.
const Term listsFood("tarvel:food");
const Term listsWarm("tarvel:warm");

// Only the templates and the ledge are filled in, with no starters or works. A placed id need not
// have a template, which is how a piece whose package is gone is made.
Snapshot goesWithWorld(const std::vector<ObjectPackage>& templates, const QStringList& placed)
{
    Snapshot snap;
    snap.languages = {QStringLiteral("en")};
    for (const ObjectPackage& package : templates)
        snap.templates.emplace(package.manifest.id, package);
    for (const QString& id : placed)
        snap.instances.push_back(listsInstance(id));
    return snap;
}

QStringList packageIDs(const std::vector<ObjectPackage>& packages)
{
    QStringList out;
    for (const ObjectPackage& package : packages)
        out.push_back(package.manifest.id.rawValue);
    return out;
}

} // namespace

TEST(MarketLists, GoesWithSuggestsUnplacedProviders)
{
    // The cat only needs and the bowl and heater only offer, while the stove both needs and offers
    // warmth. That makes the stove the case where a piece could wrongly satisfy itself.
    const ObjectPackage cat = listsPackage("t/cat", "Cat", {"pet"}, false, false, {}, {listsFood});
    const ObjectPackage bowl = listsPackage("t/bowl", "Bowl", {}, false, false, {Offer(listsFood, 1, 0)});
    const ObjectPackage stove = listsPackage("t/stove", "Stove", {}, false, false, {Offer(listsWarm, 1, 0)}, {listsWarm});
    const ObjectPackage heater = listsPackage("t/heater", "Heater", {}, false, false, {Offer(listsWarm, 1, 0)});
    const std::vector<ObjectPackage> all{cat, bowl, stove, heater};

    // An empty ledge gives no suggestion even though providers are at hand, because it is a placed
    // piece that has to have the need.
    EXPECT_FALSE(goesWith(goesWithWorld(all, {})));
    EXPECT_FALSE(goesWith(goesWithWorld(all, {"t/bowl", "t/heater"}))) << "nothing needed";
    EXPECT_FALSE(goesWith(goesWithWorld(all, {"t/cat", "t/bowl"}))) << "the need is met";

    // One stove: its own warmth does not count, and a placed provider is never offered.
    const std::optional<Suggestion> once = goesWith(goesWithWorld(all, {"t/stove"}));
    ASSERT_TRUE(once);
    EXPECT_EQ(once->name, "Stove");
    // Both the stove and the heater offer warmth. The stove is left out because it is already
    // placed, so only the heater remains.
    EXPECT_EQ(packageIDs(once->packages), QStringList{"t/heater"});
    EXPECT_FALSE(goesWith(goesWithWorld(all, {"t/stove", "t/stove"}))) << "two stoves warm each other";

    // The first needing piece in instance order speaks.
    const std::optional<Suggestion> first = goesWith(goesWithWorld(all, {"t/cat", "t/stove", "t/gone"}));
    // "t/gone" has no template and is passed over without stopping the search. Cat and stove both
    // lack something, yet there is one suggestion, the cat's, and the heater is not mixed into it.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Cat");
    EXPECT_EQ(packageIDs(first->packages), QStringList{"t/bowl"});
}

TEST(MarketLists, GoesWithOffersTheFirstTenByName)
{
    std::vector<ObjectPackage> all{listsPackage("t/cat", "Cat", {"pet"}, false, false, {}, {listsFood})};
    // Fourteen bowls meet the same need, four more than are offered. They are added from the
    // highest number down, so the expected order is not the order in which they were added.
    for (int i = 14; i >= 1; --i) {
        // Padded to two digits, "01" to "14", so that the order is the same whether names are
        // compared as text or by number.
        const QString n = QString::number(i).rightJustified(2, QLatin1Char('0'));
        all.push_back(listsPackage("t/bowl" + n, "Bowl " + n, {}, false, false, {Offer(listsFood, 1, 0)}));
    }
    const std::optional<Suggestion> suggestion = goesWith(goesWithWorld(all, {"t/cat"}));
    ASSERT_TRUE(suggestion);
    // Stops before front() and back() are read. With the first at 01, the last at 10 and ten in
    // all, numbers 11 to 14 are the ones cut off.
    ASSERT_EQ(suggestion->packages.size(), 10u);
    EXPECT_EQ(suggestion->packages.front().manifest.id.rawValue, "t/bowl01");
    EXPECT_EQ(suggestion->packages.back().manifest.id.rawValue, "t/bowl10");
}

TEST(MarketLists, MaterialGroupsInSectionOrder)
{
    const Snapshot snap = listsFixture();
    // The groups are built from the filtered entries, so glass is already left out and a section
    // with no entries, such as metal here, gets no group.
    const std::vector<MaterialGroup> groups = materialGroups(materialEntries(snap, listsFilter()), QStringLiteral("en"));
    QStringList sections, titles, symbols;
    for (const MaterialGroup& group : groups) {
        sections.push_back(group.section);
        titles.push_back(group.title);
        symbols.push_back(group.symbol);
    }
    // Online categories are translated into sections first: "planks" goes to wood, "Rock" to
    // stone, "bricks" to brick, and the unknown "gizmo" to "made".
    EXPECT_EQ(sections, (QStringList{"wood", "stone", "brick", "earth", "made"}));
    EXPECT_EQ(titles, (QStringList{"Wood", "Stone", "Brick and Tile", "Earth", "Man-made"}));
    EXPECT_EQ(symbols, (QStringList{"trees", "mountain", "grid-2x2", "footprints", "package"}));
    // Within a group the incoming order is kept, so online textures stand before the library's
    // materials.
    EXPECT_EQ(ids(groups[0].entries), (QStringList{"online.polyhaven.oak_planks", "local.ambientcg.wood051"}));
    EXPECT_EQ(ids(groups[2].entries), (QStringList{"online.ambientcg.bricks059", "local.red-brick"}));

    // Keys outside the eight come last, by plain string order, titled with the key.
    const std::vector<MaterialEntry> odd{listsMaterial("z1", "Zed", "zeta"), listsMaterial("frost", "Frost", "glass"),
                                         listsMaterial("web", "Web", "online"), listsMaterial("m1", "Steel", "metal"),
                                         listsMaterial("o2", "Oak", "wood")};
    // These entries skip materialEntries, so the one in the "glass" section reaches the grouping.
    const std::vector<MaterialGroup> oddGroups = materialGroups(odd, QStringLiteral("en"));
    ASSERT_EQ(oddGroups.size(), 5u);
    // Wood and metal take their fixed places although metal comes late in the input. The rest
    // follow as g, o, z; "online" has a title of its own but gets no better place for it. Keys
    // without a symbol of their own get "layers".
    const std::vector<std::array<QString, 3>> expected{{"wood", "Wood", "trees"},
                                                       {"metal", "Metal", "hammer"},
                                                       {"glass", "glass", "sparkles"},
                                                       {"online", "More from the web", "layers"},
                                                       {"zeta", "zeta", "layers"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(oddGroups[i].section, expected[i][0]);
        EXPECT_EQ(oddGroups[i].title, expected[i][1]);
        EXPECT_EQ(oddGroups[i].symbol, expected[i][2]);
    }
}

TEST(MarketLists, PortraitsAndGridColumns)
{
    // The ends of the range matter most: 300 and 0 give no portraits, and even a width of 2000
    // gives just five.
    const std::vector<std::pair<double, int>> portraits{{920, 4}, {500, 1}, {300, 0}, {2000, 5}, {0, 0}};
    for (const auto& [width, expected] : portraits)
        EXPECT_EQ(portraitCount(width), expected) << width;
    // The page hands its grids the scroll width less the two side margins.
    EXPECT_EQ(ds::card::columns(gridWidth(255)), 1);
    // One unit more than the line above brings the second column, so the pair 255 and 256 pins the
    // exact threshold. The width of 10 below shows that a page too narrow for a card still gets
    // one column and never zero, which a grid could not lay out.
    EXPECT_EQ(ds::card::columns(gridWidth(256)), 2);
    EXPECT_EQ(ds::card::columns(gridWidth(648)), 5);
    EXPECT_EQ(ds::card::columns(gridWidth(10)), 1);
}

TEST(MarketLists, WorkCardStateFollowsTheLedge)
{
    // The only package present on this computer. A row that names another id, such as
    // "local/gone", stands for a record whose package is no longer there.
    const ObjectPackage here = listsPackage("local/vase", "Vase", {});
    const std::map<ObjectID, ObjectPackage> templates{{here.manifest.id, here}};
    struct Row {
        const char* name;
        bool mineInstalled;
        // The package id recorded here for the work, or empty when this computer has no record of
        // it. It has to be set in a row with `placed`, because the loop reads it without checking.
        std::optional<QString> local;
        bool placed;
        CardState state;
        bool owned;
    };
    // `owned` is true when the account says installed or the recorded package is really here; a
    // record alone is not enough, so "local/gone" offers the download again. `added` needs an
    // instance on the ledge, and a local package outweighs an account that says the work is not
    // installed.
    const std::vector<Row> rows = {
        {"not installed anywhere", false, std::nullopt, false, CardState::download, false},
        {"installed for the account elsewhere", true, std::nullopt, false, CardState::none, true},
        {"installed here but not placed", false, "local/vase", false, CardState::none, true},
        {"recorded but its package is gone", false, "local/gone", false, CardState::download, false},
        {"placed, though the account says not installed", false, "local/vase", true, CardState::added, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CloudWork work = listsWork("w", "Vase", std::nullopt, false, row.mineInstalled);
        std::vector<Instance> instances;
        if (row.placed)
            instances.push_back(listsInstance(*row.local));
        // An empty id stays empty instead of turning into an ObjectID made from an empty string,
        // which would be a different case for workCard.
        const std::optional<ObjectID> local = row.local ? std::optional<ObjectID>(ObjectID(*row.local)) : std::nullopt;
        const WorkCard card = workCard(work, local, templates, instances);
        EXPECT_EQ(card.state, row.state);
        EXPECT_EQ(card.owned, row.owned);
    }
}
