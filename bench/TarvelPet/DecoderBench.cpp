// Decoding outside pictures in the app's own process against through the picture decoder
// (tarvelpet-decoder, a bounded process of its own, kept warm by DecoderPool), side by side in one
// run: a 512-pixel PNG and a 1024-pixel JPEG, each read whole from a file (and, for the figures
// only, a 4096-pixel JPEG, the largest picture a decoding holds). "InProcess" runs the
// decoder's own decoding (PictureDecoder) here; "ThroughDecoder" is Raster's route, which every
// picture from outside takes: the file's descriptor handed over, the pixels back in shared memory.
// Both touch the pixels they get (a byte of every 64, so every cache line of them), as a caller that
// draws them does. Goal: the decoder within 1.5 × of the in-process time, a warm decoder and nothing
// set up for each picture; the figure is printed at the end ("through the decoder / in process"):
// each way warmed first, then timed in blocks of its own, the blocks of the two ways taking turns
// so that a machine busy with other work slows both alike; the figure is the ratio of the two
// medians over every block, with the lowest and highest ratio of single rounds beside it (a
// steady figure has them close) and the machine's load average. Google Benchmark's own lines are
// the aggregates of a few repetitions.
//
// Run: build/bench/DecoderBench (on a shared machine: taskset -c <two cores> build/bench/DecoderBench)
#include "pictures/PictureDecoder.h"
#include "pictures/Raster.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

QString g_png;
QString g_jpeg;
QString g_largeJpeg;

// Something like a photo: soft gradients and grain.
QImage photoLike(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(17)) - 8;
            line[x] = qRgba(std::clamp(150 + 60 * x / size.width() + grain, 0, 255),
                            std::clamp(170 - 50 * y / size.height() + grain, 0, 255), std::clamp(190 + grain, 0, 255),
                            std::clamp(200 + grain * 4, 0, 255));
        }
    }
    return image;
}

void write(const QImage& image, const QString& path, const char* format)
{
    QImageWriter writer(path, format);
    writer.setQuality(90);
    writer.write(image);
}

// A byte of every 64 of every row: every cache line of the pixels, as a caller that draws them
// reads them.
int touch(const QImage& image)
{
    int sum = 0;
    const qsizetype line = image.width() * image.depth() / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (qsizetype x = 0; x < line; x += 64)
            sum += row[x];
    }
    return sum;
}

// One picture decoded here; -1 when it is not.
int decodeHere(const QString& path)
{
    DecoderProtocol::Request request;
    request.kind = DecoderProtocol::Kind::picture;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const PictureDecoder::Result result = PictureDecoder::decode(request, file);
    return result.images.empty() ? -1 : touch(result.images.front());
}

int decodeThere(const QString& path)
{
    const QImage image = Raster::read(path);
    return image.isNull() ? -1 : touch(image);
}

void inProcess(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        const int sum = decodeHere(path);
        if (sum < 0)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(sum);
    }
}

void throughDecoder(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        const int sum = decodeThere(path);
        if (sum < 0)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(sum);
    }
}

template<typename Call>
double microseconds(Call call)
{
    QElapsedTimer clock;
    clock.start();
    if (call() < 0)
        std::printf("not decoded\n");
    return double(clock.nsecsElapsed()) / 1000.0;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// Each way's times for one picture: `warm` runs first, not counted, then `runs` runs one after the
// other.
template<typename Call>
void timeBlock(std::vector<double>& times, int warm, int runs, Call call)
{
    for (int i = 0; i < warm; ++i)
        microseconds(call);
    for (int i = 0; i < runs; ++i)
        times.push_back(microseconds(call));
}

// The figure the goal is about: the medians of the two ways over `rounds` rounds, each round a
// warmed block of one way, then of the other.
void printFigures()
{
    struct Figure {
        const char* name;
        QString path;
        int rounds;
        int runs;
        const char* goal;
    };
    constexpr int warm = 3;
    for (const auto& [name, path, rounds, runs, goal] : {Figure{"512 px PNG", g_png, 6, 20, "goal 1.5 x"},
                                                         Figure{"1024 px JPEG", g_jpeg, 6, 20, "goal 1.5 x"},
                                                         Figure{"4096 px JPEG", g_largeJpeg, 3, 4, "no goal"}}) {
        std::vector<double> here, there, ratios;
        for (int round = 0; round < rounds; ++round) {
            std::vector<double> roundHere, roundThere;
            timeBlock(roundHere, warm, runs, [&] { return decodeHere(path); });
            timeBlock(roundThere, warm, runs, [&] { return decodeThere(path); });
            ratios.push_back(median(roundThere) / median(roundHere));
            here.insert(here.end(), roundHere.begin(), roundHere.end());
            there.insert(there.end(), roundThere.begin(), roundThere.end());
        }
        const double h = median(here), t = median(there);
        const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-13s in process %8.0f us, through the decoder %8.0f us: %.2f x, rounds %.2f-%.2f x (%s; load %s)\n",
                    name, h, t, t / h, *lowest, *highest, goal, loadAverage().constData());
    }
}

void BM_Png512_InProcess(benchmark::State& state) { inProcess(state, g_png); }
void BM_Png512_ThroughDecoder(benchmark::State& state) { throughDecoder(state, g_png); }
void BM_Jpeg1024_InProcess(benchmark::State& state) { inProcess(state, g_jpeg); }
void BM_Jpeg1024_ThroughDecoder(benchmark::State& state) { throughDecoder(state, g_jpeg); }

BENCHMARK(BM_Png512_InProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Png512_ThroughDecoder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Jpeg1024_InProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Jpeg1024_ThroughDecoder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_png = folder.filePath(QStringLiteral("picture.png"));
    g_jpeg = folder.filePath(QStringLiteral("photo.jpg"));
    write(photoLike({512, 512}, 1), g_png, "png");
    write(photoLike({1024, 1024}, 2).convertToFormat(QImage::Format_RGB32), g_jpeg, "jpeg");
    // The largest a picture comes out (the budget, 64 MiB of pixels), for the figures only.
    g_largeJpeg = folder.filePath(QStringLiteral("large.jpg"));
    write(photoLike({4096, 4096}, 3).convertToFormat(QImage::Format_RGB32), g_largeJpeg, "jpeg");
    // The same plug-ins loaded here as in the decoder.
    PictureDecoder::loadDecoders(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    return 0;
}
