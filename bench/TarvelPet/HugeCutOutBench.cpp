// A cut-out at the largest size the app takes in (12,000 × 10,000, 120 megapixels, a PNG of a
// few tens of kB) dropped on the window: what the intake's margin check costs in time and in
// memory at its peak, judged on its reduction (Cutout::hasTransparentMargins) against a whole
// decode of the same file (Raster::image, what the check did before: 480 MB for the pixels).
//
// Each measure runs in a child process of its own, so that the peak resident size of one holds
// nothing of the other. Run: build/bench/HugeCutOutBench
#include "HugePicture.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs `work` in a child and prints its wall time and how much its peak resident size grew.
void measure(const char* name, const std::function<bool()>& work)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const double before = peakMB();
        QElapsedTimer timer;
        timer.start();
        const bool result = work();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%-34s %7.2f s  peak +%7.1f MB  (%s)\n", name, seconds, peakMB() - before, result ? "yes" : "no");
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("huge.png"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(HugePicture::png(QSize(12000, 10000), QRect(3000, 2500, 6000, 5000)));
    }
    std::printf("huge.png: %lld bytes, 12000 x 10000\n", static_cast<long long>(QFile(path).size()));
    measure("margins on the reduction", [&] { return Cutout::hasTransparentMargins(path); });
    measure("margins on a whole decode (before)", [&] {
        return Cutout::hasTransparentMargins(Raster::image(path));
    });
    measure("sticker still at 512", [&] { return !Raster::image(path, 512).isNull(); });
    return 0;
}
