// Hostile pictures through every route a picture from outside takes: time and the growth of the
// peak resident size, each measure in a child process of its own (so that one's peak holds
// nothing of another's). The goal: each stays within Raster's budget (64 MiB) and a second or two.
//
// Cases: a 12000 × 10000 PNG plain and interlaced, a 12000 × 10000 GIF, a 16-bit 3000 × 2900 PNG
// (all made here, a few tens of kB each) and a white 6000 × 5000 PNG for the sticker cut-out.
// Routes: a dropped or picked file checked as a photo (Studio::readsAsPhoto), a sticker read
// (Stickers::read, the cut-out included), bytes from the network (Raster::thumbnail, as avatars and
// thumbnails are read), a file read whole (sheets, generation), a package installed
// (ObjectLibrary::install) and its still drawn (ObjectArt::image). "Qt whole" is what a plain
// QImageReader does with the same file: what the interlaced PNG and the GIF cost before.
//
// Run: build/bench/HostilePictureBench
#include "HostilePictures.h"
#include "life/ObjectArt.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"
#include "studio/Stickers.h"
#include "studio/Studio.h"

#include <ObjectLibrary.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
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

void measure(const QString& name, const std::function<QString()>& work)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const double before = peakMB();
        QElapsedTimer timer;
        timer.start();
        const QString result = work();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%-44s %7.2f s  peak +%7.1f MB  %s\n", qPrintable(name), seconds, peakMB() - before,
                    qPrintable(result));
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

QString sizeOf(const QImage& image)
{
    return image.isNull() ? QStringLiteral("refused") : QStringLiteral("%1 x %2").arg(image.width()).arg(image.height());
}

template<typename Decode>
QString outcome(Decode decode)
{
    try {
        return sizeOf(decode());
    } catch (const RasterError& error) {
        return error.describe();
    }
}

QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    using namespace HostilePictures;
    const QSize big(12000, 10000);
    struct Case {
        QString name;
        QByteArray bytes;
    };
    QImage white(6000, 5000, QImage::Format_RGB32);
    white.fill(Qt::white);
    QByteArray whitePNG;
    {
        QBuffer buffer(&whitePNG);
        buffer.open(QIODevice::WriteOnly);
        white.save(&buffer, "PNG");
    }
    const std::vector<Case> cases = {
        {QStringLiteral("plain PNG 12000x10000"), png({.size = big, .depth = 1, .colour = 3})},
        {QStringLiteral("interlaced PNG 12000x10000"), png({.size = big, .depth = 1, .colour = 3, .interlaced = true})},
        {QStringLiteral("GIF 12000x10000"), gif(big, 1)},
        {QStringLiteral("16-bit PNG 3000x2900"), png({.size = {3000, 2900}, .depth = 16, .colour = 0})},
        {QStringLiteral("RGBA PNG 4096x4096 (the package budget)"), png({.size = {4096, 4096}})},
        {QStringLiteral("white PNG 6000x5000"), whitePNG},
    };
    for (const Case& c : cases) {
        const QString path = write(folder.filePath(c.name + QStringLiteral(".pic")), c.bytes);
        std::printf("\n%s: %lld bytes\n", qPrintable(c.name), static_cast<long long>(c.bytes.size()));
        measure(QStringLiteral("  Qt whole (the old way for GIF, interlaced)"), [&] {
            QImageReader reader(path);
            QImageReader::setAllocationLimit(0);
            return sizeOf(reader.read());
        });
        measure(QStringLiteral("  photo check (drop, photo dialog)"),
                [&] { return Studio::readsAsPhoto(path) ? QStringLiteral("readable") : QStringLiteral("refused"); });
        measure(QStringLiteral("  bytes, 1024 (avatars, thumbnails)"), [&] { return outcome([&] { return Raster::thumbnail(c.bytes, 1024); }); });
        measure(QStringLiteral("  file whole (sheets, generation)"), [&] { return outcome([&] { return Raster::image(path); }); });
        measure(QStringLiteral("  sticker (read and cut out)"), [&] {
            const std::optional<Stickers::Piece> piece = Stickers::read(path);
            return piece ? sizeOf(piece->still) : QStringLiteral("refused");
        });
        measure(QStringLiteral("  package: install, then draw its still"), [&] {
            using namespace TarvelKit;
            const QString package = folder.filePath(QStringLiteral("package-%1").arg(qHash(c.name)));
            QDir().mkpath(package + QStringLiteral("/look/poses"));
            write(package + QStringLiteral("/look/still.png"), c.bytes);
            write(package + QStringLiteral("/look/poses/stand.png"), c.bytes);
            const LocalizedText name{{QStringLiteral("en"), QStringLiteral("Cat")}};
            ObjectPackage(package, ObjectManifest::pet(ObjectID(QStringLiteral("me/cat-1")), name, QStringLiteral("stand"), 1.2, 0.1))
                .save();
            QString installed = QStringLiteral("installed");
            try {
                ObjectLibrary(folder.filePath(QStringLiteral("library"))).install(package);
            } catch (const std::exception&) {
                installed = QStringLiteral("refused at install");
            }
            // A package put in the library by hand is drawn by ObjectArt all the same.
            const QImage drawn = ObjectArt::image(package + QStringLiteral("/look/still.png"));
            return installed + QStringLiteral(", drawn: ") + sizeOf(drawn);
        });
    }
    return 0;
}
