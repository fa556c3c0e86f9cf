// Installing a large market work from a running tarvel-fake-cloud through the real CloudMarket,
// in a running event loop as the app's: signs in, publishes an archive of about 20 MiB holding
// 2,000 files (incompressible, just under the archive limit) to the public bucket "works", then
// installs it into a world store in a temporary folder and places it. Prints:
//   stall_ms   the longest gap between two ticks of a 5 ms heartbeat on the main thread while the
//              install runs (goal: none over 50 ms: download, digest and extraction stay off it);
//   wall_s     the install's wall time;
//   archive    the archive's size and file count.
// Run by bench/market-install.
//
//   MarketInstallBench --url URL --key KEY --codes LOG [--folder DIR]

#include "FakeCloudSignIn.h"
#include "RunTask.h"
#include "StallWatch.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "market/CloudMarket.h"
#include "platform/Clock.h"
#include "platform/FakeKeychain.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <Crypto.h>
#include <Files.h>
#include <ObjectArchive.h>
#include <ObjectPackage.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include <QCoro/QCoroTask>

namespace {

// A package of `files` files (the manifest, its picture and random data) packed at `archive`.
void makeArchive(const QString& folder, const QString& archive, int files, qint64 bytesEach)
{
    QDir().mkpath(folder + QStringLiteral("/data"));
    const QJsonObject manifest{{"schema", 2},
                               {"id", "bench/heavy"},
                               {"name", QJsonObject{{"en", "Heavy"}}},
                               {"look", QJsonObject{{"still", "still.png"}}},
                               {"size", QJsonObject{{"height", 0.8}, {"foot", 0}}},
                               {"tags", QJsonArray{}}};
    TarvelKit::writeFileAtomically(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());
    // A one-pixel PNG.
    TarvelKit::writeFileAtomically(folder + "/still.png",
                                   QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="));
    QByteArray chunk(bytesEach, '\0');
    for (int i = 0; i < files - 2; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), int(chunk.size() / 4));
        TarvelKit::writeFileAtomically(folder + QStringLiteral("/data/%1.bin").arg(i), chunk);
    }
    TarvelKit::ObjectArchive::pack(TarvelKit::ObjectPackage::load(folder), archive, false);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const FakeCloudOptions fake;
    parser.addOptions(fake.all());
    parser.process(app);

    CloudConfig config({parser.value(fake.url), parser.value(fake.key), {}, {}}, {}, {});
    FakeKeychain keychain;
    CloudClient client(config, Clock::system(), keychain);
    const QString email = QStringLiteral("bench@example.com");
    try {
        runTask(client.sendCode(email, true));
        const QString code = fakeCloudCode(parser.value(fake.codes), email);
        const CloudSession session = runTask(client.verify(email, code));

        QTemporaryDir folder(parser.value(fake.folder) + "/tarvel-market-bench-XXXXXX");
        const QString archive = folder.filePath("heavy.tarvel");
        makeArchive(folder.filePath("package"), archive, 2000, 10000);
        const QString path = session.userId + QStringLiteral("/bench/heavy.tarvel");
        runTask(client.upload(QStringLiteral("works"), path, archive, QStringLiteral("application/octet-stream")));

        CloudWork work;
        work.id = QStringLiteral("bench-heavy");
        work.kind = QStringLiteral("object");
        work.name = QStringLiteral("Heavy");
        work.version = CloudWork::Version{};
        work.version->id = QStringLiteral("bench-heavy-v1");
        work.version->package.path = path;
        work.version->package.sha256 = TarvelKit::fileSHA256(archive);

        QDir().mkpath(folder.filePath("data"));
        Settings settings(folder.filePath("settings.conf"));
        Shelf shelf(folder.filePath("data"), QString(), Clock::system(), settings);
        CloudMarket::Environment environment;
        environment.isPreview = [] { return false; };
        environment.temporaryFolder = folder.path();
        CloudMarket market(client, nullptr, settings, shelf, environment);

        // The heartbeat: the longest gap between two ticks while the install runs.
        StallWatch watch;
        watch.start();
        const std::optional<TarvelKit::ObjectID> installed = runTask(market.install(work, true));
        watch.stop();
        const qint64 longest = watch.longestMs();
        const double seconds = watch.seconds();

        std::printf("archive: %.1f MiB, 2000 files\n", QFileInfo(archive).size() / 1048576.0);
        std::printf("installed: %s%s\n", installed ? qPrintable(installed->rawValue) : "NO",
                    market.problem() ? qPrintable(" (" + *market.problem() + ")") : "");
        std::printf("wall_s: %.2f\n", seconds);
        std::printf("stall_ms: %lld\n", static_cast<long long>(longest));
        return installed ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MarketInstallBench: %s\n", e.what());
        return 1;
    }
}
