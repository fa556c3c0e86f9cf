// A cloud pose step on the fake backend, from the downloaded plate to the installed pose: the
// main thread's CPU time from the moment the result is fetched until the pose is in the package
// (goal: at most 100 ms), and the longest time the main thread was busy without returning to the
// event loop over the same span. The step is one saved from an earlier run, so every iteration
// downloads a fresh 1904 × 1088 picture over https, turns it into a plate, lays it on the canvas
// and replaces the pet package. The fake backend runs on the main thread too, so the figures
// include its share of the download. The task runs in an event loop that sleeps while it waits,
// as the app's does (the tests' spinning loop would count its own turns).
//
//   CloudStepBench [iterations]

#include "../../tests/TarvelPet/generation/CloudGeneratorWorld.h"

#include "generation/GenerationFiles.h"
#include "generation/PetCanvas.h"
#include "pictures/Raster.h"

#include <TestVideo.h>

#include <JSONValue.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double threadCPUms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs a task to its end in an event loop that sleeps while nothing happens, as the app's does.
QCoro::Task<> finish(QCoro::Task<> task, QEventLoop* loop, bool* failed, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failed = true;
    }
    *done = true;
    loop->quit();
}

bool runInLoop(QCoro::Task<> task)
{
    QEventLoop loop;
    bool failed = false;
    bool done = false;
    QCoro::Task<> running = finish(std::move(task), &loop, &failed, &done);
    if (!done)
        loop.exec();
    return !failed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    World w;
    TempFolder certificates;
    if (!w.backend.serveResults(certificates.path())) {
        std::fprintf(stderr, "could not serve results over https\n");
        return 1;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(w.backend.authority());
    QSslConfiguration::setDefaultConfiguration(tls);

    const QString root = w.shelf.templateFor(w.pet)->root();
    writeTestFile(root + u'/' + GenerationFiles::canvasRecord,
                  JSONValue(PetCanvas::make(900).encode()).serialized(JSONFormat::compact()));
    const QImage onCanvas = TestPet().canvasPicture();
    Raster::writePNG(onCanvas.copy(PetCanvas::boxLeft, 160, PetCanvas::boxWidth, PetCanvas::boxHeight),
                     root + u'/' + GenerationFiles::plate(QStringLiteral("sit")));
    Raster::writePNG(onCanvas, root + u'/' + GenerationFiles::canvasPicture(QStringLiteral("sit")));
    w.generator->saveEntry(QStringLiteral("job-1"), w.pet.rawValue, CloudGenerator::openJobsKey());
    w.backend.putResult(QStringLiteral("pose"), pngBytes(onCanvas));

    // The longest stretch between two turns of the event loop.
    QElapsedTimer sinceTurn;
    double longestTurn = 0;
    bool measuring = false;
    // A timer that fires at every turn; it keeps the main thread busy, so the CPU time is taken
    // in runs without it.
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (measuring)
            longestTurn = std::max(longestTurn, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });

    double fetchedAt = 0;
    w.backend.onResult = [&](const QString&) {
        fetchedAt = threadCPUms();
        longestTurn = 0;
        sinceTurn.restart();
        measuring = true;
    };

    std::vector<double> cpu, turns, whole;
    for (int i = 0; i < 2 * iterations; ++i) {
        const bool timing = i < iterations; // CPU time first, then the turns
        if (!timing && !ticker.isActive())
            ticker.start();
        const QString step = QStringLiteral("saved-%1").arg(i);
        w.generator->rememberStep(step, CloudGenerator::poseKey(QStringLiteral("stand")), w.pet);
        w.backend.scriptStatus(step, {w.backend.succeeded(QStringLiteral("pose"))});
        const double started = threadCPUms();
        const bool succeeded = runInLoop(w.generator->learnPose(QStringLiteral("stand"), w.pet, profile(), JobContext{}));
        const double ended = threadCPUms();
        measuring = false;
        if (!succeeded || w.backend.resultRequests().size() != i + 1) {
            std::fprintf(stderr, "the pose step failed\n");
            return 1;
        }
        if (timing) {
            cpu.push_back(ended - fetchedAt);
            whole.push_back(ended - started);
        } else {
            turns.push_back(longestTurn);
        }
    }

    std::printf("pose step, downloaded plate to installed pose, %d iterations\n", iterations);
    std::printf("  main-thread CPU: median %.1f ms, max %.1f ms (goal <= 100 ms)\n", median(cpu),
                *std::max_element(cpu.begin(), cpu.end()));
    std::printf("  longest main-thread turn: median %.1f ms, max %.1f ms\n", median(turns),
                *std::max_element(turns.begin(), turns.end()));
    std::printf("  whole step (status poll included), main-thread CPU: median %.1f ms\n", median(whole));
    return 0;
}
