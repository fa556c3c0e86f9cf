// The picture helpers' costs on photos of the sizes users bring:
// - a 1,024-pixel thumbnail of a 12-megapixel JPEG: time, and how much memory the decoding adds at
//   its peak (a full-size decode needs 48 MB for the pixels alone; a decode at a reduced scale a
//   quarter of that or less);
// - cutting the subject out of a 1024 × 768 photo (goal: under a second).
//
// The JPEG is made by a child process before anything else runs, so the peak resident size
// measured here holds nothing of its making.
#include "pictures/Cutout.h"
#include "pictures/Raster.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray g_photo;            // the 12-megapixel JPEG
double g_peakBeforeDecoding = 0; // MB, before any benchmark ran (Google Benchmark runs each one more than once)

// Something like a photo: soft gradients, a few shapes, grain.
QImage photoLike(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(17)) - 8;
            line[x] = qRgb(std::clamp(150 + 60 * x / size.width() + grain, 0, 255),
                           std::clamp(170 - 50 * y / size.height() + grain, 0, 255), std::clamp(190 + grain, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 84, 60));
    const double unit = std::min(size.width(), size.height());
    painter.drawEllipse(QPointF(size.width() * 0.5, size.height() * 0.55), unit * 0.28, unit * 0.22);
    painter.drawEllipse(QPointF(size.width() * 0.5, size.height() * 0.32), unit * 0.13, unit * 0.12);
    painter.setBrush(QColor(240, 236, 226));
    painter.drawEllipse(QPointF(size.width() * 0.46, size.height() * 0.31), unit * 0.02, unit * 0.02);
    painter.drawEllipse(QPointF(size.width() * 0.54, size.height() * 0.31), unit * 0.02, unit * 0.02);
    painter.end();
    return image;
}

// Makes the JPEG in a child process and reads it back.
QByteArray makePhotoInAChild(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photoLike(QSize(4000, 3000), 12).save(&buffer, "JPEG", 90);
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        _exit(written ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_Thumbnail12MegapixelJPEG(benchmark::State& state)
{
    QSize size;
    for (auto _ : state) {
        const QImage thumbnail = Raster::thumbnail(g_photo, 1024);
        size = thumbnail.size();
        benchmark::DoNotOptimize(thumbnail.constBits());
    }
    state.counters["peak_added_MB"] = peakResidentMB() - g_peakBeforeDecoding;
    state.counters["jpeg_MB"] = double(g_photo.size()) / (1 << 20);
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}

// For comparison, after the thumbnail: the same JPEG decoded at full size (the peak it reports is
// the larger of the two).
void BM_Full12MegapixelJPEG(benchmark::State& state)
{
    QSize size;
    for (auto _ : state) {
        QBuffer buffer(&g_photo);
        buffer.open(QIODevice::ReadOnly);
        const QImage full = Raster::read(&buffer);
        size = full.size();
        benchmark::DoNotOptimize(full.constBits());
    }
    state.counters["peak_added_MB"] = peakResidentMB() - g_peakBeforeDecoding;
    state.counters["width"] = size.width();
}

void BM_CutOut1024x768(benchmark::State& state)
{
    const QImage photo = photoLike(QSize(1024, 768), 5);
    double opaque = 0;
    for (auto _ : state) {
        const QImage cut = Cutout::cut(photo);
        benchmark::DoNotOptimize(cut.constBits());
        state.PauseTiming();
        const auto bounds = Cutout::opaqueBounds(cut);
        opaque = bounds ? double(bounds->width()) * bounds->height() / (1024.0 * 768.0) : 0;
        state.ResumeTiming();
    }
    state.counters["subject_box_share"] = opaque;
}

} // namespace

BENCHMARK(BM_Thumbnail12MegapixelJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Full12MegapixelJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutOut1024x768)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    g_photo = makePhotoInAChild(folder.filePath(QStringLiteral("photo.jpg")));
    QCoreApplication app(argc, argv);
    g_peakBeforeDecoding = peakResidentMB();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
