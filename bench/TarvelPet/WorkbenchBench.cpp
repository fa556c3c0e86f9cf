// A pet's workbench (Workbench.qml over WorkbenchModel) with the shipped generation profile and the
// demo cat, in a 1000 × 900 window drawn with the software renderer, while the pet's training job
// changes every 100 ms (the forge announces its jobs as a running job does at each step). For each
// update: the main-thread time from the announcement until the page's bindings and cards are
// redone, the same up to the next frame, and the files the process opened meanwhile (goal: 0; the
// package comes from the Shelf, the profile and the demo cat from their caches). Goal: at most
// 8 ms per update. Prints the medians and the worst of each.
//
// Usage: WorkbenchBench [updates, default 100]. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "FrameWait.h"
#include "generation/GenerationResources.h"
#include "generation/PetForge.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "ui/QmlEngineSetup.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "world/MyPieceModel.h"
#include "ui/TarvelIconProvider.h"
#include "world/Shelf.h"

#include <Files.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <vector>

// Every file the process opens goes through these, so an update's opens can be counted.
namespace {
std::atomic<long> benchOpens{0};

template <class F>
F benchNext(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
int open(const char* path, int flags, ...)
{
    ++benchOpens;
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    static const auto real = benchNext<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}
int open64(const char* path, int flags, ...)
{
    ++benchOpens;
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    static const auto real = benchNext<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...)
{
    ++benchOpens;
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    static const auto real = benchNext<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...)
{
    ++benchOpens;
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    static const auto real = benchNext<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}
FILE* fopen(const char* path, const char* mode)
{
    ++benchOpens;
    static const auto real = benchNext<FILE* (*)(const char*, const char*)>("fopen");
    return real(path, mode);
}
FILE* fopen64(const char* path, const char* mode)
{
    ++benchOpens;
    static const auto real = benchNext<FILE* (*)(const char*, const char*)>("fopen64");
    return real(path, mode);
}
}

namespace {

} // namespace

int main(int argc, char* argv[])
{
    offscreenSoftwareUnlessTold();
    QGuiApplication app(argc, argv);
    const int updates = argc > 1 ? std::max(1, atoi(argv[1])) : 100;

    // The counting works: opening a file counts.
    {
        const long before = benchOpens;
        QFile probe(generationProfilePath());
        if (!probe.open(QIODevice::ReadOnly) || benchOpens == before) {
            std::fprintf(stderr, "file opens cannot be counted here\n");
            return 1;
        }
    }

    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    SystemClock clock;
    Shelf shelf(data, QString(), clock, settings);
    // The pet: a copy of the demo cat, placed, with a training job for three packs waiting.
    const TarvelKit::ObjectID pet = shelf.installCopy(demoCatFolder(), QStringLiteral("Miso"));
    shelf.place(pet);
    const TarvelKit::GenerationProfile profile = loadGenerationProfile();
    QStringList packs;
    for (size_t i = 0; i < profile.packs.size() && packs.size() < 3; ++i)
        packs.append(QLatin1Char('"') + profile.packs[profile.packs.size() - 1 - i].id + QLatin1Char('"'));
    TarvelKit::writeFileAtomically(data + QStringLiteral("/training.json"),
                                   QStringLiteral(R"([{"id": "%1", "packs": [%2]}])").arg(pet.rawValue, packs.join(u',')).toUtf8());
    Studio studio(shelf, settings, clock, data, Studio::Environment{});
    PetForge forge(shelf, settings, data, PetForge::Environment{});
    QElapsedTimer upkeep;
    upkeep.start();
    while (!forge.upkeepDone() && upkeep.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!forge.job(pet)) {
        std::fprintf(stderr, "the pet's job did not come back\n");
        return 1;
    }
    StudioPageEnvironment::app() = {&studio, &shelf, &forge};
    MyPieceEnvironment::app().shelf = &shelf;

    QQmlEngine engine;
    prepareEngine(engine);
    registerIconProvider(engine);
    QQuickWindow window;
    window.resize(1000, 900);
    QQmlComponent component(&engine);
    component.setData(QStringLiteral(R"(
        import QtQuick
        import TarvelPet
        Workbench { width: 1000; height: 900; pieceId: "%1" }
    )")
                          .arg(pet.rawValue)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/bench/Workbench.qml")));
    const std::unique_ptr<QObject> root = showFirstFrame(component, window);
    if (!root)
        return 1;
    // A first update warms the caches the page keeps (the profile, the demo cat).
    emit forge.jobsChanged();
    waitForFrame(window);

    std::vector<double> update, toFrame;
    std::vector<long> opens, opensWithFrame;
    QTimer step;
    step.setInterval(100);
    QObject::connect(&step, &QTimer::timeout, [&] {
        const long before = benchOpens;
        QElapsedTimer t;
        t.start();
        emit forge.jobsChanged();
        update.push_back(double(t.nsecsElapsed()) / 1e6);
        opens.push_back(benchOpens - before);
        window.update();
        waitForFrame(window);
        toFrame.push_back(double(t.nsecsElapsed()) / 1e6);
        opensWithFrame.push_back(benchOpens - before);
        if (int(update.size()) >= updates)
            app.quit();
    });
    step.start();
    app.exec();

    const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("%d updates of a pet's workbench (%zu packs, a job for 3): update %.2f ms median, %.2f ms worst; "
                "with the frame %.2f ms median, %.2f ms worst; files opened per update: %ld at most, %ld with the frame "
                "(goals: 8 ms, 0)\n",
                int(update.size()), profile.packs.size(), median(update), worst(update), median(toFrame),
                worst(toFrame), *std::max_element(opens.begin(), opens.end()),
                *std::max_element(opensWithFrame.begin(), opensWithFrame.end()));
    return 0;
}
