// Publishing a large piece to a running tarvel-fake-cloud through the real CloudMarket while eight
// figures walk in a window, in a running event loop as the app's: signs in through the account
// store, writes a package of about 19 MiB (1,900 incompressible files and a 2000 × 1500 still), and
// publishes it. Prints:
//   stall_ms   the longest gap between two ticks of a 5 ms heartbeat on the main thread while the
//              publish runs (goal: none over 50 ms: packing, the preview and the uploads stay off it);
//   wall_s     the publish's wall time;
//   package    the package's size and file count.
// Run by bench/market-publish (on a virtual display).
//
//   MarketPublishBench --url URL --key KEY --codes LOG [--folder DIR]

#include "FakeCloudSignIn.h"
#include "LivelyFigures.h"
#include "RunTask.h"
#include "StallWatch.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "market/CloudMarket.h"
#include "platform/Clock.h"
#include "platform/FakeKeychain.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <Files.h>
#include <ObjectPackage.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

using namespace TarvelKit;

namespace {

// A package of `files` files (the manifest, a large still and random data); answers its bytes.
qint64 makePackage(const QString& folder, int files, qint64 bytesEach)
{
    QDir().mkpath(folder + QStringLiteral("/data"));
    const QJsonObject manifest{{"schema", 2},
                               {"id", "bench/lantern"},
                               {"name", QJsonObject{{"en", "Lantern"}}},
                               {"look", QJsonObject{{"still", "still.png"}}},
                               {"size", QJsonObject{{"height", 0.8}, {"foot", 0}}},
                               {"tags", QJsonArray{"lamp"}}};
    writeFileAtomically(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());
    QImage still(2000, 1500, QImage::Format_ARGB32);
    still.fill(QColor(240, 200, 90));
    still.save(folder + QStringLiteral("/still.png"));
    qint64 total = QFileInfo(folder + QStringLiteral("/still.png")).size();
    QByteArray chunk(bytesEach, '\0');
    for (int i = 0; i < files - 2; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), int(chunk.size() / 4));
        writeFileAtomically(folder + QStringLiteral("/data/%1.bin").arg(i), chunk);
        total += chunk.size();
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const FakeCloudOptions fake;
    parser.addOptions(fake.all());
    parser.process(app);

    QTemporaryDir folder(parser.value(fake.folder) + "/tarvel-publish-bench-XXXXXX");
    CloudConfig config({parser.value(fake.url), parser.value(fake.key), {}, {}}, {}, {});
    FakeKeychain keychain;
    CloudClient client(config, Clock::system(), keychain);
    Settings settings(folder.filePath("settings.conf"));
    CloudAccount::Environment accountEnvironment;
    accountEnvironment.isPreview = [] { return false; };
    accountEnvironment.deviceIdentifier = [] { return std::optional<QString>(QStringLiteral("bench-device")); };
    CloudAccount account(client, settings, Clock::system(), accountEnvironment);
    const QString email = QStringLiteral("publish-bench@example.com");
    try {
        if (!runTask(account.sendCode(email, true)) || !runTask(account.verify(email, fakeCloudCode(parser.value(fake.codes), email)))) {
            std::fprintf(stderr, "MarketPublishBench: could not sign in\n");
            return 1;
        }
        runTask(account.updateDisplayName(QStringLiteral("Bench")));
        QElapsedTimer waiting;
        waiting.start();
        while (account.state() != CloudAccount::State::active && waiting.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (account.state() != CloudAccount::State::active) {
            std::fprintf(stderr, "MarketPublishBench: the account did not become active\n");
            return 1;
        }

        const QString packageFolder = folder.filePath("lantern");
        const qint64 bytes = makePackage(packageFolder, 1900, 10000);
        const ObjectPackage package = ObjectPackage::load(packageFolder);

        QDir().mkpath(folder.filePath("data"));
        Shelf shelf(folder.filePath("data"), QString(), Clock::system(), settings);
        CloudMarket::Environment environment;
        environment.isPreview = [] { return false; };
        environment.languageTag = [] { return QStringLiteral("en"); };
        environment.temporaryFolder = folder.path();
        CloudMarket market(client, &account, settings, shelf, environment);

        // Eight walking cats in a window, as on a busy ledge.
        QQuickWindow window;
        window.resize(960, 160);
        window.setColor(Qt::white);
        window.show();
        QTemporaryDir catFolder;
        const QString source = QStringLiteral(TARVEL_SOURCE_RESOURCES "/Starter/tarvel__black-cat");
        for (const QString& name : QDir(source).entryList(QDir::Files))
            QFile::copy(source + u'/' + name, catFolder.path() + u'/' + name);
        const ObjectPackage cat = ObjectPackage::load(catFolder.path());
        AccessibilityDisplay display(false);
        LivelyFigures lively(cat, window, display);

        StallWatch watch;
        watch.start();
        const std::optional<CloudWork> work =
            runTask(market.publish(package, QStringLiteral("object"), QStringLiteral("ornament"), QStringLiteral("Lantern"),
                                   QStringLiteral("A heavy lantern."), QStringLiteral("attribution"), {QStringLiteral("lamp")},
                                   std::nullopt, std::nullopt));
        watch.stop();
        const qint64 longest = watch.longestMs();
        const double seconds = watch.seconds();

        std::printf("package: %.1f MiB, 1900 files, 8 figures walking (window exposed %d)\n", bytes / 1048576.0,
                    int(window.isExposed()));
        std::printf("published: %s%s\n", work ? qPrintable(work->id) : "NO",
                    market.problem() ? qPrintable(" (" + *market.problem() + ")") : "");
        std::printf("wall_s: %.2f\n", seconds);
        std::printf("stall_ms: %lld\n", static_cast<long long>(longest));
        return work ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MarketPublishBench: %s\n", e.what());
        return 1;
    }
}
