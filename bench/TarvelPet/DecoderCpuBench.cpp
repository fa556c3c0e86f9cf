// What the hardest pictures the decoder reads cost its CPU, decoded here as tarvelpet-decoder
// decodes them (PictureDecoder): the largest 16-bit RGBA PNG the limits allow (12000 × 10000,
// half transparent) brought down to 512 pixels, 998 compressed text chunks before a small PNG,
// thirty transparent GIF frames of 4096 × 4096 (eight kept at 512 pixels), 600 transparent GIF
// images far wider than their screen, and an animated WebP at the limits (8 frames of 4096 × 4096,
// lossless and lossy, each kept at 512 pixels). Goal: each within 60 % of the CPU its request is
// given (4 s, or what the work its header announces is worth: 29 s for the WebPs), so that a
// reading is never cut short on one run and not on the next: at most 2,400 ms of CPU, 17,400 ms
// for the WebPs.
// Google Benchmark's "CPU" column is the process's CPU time (every thread), per reading.
//
// Run: build/bench/DecoderCpuBench (on a shared machine: taskset -c <one core> build/bench/DecoderCpuBench)
#include "HostilePictures.h"
#include "pictures/PictureDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

QByteArray g_deep, g_text, g_ball, g_wide, g_webp, g_webpLossy;

void decode(benchmark::State& state, const QByteArray& bytes, DecoderProtocol::Request request, DecoderProtocol::Outcome expected)
{
    for (auto _ : state) {
        QBuffer input;
        input.setData(bytes);
        input.open(QIODevice::ReadOnly);
        const PictureDecoder::Result result = PictureDecoder::decode(request, input);
        if (result.outcome != expected)
            state.SkipWithError("not the outcome expected");
        state.counters["frames"] = result.count;
        benchmark::DoNotOptimize(result.images.data());
    }
}

DecoderProtocol::Request request(DecoderProtocol::Kind kind, int maxPixelSize, int keep = 0)
{
    DecoderProtocol::Request r;
    r.kind = kind;
    r.maxPixelSize = maxPixelSize;
    r.keep = keep;
    return r;
}

using DecoderProtocol::Kind;
using DecoderProtocol::Outcome;

void BM_DeepRgbaPng12000At512(benchmark::State& state) { decode(state, g_deep, request(Kind::picture, 512), Outcome::picture); }
void BM_TextChunks998(benchmark::State& state) { decode(state, g_text, request(Kind::picture, 0), Outcome::picture); }
void BM_TransparentGif4096x30(benchmark::State& state) { decode(state, g_ball, request(Kind::frames, 512, 8), Outcome::picture); }
void BM_WideTransparentGif600(benchmark::State& state) { decode(state, g_wide, request(Kind::frames, 0, 4), Outcome::picture); }
void BM_AnimatedWebP4096x8(benchmark::State& state) { decode(state, g_webp, request(Kind::frames, 512, 8), Outcome::picture); }
void BM_AnimatedWebPLossy4096x8(benchmark::State& state) { decode(state, g_webpLossy, request(Kind::frames, 512, 8), Outcome::picture); }

BENCHMARK(BM_DeepRgbaPng12000At512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TextChunks998)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TransparentGif4096x30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_WideTransparentGif600)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AnimatedWebP4096x8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AnimatedWebPLossy4096x8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PictureDecoder::loadDecoders(false);
    g_deep = HostilePictures::deepPicture();
    g_text = HostilePictures::png({.size = {100, 100}, .before = HostilePictures::textBomb(998)});
    g_ball = HostilePictures::largeBallGif(30);
    g_wide = HostilePictures::wideImagesGif(600);
    g_webp = HostilePictures::animatedWebP(QSize(4096, 4096), 8);
    g_webpLossy = HostilePictures::animatedWebP(QSize(4096, 4096), 8, 90);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
