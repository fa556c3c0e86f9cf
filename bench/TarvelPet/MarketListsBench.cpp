// The Market page's lists for one keystroke: every kind's entries and count, the saved works, the
// material entries, their groups and count, the "Goes with" suggestion and whether the scope is
// empty, over 100 works, 60 starter templates and 150 materials (goal: at most 8 ms).

#include "market/MarketLists.h"

#include <benchmark/benchmark.h>

using namespace TarvelKit;
using namespace MarketLists;

namespace {

// Spreads the features by index arithmetic, so apart from the random instance ids every run works
// on the same data.
Snapshot benchSnapshot()
{
    static const std::vector<QString> tags{"pet", "plant", "clock", "abstract", "lamp"};
    Snapshot snap;
    snap.languages = {QStringLiteral("en")};
    for (int i = 0; i < 60; ++i) {
        ObjectManifest manifest(ObjectID(QStringLiteral("tarvel/piece%1").arg(i)),
                                LocalizedText{{QStringLiteral("en"), QStringLiteral("Piece %1").arg(i)}}, Look{});
        manifest.tags = {tags[size_t(i) % tags.size()]};
        // The strides 3, 7 and 11 give 20 pieces a walk clip, 9 a need for food and 6 an offer of
        // it. Only piece 0 both needs and offers, as 77 lies past the last index.
        if (i % 3 == 0)
            manifest.look.clips.emplace(QStringLiteral("walk"), Clip{});
        if (i % 7 == 0)
            manifest.world.needs = {Term(QStringLiteral("tarvel:food"))};
        if (i % 11 == 0)
            manifest.world.provides = {Offer(Term(QStringLiteral("tarvel:food")), 1, 0)};
        ObjectPackage package(QStringLiteral("/starter/%1").arg(i), manifest);
        snap.templates.emplace(package.manifest.id, package);
        snap.starters.push_back(package);
    }
    // Places pieces 0, 7 … 49, all of which need food, while only piece 0 among them offers it.
    // That gives `goesWith` needs to look at.
    for (int i = 0; i < 8; ++i)
        snap.instances.emplace_back(QUuid::createUuid(), ObjectID(QStringLiteral("tarvel/piece%1").arg(i * 7)),
                                    Placement(0.1 * i, Placement::Layer::ledge, 1, false),
                                    std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, QDateTime());
    static const QStringList kinds{"animal", "plant", "ornament", "abstract", "widget", "gizmo"};
    for (int i = 0; i < 100; ++i) {
        CloudWork work;
        work.id = QStringLiteral("w%1").arg(i);
        work.name = QStringLiteral("Work %1").arg(i);
        work.category = kinds[i % kinds.size()];
        work.author.official = i % 4 == 0;
        snap.works.push_back(work);
    }
    // Copies the first 20 works, so at least that many must have been added before.
    snap.saved = std::vector<CloudWork>(snap.works.begin(), snap.works.begin() + 20);
    // True for w5, w15 … w95: ten of the hundred works, two of them among the saved ones.
    snap.isInstalled = [](const QString& id) { return id.endsWith(QLatin1Char('5')); };
    static const QStringList sections{"wood", "stone", "brick", "metal", "fabric", "earth", "plants", "made", "glass"};
    for (int i = 0; i < 50; ++i) {
        LedgeMaterial material;
        material.id = QStringLiteral("local%1").arg(i);
        material.names = {{QStringLiteral("en"), QStringLiteral("Material %1").arg(i)}};
        material.section = sections[i % sections.size()];
        snap.materials.push_back(material);
    }
    // Partly other words than the sections above, such as "rock" beside "stone", and "odd" has no
    // counterpart there.
    static const QStringList categories{"wood", "rock", "bricks", "metal", "fabric", "ground", "grass", "plastic", "odd"};
    for (int i = 0; i < 100; ++i)
        snap.online.push_back(OnlineMaterial{QStringLiteral("Tex%1").arg(i), QStringLiteral("Texture %1").arg(i),
                                             categories[i % categories.size()], {}, {}, {}});
    return snap;
}

// Each iteration stands for one keystroke: every list is worked out again from the same unchanged
// snapshot, which is built once outside the timed loop.
void MarketListsKeystroke(benchmark::State& state)
{
    const Snapshot snap = benchSnapshot();
    Filter filter;
    filter.sort = Sort::name;
    // The letter occurs in the names "Piece", "Material" and "Texture" but not in "Work", so a
    // match on names alone keeps the templates and materials and drops the works.
    filter.search = QStringLiteral("e");
    for (auto _ : state) {
        size_t total = 0;
        for (PieceKind kind : PieceKind::allCases()) {
            total += entries(snap, filter, kind).size();
            total += size_t(count(snap, filter, kind));
        }
        total += savedWorks(snap, filter).size();
        // Kept in a variable because the groups are formed from these entries, whereas the count
        // below starts from the snapshot again.
        const std::vector<MaterialEntry> materials = materialEntries(snap, filter);
        total += materialGroups(materials, QStringLiteral("en")).size();
        total += size_t(materialsCount(snap, filter));
        total += goesWith(snap) ? 1 : 0;
        total += isScopeEmpty(snap, filter, Scope{}) ? 1 : 0;
        // Every result feeds `total`, and handing it over here keeps the compiler from dropping
        // the calls as unused.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(MarketListsKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
