// Decoding outside pictures in the app's own process against through the picture decoder
// (tarvelpet-decoder, a bounded process of its own, kept warm by DecoderPool), side by side in one
// run: a 512-pixel PNG and a 1024-pixel JPEG, each read whole from a file (and, for the figures
// only, a 4096-pixel JPEG, the largest picture a decoding holds). "InProcess" runs the
// decoder's own decoding (PictureDecoder) here; "ThroughDecoder" is Raster's route, which every
// picture from outside takes: the file's descriptor handed over, the pixels back in shared memory.
// Both touch the pixels they get (a byte of every 64, so every cache line of them), as a caller that
// draws them does. Goal: the decoder within 1.5 × of the in-process time, a warm decoder and nothing
// set up for each picture; the figure is printed at the end ("through the decoder / in process"),
// from the two ways timed in turn, so that a machine busy with other work slows both alike, with
// the machine's load average beside it.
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

// The figure the goal is about: the medians of the two ways, each picture read one way then the
// other, `runs` times.
void printFigures()
{
    struct Figure {
        const char* name;
        QString path;
        int runs;
        const char* goal;
    };
    for (const auto& [name, path, runs, goal] : {Figure{"512 px PNG", g_png, 100, "goal 1.5 x"},
                                                 Figure{"1024 px JPEG", g_jpeg, 100, "goal 1.5 x"},
                                                 Figure{"4096 px JPEG", g_largeJpeg, 12, "no goal"}}) {
        std::vector<double> here, there;
        for (int i = 0; i < runs; ++i) {
            here.push_back(microseconds([&] { return decodeHere(path); }));
            there.push_back(microseconds([&] { return decodeThere(path); }));
        }
        const double h = median(here), t = median(there);
        std::printf("%-13s in process %8.0f us, through the decoder %8.0f us: %.2f x (%s; load %s)\n", name, h, t,
                    t / h, goal, loadAverage().constData());
    }
}

void BM_Png512_InProcess(benchmark::State& state) { inProcess(state, g_png); }
void BM_Png512_ThroughDecoder(benchmark::State& state) { throughDecoder(state, g_png); }
void BM_Jpeg1024_InProcess(benchmark::State& state) { inProcess(state, g_jpeg); }
void BM_Jpeg1024_ThroughDecoder(benchmark::State& state) { throughDecoder(state, g_jpeg); }

BENCHMARK(BM_Png512_InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png512_ThroughDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg1024_InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg1024_ThroughDecoder)->Unit(benchmark::kMillisecond);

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
