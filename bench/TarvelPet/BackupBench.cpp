// Backing up a pet of about 40 MiB (every clip's sprite sheet and a dozen kept move videos, all of
// it incompressible) through the real CloudBackup against the fake backend on 127.0.0.1, in a
// running event loop as the app's. Counters:
//   stall_ms        the longest gap between two ticks of a 5 ms heartbeat on the main thread
//                   while the backup runs (goal: no stall over 50 ms, so the ledge stays smooth);
//   stall_cpu_ms    the main thread's CPU time within that gap: near the gap, the thread was
//                   working; far below it, it was waiting or not scheduled;
//   rss_growth_MiB  the peak resident size during the backup over the resident size before it
//                   (VmHWM after the peak is reset, less VmRSS; goal: at most 48 MiB);
//   rss_after_MiB   the resident size at the end over the one before;
//   package_MiB     the pet's files on disk, videos included;
//   kept_zip_MiB    the package zip the fake stored.
// The time is the wall time of one backup, registration of the pet included.
//
// The fake runs in a child process forked before anything else starts, so that its memory (it
// keeps every stored object and request body) and its work on the uploads are not the app's. It
// reports each request it received with the monotonic clock's time, and when the heartbeat missed
// its goal (or TARVEL_BENCH_TIMELINE is set) the benchmark prints the gaps over 20 ms against that
// timeline, to tell which stage held the main thread.
//
//   BackupBench [--benchmark_repetitions=N]

#include "BenchProcess.h"
#include "FakeAccountBackend.h"
#include "FakeBackupBackend.h"
#include "FakeCloud.h"
#include "FakeGenerationBackend.h"
#include "TempFolder.h"

#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "backup/CloudBackup.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "generation/GenerationFiles.h"
#include "generation/GenerationResources.h"
#include "platform/Clock.h"
#include "platform/FakeKeychain.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <Files.h>
#include <GenerationProfile.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoro/QCoroTask>

using namespace TarvelKit;

namespace {

constexpr qint64 MiB = 1 << 20;
// Every clip's sheet together, and the kept videos (moves taught with a video of their own).
constexpr qint64 sheetBytes = 28 * MiB;
constexpr int videoMoves = 12;
constexpr qint64 videoBytes = MiB;

double threadCPUms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// ---- the fake, in its own process ----

// Serves until the parent goes; writes "port N", "code C" and "request NS METHOD PATH" lines to `out`.
[[noreturn]] void serveFake(int out)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int argc = 1;
    char name[] = "BackupBench-fake";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    FILE* pipe = fdopen(out, "w");
    FakeCloud cloud;
    cloud.addBucket(QStringLiteral("pet-vault"), false);
    cloud.addBucket(QStringLiteral("pet-media"), true);
    FakeAccountBackend account(cloud);
    account.install();
    FakeGenerationBackend generation(cloud);
    generation.install();
    FakeBackupBackend backup(cloud, &account);
    backup.install();
    QObject::connect(&cloud, &FakeCloud::codeIssued, [pipe](const QString&, const QString& code) {
        std::fprintf(pipe, "code %s\n", qPrintable(code));
        std::fflush(pipe);
    });
    QObject::connect(&backup, &FakeBackupBackend::fileRegistered,
                     [pipe](const QString&, const QString&, const FakeBackupBackend::File& file) {
                         std::fprintf(pipe, "stored %s %lld\n", qPrintable(file.kind), static_cast<long long>(file.bytes));
                         std::fflush(pipe);
                     });
    QObject::connect(&cloud, &FakeCloud::requested, [pipe, &cloud](const FakeCloud::Request& request) {
        std::fprintf(pipe, "request %lld %s %s\n", static_cast<long long>(monotonicNs()), request.method.constData(),
                     qPrintable(request.path));
        std::fflush(pipe);
        // The bodies are not looked at again: keep the fake small.
        cloud.clearLog();
    });
    if (!cloud.listen()) {
        std::fprintf(pipe, "port 0\n");
        std::fflush(pipe);
        _exit(1);
    }
    std::fprintf(pipe, "port %u\n", unsigned(cloud.port()));
    std::fflush(pipe);
    _exit(app.exec());
}

