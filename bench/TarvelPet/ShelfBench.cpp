// Start-up cost of the world store: a data folder with 60 installed pieces and 40 placed
// instances, loaded the way the app loads it at launch (catalogue, then world.json).
#include "ObjectLibrary.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "WorldStore.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace TarvelKit;

namespace {

// Creates the missing parent folders first, since QFile doesn't make them. A failed open or short
// write aborts the whole run, so no timing comes from a half-written folder.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// Gives the first `placed` pieces one instance each, so a `placed` above `pieces` yields only
// `pieces` instances.
void makeDataFolder(const QString& data, int pieces, int placed)
{
    std::vector<Instance> instances;
    for (int i = 0; i < pieces; ++i) {
        // Pads the number to three digits: 7 becomes me/piece-007.
        const QString id = QStringLiteral("me/piece-%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString folder = data + QStringLiteral("/Objects/") + ObjectID(id).folderName();
        // The pictures hold plain words rather than PNG data, so the timing covers no decoding of
        // real images.
        writeBytes(folder + QStringLiteral("/look/still.png"), "still");
        writeBytes(folder + QStringLiteral("/look/poses/stand.png"), "stand");
        ObjectPackage(folder, ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), id}},
                                                  QStringLiteral("stand"), 1.2, 0.1))
            .save();
        if (i < placed) {
            // Spreads the instances evenly from 0 up to but not including 1: with 40 placed, piece
            // 10 gets 0.25 and piece 39 gets 0.975. With `placed` at 0 this branch is never
            // entered, so nothing divides by zero.
            Placement placement(double(i) / placed, Placement::Layer::ledge, 1.0, false);
            instances.emplace_back(QUuid::createUuid(), ObjectID(id), placement, std::map<QString, JSONValue>{},
                                   std::map<QString, JSONValue>{}, QDateTime::currentDateTimeUtc());
        }
    }
    WorldStore(data + QStringLiteral("/world.json")).save(WorldDocument(instances));
}

void BM_ShelfStartUp(benchmark::State& state)
{
    int argc = 1;
    char name[] = "ShelfBench";
    char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    // Built outside the timed loop, and anew whenever the library calls this function again to
    // settle its iteration count.
    makeDataFolder(data, 60, 40);
    Settings settings(dir.path() + QStringLiteral("/settings.conf"));
    settings.setValue(Shelf::sizedByInkKey, true); // the one-off pass is not part of every start
    ManualClock clock;
    // The 60 installed pieces and the starter pieces that ship.
    const std::size_t templates = 60 + TarvelKit::ObjectLibrary(Shelf::starterFolder()).all().size();
    for (auto _ : state) {
        // Constructed and destroyed within each pass, so the time includes tearing the shelf down
        // as well as loading it.
        Shelf shelf(data, Shelf::starterFolder(), clock, settings);
        if (shelf.templates().size() != templates || shelf.instances().size() != 40)
            state.SkipWithError("the data folder did not load");
        benchmark::DoNotOptimize(shelf.instances().data());
    }
}
BENCHMARK(BM_ShelfStartUp)->Unit(benchmark::kMillisecond);

} // namespace
