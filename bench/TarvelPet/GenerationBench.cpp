// The generation engine's video work at the sizes users bring:
// - a moving sticker made of a 10 s 1080p clip: FrameStrip::make with 36 frames at most, 256 pixels
//   high, 12 a second, each frame's subject cut out (goal: under 4 s);
// - the same without the cut-out (a segmenter that finds nothing), to tell reading from cutting.
//
// The clip is an ordinary 4:2:0 H.264 movie at 24 fps, written by the benchmark before anything is
// timed: a drawn pet walking across a chroma-green backdrop.
#include "generation/FrameStrip.h"
#include "pictures/Cutout.h"

#include <TestVideo.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <thread>

namespace {

QString g_clip; // the 10 s 1080p movie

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

BENCHMARK(BM_FrameStrip10s1080pWithoutCutOut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FrameStrip10s1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_clip = folder.filePath(QStringLiteral("clip.mp4"));
    try {
        writeClip(g_clip);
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