struct FakeProcess {
    pid_t pid = -1;
    FILE* lines = nullptr;
    quint16 port = 0;

    // The next line starting with `word`, its rest; the request lines passed over are kept.
    QByteArray next(const char* word)
    {
        char line[4096];
        while (lines && std::fgets(line, sizeof line, lines)) {
            const QByteArray text = QByteArray(line).trimmed();
            if (text.startsWith(word))
                return text.mid(qstrlen(word) + 1);
            if (text.startsWith("request "))
                requests.append(text.mid(8));
            else if (text.startsWith("stored "))
                stored.append(text.mid(7));
        }
        return {};
    }
    // Reads what is there without waiting.
    void drain()
    {
        const int fd = fileno(lines);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        next("\x01");
        clearerr(lines);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    QList<QByteArray> requests; // "NS METHOD PATH"
    QList<QByteArray> stored;   // "KIND BYTES"

    ~FakeProcess()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

FakeProcess* g_fake = nullptr;

// ---- the app's side ----

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Timers that never fire: the account's polling plays no part here.
struct IdleTimer final : CloudAccountTimer {
    void start(double, std::function<void()>) override {}
    void stop() override {}
};

// Runs a task to its end in an event loop that sleeps while it waits.
template <class T>
std::optional<T> await(QCoro::Task<T> task)
{
    std::optional<T> value;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>* v, bool* d) -> QCoro::Task<> {
        try {
            *v = co_await std::move(t);
        } catch (...) {
        }
        *d = true;
    }(std::move(task), &value, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return value;
}

// Whether a backup ended without a problem.
QCoro::Task<bool> finished(QCoro::Task<std::optional<QString>> task)
{
    const std::optional<QString> problem = co_await std::move(task);
    co_return !problem;
}

struct App {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString temporary = folder.file(QStringLiteral("tmp"));
    QString videos = data + QStringLiteral("/Videos");
    std::unique_ptr<CloudConfig> config;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    FakeKeychain keychain;
    std::unique_ptr<CloudClient> client;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<CloudBackup> backup;
    std::optional<GenerationProfile> profile;
    int pets = 0;

    bool start(quint16 port)
    {
        std::optional<GenerationProfile> slot;
        try {
            profile = GenerationResources::loadProfile(QStringLiteral(TARVEL_SOURCE_RESOURCES "/Generation"), slot);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the generation profile: %s\n", error.what());
            return false;
        }
        QDir().mkpath(temporary);
        CloudConfig::Info info;
        info.cloudURL = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        info.cloudKey = QStringLiteral("fake-project-key");
        config = std::make_unique<CloudConfig>(info, [](const QString&) { return std::optional<QString>(); },
                                               [](const QString&) { return std::optional<QString>(); });
        client = std::make_unique<CloudClient>(*config, clock, keychain);

        CloudAccount::Environment environment;
        environment.isPreview = [] { return false; };
        environment.deviceIdentifier = [] { return std::optional<QString>(QStringLiteral("bench-device")); };
        environment.openURL = [](const QUrl&) { return false; };
        environment.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        environment.checkoutDomain = [] { return QStringLiteral("pay.example.com"); };
        account = std::make_unique<CloudAccount>(*client, settings, clock, std::move(environment));

        const QString email = QStringLiteral("bench@example.com");
        if (!await(account->sendCode(email, true)).value_or(false))
            return false;
        const QByteArray code = g_fake->next("code");
        if (!await(account->verify(email, QString::fromLatin1(code))).value_or(false)
            || account->state() != CloudAccount::State::active) {
            std::fprintf(stderr, "could not sign in to the fake\n");
            return false;
        }

        shelf = std::make_unique<Shelf>(data, QString(), clock, settings);
        CloudBackup::Environment e;
        e.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        const QString videosFolder = videos;
        const QString temporaryFolder = temporary;
        const GenerationProfile kept = *profile;
        e.archives = [videosFolder, temporaryFolder, kept] {
            KeepArchives::Environment s;
            s.videosFolder = videosFolder;
            s.temporaryFolder = temporaryFolder;
            s.profile = [kept] { return kept; };
            return s;
        };
        const PetCard card{QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("orange")},
                           PetCard::Sex::female, std::nullopt, false, std::nullopt};
        e.card = [card](const ObjectPackage&) { return card; };
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        e.registrar.client = client.get();
        e.registrar.card = e.card;
        e.registrar.languages = e.languages;
        e.temporaryFolder = temporary;
        backup = std::make_unique<CloudBackup>(*client, *account, *shelf, settings, std::move(e));
        return true;
    }

    // Installs a new pet with every move of the profile: a sheet per clip, a real still and pose
    // pictures, the owner's photos, and a kept video for the first moves. Answers its id.
    ObjectID installPet()
    {
        const QString slug = QStringLiteral("bench-%1").arg(++pets, 6, 10, QChar(u'0'));
        const ObjectID id(QStringLiteral("me/") + slug);
        const QString staging = folder.file(QStringLiteral("staging/") + slug);
        ObjectManifest manifest = ObjectManifest::pet(id, LocalizedText{{QStringLiteral("en"), QStringLiteral("Bench")}},
                                                      QStringLiteral("sit"), 0.6, 0.08);
        int clips = 0;
        for (const auto& move : profile->moves)
            clips += int(move.clips().size());
        int n = 0;
        for (const auto& move : profile->moves)
            for (const auto& entry : move.clips()) {
                const QString sheet = GenerationFiles::clipSheet(entry.name);
                manifest.look.clips[entry.name] =
                    Clip(sheet, {FrameRect(0, 0, 256, 256)}, std::nullopt, std::nullopt, 10, entry.span, std::nullopt,
                         std::nullopt, entry.meaning, false, std::nullopt);
                writeTestFile(staging + u'/' + sheet, randomBytes(sheetBytes / clips + ++n));
            }
        QImage picture(1024, 600, QImage::Format_ARGB32);
        picture.fill(QColor(200, 120, 40));
        writeTestFile(staging + QStringLiteral("/look/still.png"), pngBytes(picture));
        for (const QString& pose : {QStringLiteral("sit"), QStringLiteral("stand"), QStringLiteral("lie"),
                                    QStringLiteral("sleep")}) {
            if (pose != u"sit")
                manifest.look.poses[pose] = GenerationFiles::posePicture(pose);
            writeTestFile(staging + u'/' + GenerationFiles::posePicture(pose), pngBytes(picture.scaled(512, 300)));
        }
        writeTestFile(staging + u'/' + GenerationFiles::photo, randomBytes(MiB / 2));
        writeTestFile(staging + u'/' + GenerationFiles::secondPhoto, randomBytes(MiB / 2 + 1));
        ObjectPackage(staging, manifest).save();
        const ObjectPackage installed = shelf->install(staging);
        removeTree(staging);
        for (int i = 0; i < videoMoves && i < int(profile->moves.size()); ++i)
            writeTestFile(videos + u'/'
                              + GenerationFiles::keptVideo(*id.safeFolderName(), profile->moves[size_t(i)].name),
                          randomBytes(videoBytes + i));
        return installed.manifest.id;
    }

    qint64 bytesOnDisk(const ObjectID& id) const
    {
        qint64 total = 0;
        for (const QString& root : {shelf->templateFor(id)->root(), videos + u'/' + *id.safeFolderName()}) {
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                total += it.fileInfo().size();
            }
        }
        return total;
    }
};

