// The sticker maker on large input:
// - reading a 100-frame 4000 × 4000 GIF into a sticker piece: time, and how much memory reading adds
//   at its peak (goal: at most 200 MB; 36 frames kept at full size would be 2.3 GB);
// - making the package of a 36-frame strip on the main thread: PNG, sheet, manifest, install and
//   placement (goal: at most 150 ms).
//
// The GIF is written by a child process before anything else runs, so the peak resident size
// measured here holds nothing of its making.
#include "TestVideo.h"
#include "pictures/Cutout.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "studio/Stickers.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString g_animation;
double g_peakBefore = 0;

double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A subject on a plain ground, moving a little from frame to frame.
QImage frame(QSize size, int i)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(QColor(200, 210, 220));
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 4 + i * 8, size.height() / 4, size.width() / 2, size.height() / 2),
                     QColor(150, 70, 40));
    return image;
}

void writeAnimationInAChild(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            TestVideo video;
            video.container = TestVideo::Container::gif;
            video.size = QSize(4000, 4000);
            video.frameCount = 100;
            video.fpsNumerator = 10;
            video.frame = [&](int i) { return frame(video.size, i); };
            video.write(path);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("could not write the animation");
}

class NothingFound final : public Segmenter {
public:
    QImage foregroundMask(const QImage&) const override { return {}; }
};

void BM_LoadLargeAnimation(benchmark::State& state)
{
    const NothingFound nothing;
    std::size_t frames = 0;
    for (auto _ : state) {
        const std::optional<Stickers::Piece> piece = Stickers::read(g_animation, {}, nothing);
        if (!piece || !piece->strip) {
            state.SkipWithError("no piece");
            return;
        }
        frames = piece->strip->frames.size();
    }
    state.counters["frames"] = double(frames);
    state.counters["peak_added_MB"] = peakResidentMB() - g_peakBefore;
}

void BM_MakePackage36Frames(benchmark::State& state)
{
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    ManualClock clock;
    Shelf shelf(folder.filePath(QStringLiteral("data")), QString(), clock, settings);
    const QString temporary = folder.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    std::vector<QImage> images;
    for (int i = 0; i < 36; ++i)
        images.push_back(frame(QSize(384, 256), i));
    Stickers::Piece piece;
    piece.strip = FrameStrip::makeSheet(images, Stickers::cellHeight, 12);
    piece.still = piece.strip->first;
    for (auto _ : state) {
        const TarvelKit::ObjectID id = Stickers::makePackage(piece, QStringLiteral("Wave"), TarvelKit::PieceKind::ornament,
                                                             true, shelf, {}, temporary);
        benchmark::DoNotOptimize(id);
    }
    state.counters["placed"] = double(shelf.instances().size());
}

} // namespace

BENCHMARK(BM_LoadLargeAnimation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MakePackage36Frames)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    g_animation = folder.filePath(QStringLiteral("large.gif"));
    writeAnimationInAChild(g_animation);
    QCoreApplication app(argc, argv);
    g_peakBefore = peakResidentMB();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
