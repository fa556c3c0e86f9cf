// The starter cat's life video, rendered as the app does: the artwork gathered on the main thread,
// the 240 frames drawn and encoded (FFmpeg through the media module) on a worker, while a 5 ms
// heartbeat runs on the main thread. Prints:
//   gather_ms   gathering the artwork on the main thread;
//   wall_s      the rendering's wall time (goal: at most 15 s on 2 cores);
//   stall_ms    the longest gap between two heartbeat ticks while it renders, less the 5 ms period
//               (goal: none over 50 ms);
//   growth_mb   the peak resident memory over the resident memory before (goal: at most 150 MB);
//   bytes       the size of the movie.
// Run by bench/pet-video, which pins it to two cores.
//
//   PetVideoBench [--folder DIR]

#include "BenchProcess.h"
#include "pets/PetVideo.h"
#include "platform/VideoSink.h"

#include <ObjectPackage.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include <QCoro/QCoroTask>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption folderOption("folder", "Where the movie goes.", "DIR", QDir::tempPath());
    parser.addOptions({folderOption});
    parser.process(app);

    const TarvelKit::ObjectPackage cat =
        TarvelKit::ObjectPackage::load(QStringLiteral(TARVEL_SOURCE_RESOURCES "/Starter/tarvel__black-cat"));
    QTemporaryDir folder(parser.value(folderOption) + QStringLiteral("/tarvel-pet-video-XXXXXX"));
    const QString destination = folder.path() + QStringLiteral("/cat.mp4");

    // Opening the media module is part of the first video's cost, not of the memory it keeps.
    media::engine();
    const qint64 before = statusKiB("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    PetVideo::Artwork art = PetVideo::artwork(cat, PetVideo::Kind::life, {{QStringLiteral("en")}, PetVideo::dockIcons(), QStringLiteral("tarvelpet.app")});
    const double gatherMs = double(clock.nsecsElapsed()) / 1e6;

    qint64 longest = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, beat.restart());
    });

    bool done = false;
    QString failure;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await PetVideo::renderInBackground(std::move(art), destination, PetVideo::Kind::life,
                                                  FFmpegVideoSink::factory());
        } catch (const TarvelKit::Error& error) {
            failure = error.describe();
        }
        done = true;
        app.quit();
    };
    clock.restart();
    beat.start();
    heartbeat.start();
    run();
    if (!done)
        app.exec();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    heartbeat.stop();
    if (!failure.isEmpty()) {
        std::printf("failed: %s\n", qPrintable(failure));
        return 1;
    }
    const qint64 peak = statusKiB("VmHWM:");
    std::printf("gather_ms: %.1f\n", gatherMs);
    std::printf("wall_s: %.2f\n", wall);
    std::printf("stall_ms: %lld\n", static_cast<long long>(std::max<qint64>(longest - 5, 0)));
    std::printf("growth_mb: %.1f\n", double(peak - before) / 1024.0);
    std::printf("bytes: %lld\n", static_cast<long long>(QFileInfo(destination).size()));
    return 0;
}
