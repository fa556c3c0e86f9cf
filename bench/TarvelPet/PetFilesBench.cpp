// One page redraw over 60 pets: each pet's card and history read through warm caches, as a page
// listing pets does every time it draws. Goal: one stat per file and no decoding.
//   build/bench/PetFilesBench --benchmark_min_time=0.5
// Time is per redraw (120 reads); the counter reports decodes per redraw (0 when the caches hold).

#include "world/PetFiles.h"

#include "Files.h"
#include "JSONCoding.h"
#include "LocalizedText.h"
#include "ObjectManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace TarvelKit;

namespace {

constexpr int petCount = 60;

// Sixty pet folders on disk, removed again when this goes out of scope, so it must outlive the
// reads.
struct Pets {
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/tarvel-bench-XXXXXX")};
    std::vector<ObjectPackage> packages;

    Pets()
    {
        for (int i = 0; i < petCount; ++i) {
            const QString root = folder.path() + QStringLiteral("/pet%1").arg(i);
            QDir().mkpath(root);
            ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("bench/pet%1").arg(i)),
                                                          LocalizedText{{QStringLiteral("en"), QStringLiteral("Pet")}},
                                                          QStringLiteral("stand"), 1, 0);
            manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
            // The manifest stays in memory within the package; just card.json and history.json are
            // written to the folder.
            packages.emplace_back(root, manifest);
            const PetCard card(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("grey")},
                               PetCard::Sex::female, QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC), false,
                               std::nullopt);
            writeFileAtomically(root + QStringLiteral("/card.json"), encodeJSON(card));
            PetHistory history;
            // Fixed dates make the files the same in every run.
            const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
            history.append(PetHistory::Kind::photosAdded, {{QStringLiteral("count"), QStringLiteral("3")}}, start);
            history.append(PetHistory::Kind::cameToDesk, {{QStringLiteral("picture"), QStringLiteral("source/history/a.png")}}, start);
            // Ten moves learned on the ten days after the start, oldest first, bring each history
            // to 12 appended events.
            for (int e = 0; e < 10; ++e)
                history.append(PetHistory::Kind::learned, {{QStringLiteral("move"), QStringLiteral("move%1").arg(e)}},
                               start.addDays(e + 1));
            writeFileAtomically(root + QStringLiteral("/history.json"), encodeJSON(history));
        }
    }
};

// One PetFiles serves all iterations, so what the first pass cached is there for each timed
// redraw. Making the pets and warming the caches happen before the state loop and are not timed.
void BM_PageRedrawWarm(benchmark::State& state)
{
    Pets pets;
    PetFiles::Neighbours neighbours;
    neighbours.report = [](const QString&, const QString&) {};
    PetFiles files(std::move(neighbours));
    // Summing the events gives the warming pass a result that is used: 60 pets with 12 events each
    // make 720.
    size_t events = 0;
    for (const auto& package : pets.packages) { // warm the caches
        files.card(package);
        events += files.history(package.root()).events().size();
    }
    benchmark::DoNotOptimize(events);
    // Taken after the warming pass, so the first decode of each file is left out of the counter.
    const size_t decodes = files.decodeCount();
    for (auto _ : state) {
        for (const auto& package : pets.packages) {
            benchmark::DoNotOptimize(files.card(package));
            benchmark::DoNotOptimize(files.history(package.root()));
        }
    }
    // An average over the iterations: if all 120 files were decoded once more during 1000 redraws,
    // it would show 0.12.
    state.counters["decodes_per_redraw"] = double(files.decodeCount() - decodes) / double(state.iterations());
}
BENCHMARK(BM_PageRedrawWarm)->Unit(benchmark::kMicrosecond);

// The same page with every file decoded (a cold start, or every stamp changed), for comparison.
void BM_PageRedrawCold(benchmark::State& state)
{
    // Written once, outside the timed loop, so the cost of making the files is not in the result.
    Pets pets;
    for (auto _ : state) {
        PetFiles::Neighbours neighbours;
        // A new reader for each iteration starts with nothing cached, and making and destroying it
        // is part of the time. Cold refers to this reader alone; the system's own file cache is
        // not dropped.
        PetFiles files(std::move(neighbours));
        for (const auto& package : pets.packages) {
            benchmark::DoNotOptimize(files.card(package));
            benchmark::DoNotOptimize(files.history(package.root()));
        }
    }
}
BENCHMARK(BM_PageRedrawCold)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags it knows out of argv, so it has to run before the benchmarks do.
    // Arguments it does not know are left there and ignored.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