App* g_app = nullptr;

void BM_BackUpPet(benchmark::State& state)
{
    double stall = 0, stallCPU = 0, growth = 0, after = 0, size = 0, zip = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        const ObjectID id = g_app->installPet();
        size = std::max(size, double(g_app->bytesOnDisk(id)) / MiB);
        g_fake->drain();
        g_fake->requests.clear();
        g_fake->stored.clear();
        state.ResumeTiming();

        // The heartbeat: the longest gap between two of its ticks, and when each long one ended.
        QElapsedTimer sinceTick;
        double longest = 0, longestCPU = 0, tickCPU = threadCPUms();
        std::vector<std::pair<qint64, double>> gaps; // end (monotonic ns), length (ms)
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(5);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            const double cpu = threadCPUms();
            if (gap > longest) {
                longest = gap;
                longestCPU = cpu - tickCPU;
            }
            tickCPU = cpu;
            if (gap > 20)
                gaps.emplace_back(monotonicNs(), gap);
            sinceTick.restart();
        });

        const qint64 before = statusKiB("VmRSS:");
        resetPeak();
        const qint64 startedNs = monotonicNs();
        QElapsedTimer wall;
        wall.start();
        sinceTick.start();
        heartbeat.start();
        const bool backedUp = await(finished(g_app->backup->backUp(id))).value_or(false);
        heartbeat.stop();
        if (!backedUp) {
            state.SkipWithError("the backup failed");
            break;
        }
        const double seconds = wall.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        const qint64 peak = statusKiB("VmHWM:");
        const qint64 end = statusKiB("VmRSS:");

        if (longest > stall) {
            stall = longest;
            stallCPU = longestCPU;
        }
        growth = std::max(growth, (peak - before) / 1024.0);
        after = std::max(after, (end - before) / 1024.0);

        state.PauseTiming();
        g_fake->drain();
        if (g_app->backup->problem() || g_fake->stored.size() != 3)
            failed = true;
        for (const QByteArray& file : g_fake->stored)
            if (file.startsWith("package "))
                zip = std::max(zip, file.mid(8).toDouble() / MiB);
        if (longest > 50 || qEnvironmentVariableIsSet("TARVEL_BENCH_TIMELINE")) {
            std::printf("main-thread gaps over 20 ms (ms after the start, length) against the fake's requests:\n");
            std::vector<std::pair<qint64, QByteArray>> timeline;
            for (const auto& [at, gap] : gaps)
                timeline.emplace_back(at, QByteArray::number(gap, 'f', 1) + " ms gap ended");
            for (const QByteArray& r : g_fake->requests)
                {
                const qsizetype space = r.indexOf(' ');
                timeline.emplace_back(r.left(space).toLongLong(), "request " + r.mid(space + 1));
            }
            std::sort(timeline.begin(), timeline.end());
            for (const auto& [at, what] : timeline)
                std::printf("  %8.1f  %s\n", (at - startedNs) / 1e6, what.constData());
        }
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("the backup did not complete");
    state.counters["stall_ms"] = stall;
    state.counters["stall_cpu_ms"] = stallCPU;
    state.counters["rss_growth_MiB"] = growth;
    state.counters["rss_after_MiB"] = after;
    state.counters["package_MiB"] = size;
    state.counters["kept_zip_MiB"] = zip;
}

} // namespace

BENCHMARK(BM_BackUpPet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    // The fake first, before any thread exists here.
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    FakeProcess fake;
    fake.pid = fork();
    if (fake.pid == 0) {
        close(fds[0]);
        serveFake(fds[1]);
    }
    close(fds[1]);
    fake.lines = fdopen(fds[0], "r");
    g_fake = &fake;
    fake.port = quint16(fake.next("port").toUInt());
    if (fake.port == 0) {
        std::fprintf(stderr, "the fake did not start\n");
        return 1;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("com.mivato.tarvel.cloud.debug=false\ncom.mivato.tarvel.cloud.info=false"));
    QGuiApplication app(argc, argv);
    App rig;
    if (!rig.start(fake.port))
        return 1;
    g_app = &rig;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
