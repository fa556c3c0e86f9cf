// A friend's pet of about 10 MiB holding 500 files (incompressible, just under the visitor limit)
// arriving on the ledge through the real CloudSocial while eight pets walk, in a running event loop
// as the app's. The fake backend runs in a child process forked before anything else starts, so
// that its work on the download is not the app's. Prints:
//   stall_ms   the longest gap between two ticks of a 5 ms heartbeat on the main thread while the
//              visitor comes in (goal: none over 50 ms: download and unpacking stay off it);
//   wall_s     the arrival's wall time;
//   lives      how often the eight pets' lives woke meanwhile, and the timelines they planned
//              since they started 3 s before with the walking in them (the figures' drawing of
//              those timelines is not part of this run: there is no display);
//   archive    the archive's size and file count; whether the guest stands on the ledge.
// Run by bench/visitor-arrival.
//
//   VisitorArrivalBench [--folder DIR]

#include "RunTask.h"
#include "StallWatch.h"
#include "FakeAccountBackend.h"
#include "FakeCloud.h"
#include "FakeSocialBackend.h"

#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "life/Life.h"
#include "platform/Clock.h"
#include "platform/FakeKeychain.h"
#include "platform/Settings.h"
#include "social/CloudSocial.h"
#include "world/Shelf.h"

#include <Files.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoro/QCoroTask>

using namespace TarvelKit;

namespace {

const QString benchEmail = QStringLiteral("bench@example.com");
constexpr int visitorFiles = 500;

// ---- the fake, in its own process ----

// The visiting pet: a manifest, a picture and 498 files of random data, 10 MiB in all less a
// margin for the archive's headers.
void writeHeavyPet(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/data"));
    const QJsonObject manifest{{"schema", 2},
                               {"id", "bo/heavy"},
                               {"name", QJsonObject{{"en", "Heavy"}}},
                               {"look", QJsonObject{{"still", "still.png"}}},
                               {"size", QJsonObject{{"height", 0.8}, {"foot", 0}}},
                               {"tags", QJsonArray{"pet"}}};
    writeFileAtomically(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());
    writeFileAtomically(folder + "/still.png",
                        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="));
    const qint64 each = (CloudSocial::visitorLimit - 200 * 1024) / (visitorFiles - 2) / 4 * 4;
    QByteArray chunk(each, '\0');
    for (int i = 0; i < visitorFiles - 2; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), int(chunk.size() / 4));
        writeFileAtomically(folder + QStringLiteral("/data/%1.bin").arg(i), chunk);
    }
}

// Serves until the parent goes; writes "port N", "archive BYTES" and "code C" lines to `out`.
[[noreturn]] void serveVisitorFake(int out, const QString& folder)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int argc = 1;
    char name[] = "VisitorArrivalBench-fake";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    FILE* pipe = fdopen(out, "w");
    FakeCloud cloud;
    cloud.setApiKey(QStringLiteral("bench-key"));
    FakeAccountBackend account(cloud);
    account.install();
    FakeSocialBackend social(cloud);
    social.install();
    social.addUser(QStringLiteral("user-bo"), QStringLiteral("Bo"));
    const QString me = cloud.userId(benchEmail);
    social.befriend(me, QStringLiteral("user-bo"));
    writeHeavyPet(folder + QStringLiteral("/pet"));
    const QJsonObject visit = social.seedVisitor(QStringLiteral("user-bo"), me, QStringLiteral("pet-heavy"),
                                                 QStringLiteral("Heavy"), folder + QStringLiteral("/pet"), folder,
                                                 QDateTime::currentDateTimeUtc().addSecs(3600));
    std::fprintf(pipe, "archive %lld\n", visit["pet"]["visitor"]["bytes"].toInteger());
    QObject::connect(&cloud, &FakeCloud::codeIssued, [pipe](const QString&, const QString& code) {
        std::fprintf(pipe, "code %s\n", qPrintable(code));
        std::fflush(pipe);
    });
    // The bodies are not looked at again: keep the fake small.
    QObject::connect(&cloud, &FakeCloud::requested, [&cloud](const FakeCloud::Request&) { cloud.clearLog(); });
    if (!cloud.listen()) {
        std::fprintf(pipe, "port 0\n");
        std::fflush(pipe);
        _exit(1);
    }
    std::fprintf(pipe, "port %u\n", unsigned(cloud.port()));
    std::fflush(pipe);
    _exit(app.exec());
}

QByteArray nextLine(FILE* lines, const char* word)
{
    char line[4096];
    while (lines && std::fgets(line, sizeof line, lines)) {
        const QByteArray text = QByteArray(line).trimmed();
        if (text.startsWith(word))
            return text.mid(qstrlen(word) + 1);
    }
    return {};
}

// ---- the app's side ----

Clip walkerClip(Clip::Span span, int frames, double fps, std::optional<Term> meaning = {},
                std::optional<double> advancePerFrame = {})
{
    std::optional<std::vector<double>> advance;
    if (advancePerFrame)
        advance = std::vector<double>(size_t(frames), *advancePerFrame);
    return Clip(QStringLiteral("sheet.png"), std::vector<FrameRect>(size_t(frames), FrameRect(0, 0, 64, 64)), {}, {},
                fps, std::move(span), {}, advance, std::move(meaning), false, {});
}

