// The generation engine's video work at the sizes users bring:
// - a moving sticker made of a 10 s 1080p clip: FrameStrip::make with 36 frames at most, 256 pixels
//   high, 12 a second, each frame's subject cut out (goal: under 4 s);
// - the same without the cut-out (a segmenter that finds nothing), to tell reading from cutting;
// - MoveCut::cut of a 5 s 720p move that loops (goal: under 1.5 s, peak memory growth under
//   150 MB, the counter "peakMB") and of a 5 s 720p walk (reported).
//
// The clips are ordinary 4:2:0 H.264 movies at 24 fps, written by the benchmark before anything is
// timed: a drawn pet walking across a chroma-green backdrop, breathing, or walking on the spot.
#include "BenchProcess.h"
#include "generation/FrameStrip.h"
#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"

#include <TestVideo.h>

#include <ObjectPackage.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QCoroTask>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

QString g_clip; // the 10 s 1080p movie
QString g_loop; // a 5 s 720p move breathing on the spot
QString g_walk; // a 5 s 720p walk on the spot
QString g_package; // a pet package with the pose's canvas picture

void writeMove(const QString& path, const std::function<TestPet(int)>& pet)
{
    TestVideo video;
    video.size = QSize(1280, 720);
    video.fpsNumerator = 24;
    video.frameCount = 120;
    video.lossless = false;
    video.frame = [size = video.size, pet](int i) { return pet(i).frame(size); };
    video.write(path);
}

void cutMove(benchmark::State& state, const QString& video, TarvelKit::GenerationProfile::MoveSpec::Kind kind)
{
    TarvelKit::GenerationProfile::MoveSpec spec;
    spec.name = QStringLiteral("move");
    spec.kind = kind;
    spec.fps = 12;
    spec.pose = QStringLiteral("stand");
    const TarvelKit::ObjectPackage package(g_package, {});
    double peak = 0;
    size_t clips = 0;
    for (auto _ : state) {
        resetPeak();
        const double before = double(statusKiB("VmRSS:"));
        const auto made = QCoro::waitFor(MoveCut::cut(spec, video, PetCanvas::make(900), package, true));
        peak = std::max(peak, double(statusKiB("VmHWM:")) - before);
        clips = made.size();
        benchmark::DoNotOptimize(made.data());
    }
    state.counters["peakMB"] = peak / 1024;
    state.counters["clips"] = double(clips);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}

void BM_MoveCutLoop5s720p(benchmark::State& state) { cutMove(state, g_loop, TarvelKit::GenerationProfile::MoveSpec::Kind::loop); }
void BM_MoveCutGait5s720p(benchmark::State& state) { cutMove(state, g_walk, TarvelKit::GenerationProfile::MoveSpec::Kind::gait); }

void writeClip(const QString& path)
{
    TestVideo video;
    video.size = QSize(1920, 1080);
    video.fpsNumerator = 24;
    video.frameCount = 240;
    video.lossless = false;
    video.frame = [size = video.size](int i) {
        TestPet pet;
        pet.left = 300 + 4.5 * i;
        pet.stride = (i % 12 < 6 ? 1.0 : -1.0) * (1.0 - double(i % 6) / 3.0);
        return pet.frame(size);
    };
    video.write(path);
}

void BM_FrameStrip10s1080p(benchmark::State& state)
{
    qint64 frames = 0;
    for (auto _ : state) {
        const FrameStripResult strip = FrameStrip::make(g_clip, 36, 256, 12);
        frames = qint64(strip.frames.size());
        benchmark::DoNotOptimize(strip.sheet.data());
    }
    state.counters["frames"] = double(frames);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}

// Finds no subject, so every frame goes on the sheet whole.
class NoSubject : public Segmenter {
public:
    QImage foregroundMask(const QImage&) const override { return {}; }
};

void BM_FrameStrip10s1080pWithoutCutOut(benchmark::State& state)
{
    const NoSubject segmenter;
    for (auto _ : state) {
        const FrameStripResult strip = FrameStrip::make(g_clip, 36, 256, 12, {}, segmenter);
        benchmark::DoNotOptimize(strip.sheet.data());
    }
}

} // namespace

BENCHMARK(BM_MoveCutLoop5s720p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MoveCutGait5s720p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FrameStrip10s1080pWithoutCutOut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FrameStrip10s1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_clip = folder.filePath(QStringLiteral("clip.mp4"));
    g_loop = folder.filePath(QStringLiteral("loop.mp4"));
    g_walk = folder.filePath(QStringLiteral("walk.mp4"));
    g_package = folder.filePath(QStringLiteral("pet"));
    try {
        writeClip(g_clip);
        writeMove(g_loop, [](int i) {
            TestPet pet;
            pet.height = 360 + 24 * std::sin(2 * M_PI * i / 24.0);
            return pet;
        });
        writeMove(g_walk, [](int i) { return walkingPet(TestPet(), i, 24, 96); });
        Raster::writePNG(TestPet().canvasPicture(), g_package + QStringLiteral("/source/canvas/stand.png"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "could not write the clip: %s\n", error.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