// A cat that stands, sits and walks.
Look walkerLook()
{
    using Span = Clip::Span;
    Look look;
    for (const char* pose : {"stand", "sit", "walking"})
        look.poses[QString::fromLatin1(pose)] = QStringLiteral("pose.png");
    look.clips["idle"] = walkerClip(Span::loop("stand"), 24, 12);
    look.clips["sitIdle"] = walkerClip(Span::loop("sit"), 24, 12);
    look.clips["sitDown"] = walkerClip(Span::transition("stand", "sit"), 8, 12, Term::sit);
    look.clips["standUp"] = walkerClip(Span::transition("sit", "stand"), 8, 12);
    look.clips["walkStart"] = walkerClip(Span::transition("stand", "walking"), 6, 12, {}, 0.05);
    look.clips["walkCycle"] = walkerClip(Span::loop("walking"), 12, 12, Term::walk, 0.08);
    look.clips["walkStop"] = walkerClip(Span::transition("walking", "stand"), 6, 12, {}, 0.05);
    return look;
}

// Counts the timelines the life plans and the walking samples in them.
struct WalkerRenderer final : LifeRenderer {
    qint64 timelines = 0;
    qint64 walking = 0;
    bool isVisible() const override { return true; }
    void show(const LifeTimeline& t) override
    {
        ++timelines;
        walking += std::count_if(t.samples.begin(), t.samples.end(), [](const LifeSample& s) { return s.moving; });
    }
    void restartIdleMotion() override {}
    void playReaction(const Motion&) override {}
    void floatEffect() override {}
};

} // namespace

int main(int argc, char** argv)
{
    QString folderArgument = QDir::tempPath();
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--folder") == 0)
            folderArgument = QString::fromLocal8Bit(argv[i + 1]);
    QTemporaryDir fakeFolder(folderArgument + "/tarvel-visitor-bench-fake-XXXXXX");

    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t fake = fork();
    if (fake == 0) {
        close(fds[0]);
        serveVisitorFake(fds[1], fakeFolder.path());
    }
    close(fds[1]);
    FILE* lines = fdopen(fds[0], "r");
    const auto stopFake = [fake] {
        kill(fake, SIGTERM);
        waitpid(fake, nullptr, 0);
    };
    const qint64 archiveBytes = nextLine(lines, "archive").toLongLong();
    const quint16 port = quint16(nextLine(lines, "port").toUInt());
    if (!port) {
        std::fprintf(stderr, "VisitorArrivalBench: the fake did not start\n");
        stopFake();
        return 1;
    }

    QCoreApplication app(argc, argv);
    CloudConfig config({QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("bench-key"), {}, {}}, {}, {});
    FakeKeychain keychain;
    CloudClient client(config, Clock::system(), keychain);
    int result = 1;
    try {
        runTask(client.sendCode(benchEmail, true));
        const QString code = QString::fromLatin1(nextLine(lines, "code"));
        runTask(client.verify(benchEmail, code));

        QTemporaryDir folder(folderArgument + "/tarvel-visitor-bench-XXXXXX");
        QDir().mkpath(folder.filePath("data"));
        Settings settings(folder.filePath("settings.conf"));
        Shelf shelf(folder.filePath("data"), QString(), Clock::system(), settings);
        CloudSocialEnvironment environment;
        environment.shelf = &shelf;
        environment.settings = &settings;
        environment.temporaryFolder = folder.path();
        environment.statusWord = [](const QUuid&) { return std::optional<QString>(); };
        CloudSocial social(client, nullptr, environment);

        // Eight lively pets walking on a visible ledge, on the app's own timers.
        const Look look = walkerLook();
        std::vector<std::unique_ptr<Life>> lives;
        std::vector<std::unique_ptr<WalkerRenderer>> renderers;
        for (int i = 0; i < 8; ++i) {
            lives.push_back(std::make_unique<Life>(Life::Setup{look, 1.0, 0.1 + 0.1 * i, true, false, true}));
            renderers.push_back(std::make_unique<WalkerRenderer>());
            lives.back()->attach(renderers.back().get());
            lives.back()->running = true;
            lives.back()->refreshLive();
        }
        // Let them get going first.
        QElapsedTimer warming;
        warming.start();
        while (warming.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        qint64 wakeUpsBefore = 0;
        for (const auto& life : lives)
            wakeUpsBefore += life->wakeUps();

        StallWatch watch;
        watch.start();
        runTask(social.syncVisitors());
        watch.stop();
        const qint64 longest = watch.longestMs();
        const double seconds = watch.seconds();
        qint64 wakeUps = -wakeUpsBefore;
        for (const auto& life : lives)
            wakeUps += life->wakeUps();

        const bool arrived = !shelf.instancesOf(ObjectID(QStringLiteral("visitor/101"))).empty();
        std::printf("archive: %.2f MiB, %d files\n", archiveBytes / 1048576.0, visitorFiles);
        std::printf("on the ledge: %s\n", arrived ? "yes" : "NO");
        qint64 timelines = 0;
        qint64 walking = 0;
        for (const auto& renderer : renderers) {
            timelines += renderer->timelines;
            walking += renderer->walking;
        }
        std::printf("lives: %lld wake-ups while it came; %lld timelines planned, %.1f s of walking in them\n",
                    static_cast<long long>(wakeUps), static_cast<long long>(timelines), walking / 60.0);
        std::printf("wall_s: %.2f\n", seconds);
        std::printf("stall_ms: %lld\n", static_cast<long long>(longest));
        result = arrived ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VisitorArrivalBench: %s\n", e.what());
    }
    stopFake();
    return result;
}
