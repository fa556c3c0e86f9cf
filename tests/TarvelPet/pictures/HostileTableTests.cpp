// The pictures an attacker would hand the app (a Market work, a backend's answer, a drop), each
// through the route a user meets it by, measured as the user meets it: the app's own peak memory,
// one result (a picture or a refusal; the decoder's death is an expected outcome), and the app's
// event loop answering while the picture is read on a worker. Times are the benchmark's business
// (bench/TarvelPet/HostilePictureBench.cpp), not asserted here.
//
// Every fixture is written by the test, small on disk: runs of zeros are deflated as they are made.

#include "../../TarvelKit/PackageFixture.h"
#include "HostilePictures.h"
#include "TempFolder.h"
#include "pictures/Cutout.h"
#include "pictures/DecoderPool.h"
#include "life/ObjectArt.h"
#include "pictures/Raster.h"
#include "ui/QmlEngineSetup.h"
#include "world/LedgePhoto.h"

#include <ObjectLibrary.h>
#include <ObjectPackage.h>
#include <PictureHeader.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QQmlEngine>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <zlib.h>

namespace {

using HugePicture::chunk;

// ---- fixtures -----------------------------------------------------------------------------------

// A zlib stream of `pieces` pieces, each made by `piece(i)`, compressed as they come (only
// one piece is held at a time).
QByteArray deflated(qint64 pieces, const std::function<QByteArray(qint64)>& piece)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    std::vector<char> buffer(1 << 16);
    for (qint64 i = 0; i <= pieces; ++i) {
        const QByteArray in = i < pieces ? piece(i) : QByteArray();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, i < pieces ? Z_NO_FLUSH : Z_FINISH);
            out.append(buffer.data(), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// Raw deflate of `count` zero bytes, flushed whole: it stands alone and ends on a byte boundary.
QByteArray flushedZeros(qint64 count)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(int(count), '\0');
    QByteArray out;
    std::vector<char> buffer(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = uInt(zeros.size());
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = uInt(buffer.size());
        deflate(&z, Z_FULL_FLUSH);
        out.append(buffer.data(), qsizetype(buffer.size() - z.avail_out));
    } while (z.avail_out == 0);
    deflateEnd(&z);
    return out;
}

// A zlib stream of `size` zero bytes: one flushed megabyte repeated, so that 4 GiB cost 4 MB and
// a moment.
QByteArray zlibZeros(qint64 size)
{
    const qint64 megabyte = 1 << 20;
    const QByteArray block = flushedZeros(megabyte);
    QByteArray out("\x78\xda", 2);
    out.reserve(qsizetype(block.size() * (size / megabyte) + 1024));
    for (qint64 i = 0; i < size / megabyte; ++i)
        out += block;
    if (size % megabyte)
        out += flushedZeros(size % megabyte);
    out += QByteArray("\x01\x00\x00\xff\xff", 5); // the last block: stored, empty
    // Adler-32 of n zeros: a = 1, b = n mod 65521.
    QByteArray check(4, '\0');
    qToBigEndian<quint32>(quint32((size % 65521) << 16 | 1), check.data());
    return out + check;
}

// A PNG of `size` whose pixels are all zero, deflated as it is made.
QByteArray zeroPng(QSize size, int depth = 8, int colour = 6)
{
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(size, depth, colour, false));
    chunk(out, "IDAT", zlibZeros(HostilePictures::rawBytes({.size = size, .depth = depth, .colour = colour})));
    chunk(out, "IEND", {});
    return out;
}

// A 100 × 100 PNG with a chunk of `type` that claims `length` bytes and holds six, before or after
// the image data: 47 bytes before it.
QByteArray claimingPng(const char* type, quint32 length, bool afterData)
{
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header({100, 100}, 8, 2, false));
    if (afterData)
        chunk(out, "IDAT", HostilePictures::zeroData({.size = {100, 100}, .depth = 8, .colour = 2}));
    QByteArray claim(4, '\0');
    qToBigEndian<quint32>(length, claim.data());
    return out + claim + QByteArray(type, 4) + QByteArray("abcdef", 6);
}

// An RGB PNG of `size` whose image data inflates to `zeros` bytes (4 GiB: an inflate bomb of a few MB).
QByteArray inflateBomb(qint64 zeros, QSize size = {100, 100})
{
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(size, 8, 2, false));
    chunk(out, "IDAT", zlibZeros(zeros));
    chunk(out, "IEND", {});
    return out;
}

using HostilePictures::separateScansJpeg;

// A GIF with a screen of `screen` and `frames` one-pixel images.
QByteArray onePixelFramesGif(QSize screen, int frames)
{
    QByteArray out("GIF89a");
    const auto little16 = [&out](int value) {
        out += char(value & 0xff);
        out += char((value >> 8) & 0xff);
    };
    little16(screen.width());
    little16(screen.height());
    out += QByteArray("\x80\x00\x00", 3);
    out += QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i) {
        if (frames > 1)
            out += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        out += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        out += QByteArray("\x02\x02\x44\x01\x00", 5); // clear, index 0, end
    }
    return out + QByteArray(1, '\x3b');
}

// An icon file around a PNG.
QByteArray iconAround(const QByteArray& png)
{
    QByteArray out("\x00\x00\x01\x00\x01\x00", 6);
    QByteArray entry("\x00\x00\x00\x00\x01\x00\x20\x00", 8);
    QByteArray sizeAndOffset(8, '\0');
    qToLittleEndian<quint32>(quint32(png.size()), sizeAndOffset.data());
    qToLittleEndian<quint32>(22, sizeAndOffset.data() + 4);
    return out + entry + sizeAndOffset + png;
}

// A 16-bit RGB TIFF of `size`, its one strip deflated zeros.
QByteArray deepTiff(QSize size)
{
    const QByteArray strip = zlibZeros(qint64(size.width()) * size.height() * 6);
    QByteArray out("II*\x00", 4);
    const auto put16 = [](QByteArray& to, quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        to += b;
    };
    const auto put32 = [](QByteArray& to, quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        to += b;
    };
    const int entries = 10;
    const quint32 ifd = 8;
    const quint32 bits = ifd + 2 + entries * 12 + 4;
    const quint32 data = bits + 6;
    put32(out, ifd);
    put16(out, entries);
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        put16(out, tag);
        put16(out, type);
        put32(out, count);
        put32(out, value);
    };
    entry(256, 4, 1, quint32(size.width()));
    entry(257, 4, 1, quint32(size.height()));
    entry(258, 3, 3, bits);
    entry(259, 3, 1, 8);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, quint32(size.height()));
    entry(279, 4, 1, quint32(strip.size()));
    entry(284, 3, 1, 1);
    put32(out, 0);
    put16(out, 16);
    put16(out, 16);
    put16(out, 16);
    return out + strip;
}

// An 8-bit BMP of `size`, run-length encoded: every pixel index 0.
QByteArray runLengthBmp(QSize size)
{
    QByteArray pixels;
    for (int y = 0; y < size.height(); ++y) {
        for (int left = size.width(); left > 0; left -= 255)
            pixels += QByteArray(1, char(std::min(left, 255))) + QByteArray(1, '\0');
        pixels += QByteArray("\x00\x00", 2);
    }
    pixels += QByteArray("\x00\x01", 2);
    QByteArray out("BM");
    const auto put = [&out](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xff);
    };
    const quint32 offset = 14 + 40 + 256 * 4;
    put(offset + quint32(pixels.size()), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(quint32(size.width()), 4);
    put(quint32(size.height()), 4);
    put(1, 2);
    put(8, 2);
    put(1, 4); // BI_RLE8
    put(quint32(pixels.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(256, 4);
    put(0, 4);
    out += QByteArray(256 * 4, '\0');
    return out + pixels;
}

// An APNG of `frames` frames of 64 × 64: every frame after the first is an fcTL and an empty fdAT
// of zeros.
QByteArray manyFramesApng(int frames)
{
    const QSize size(64, 64);
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(size, 8, 6, false));
    const auto actl = HostilePictures::animationControl(quint32(frames));
    chunk(out, actl.first.constData(), actl.second);
    const QByteArray data = HostilePictures::zeroData({.size = size});
    quint32 sequence = 0;
    const auto control = [&] {
        QByteArray c(26, '\0');
        qToBigEndian<quint32>(sequence++, c.data());
        qToBigEndian<quint32>(64, c.data() + 4);
        qToBigEndian<quint32>(64, c.data() + 8);
        qToBigEndian<quint16>(1, c.data() + 20);
        qToBigEndian<quint16>(100, c.data() + 22);
        return c;
    };
    chunk(out, "fcTL", control());
    chunk(out, "IDAT", data);
    for (int i = 1; i < frames; ++i) {
        chunk(out, "fcTL", control());
        QByteArray fd(4, '\0');
        qToBigEndian<quint32>(sequence++, fd.data());
        chunk(out, "fdAT", fd + data);
    }
    chunk(out, "IEND", {});
    return out;
}

// An animated WebP of `frames` frames on a 64 × 64 canvas, each a 1 × 1 lossless image.
QByteArray manyFramesWebP(int frames)
{
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray still;
    {
        QBuffer buffer(&still);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(100);
        writer.write(dot);
    }
    // The image chunks of the still (after "RIFF", its size and "WEBP"), without a VP8X.
    QByteArray image;
    for (qsizetype at = 12; at + 8 <= still.size();) {
        const QByteArray type = still.mid(at, 4);
        const qsizetype length = qFromLittleEndian<quint32>(still.constData() + at + 4);
        const qsizetype whole = 8 + length + (length % 2);
        if (type != "VP8X")
            image += still.mid(at, whole);
        at += whole;
    }
    const auto riffChunk = [](const char* type, const QByteArray& body) {
        QByteArray size(4, '\0');
        qToLittleEndian<quint32>(quint32(body.size()), size.data());
        QByteArray out = QByteArray(type, 4) + size + body;
        if (body.size() % 2)
            out += '\0';
        return out;
    };
    const auto little24 = [](quint32 v) {
        return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff);
    };
    QByteArray body("WEBP");
    body += riffChunk("VP8X", QByteArray(1, '\x12') + QByteArray(3, '\0') + little24(63) + little24(63));
    body += riffChunk("ANIM", QByteArray(4, '\0') + QByteArray(2, '\0'));
    const QByteArray frame = riffChunk("ANMF", little24(0) + little24(0) + little24(0) + little24(0) + little24(100)
                                                   + QByteArray(1, '\0') + image);
    body.reserve(body.size() + frame.size() * frames);
    for (int i = 0; i < frames; ++i)
        body += frame;
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), size.data());
    return "RIFF" + size + body;
}

// A PNG of two colours, the upper half one and the lower the other (a 1-bit palette picture).
QByteArray twoTonePng(QSize size)
{
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(size, 1, 3, false));
    chunk(out, "PLTE", QByteArray("\x20\x60\xc0\xf0\xe0\x40", 6));
    const int rowBytes = (size.width() + 7) / 8;
    const int rowsAPiece = 64;
    const qint64 pieces = (size.height() + rowsAPiece - 1) / rowsAPiece;
    const QByteArray idat = deflated(pieces, [&](qint64 piece) {
        QByteArray rows;
        for (int y = int(piece * rowsAPiece); y < std::min<qint64>(size.height(), (piece + 1) * rowsAPiece); ++y)
            rows += QByteArray(1, '\0') + QByteArray(rowBytes, y < size.height() / 2 ? '\0' : '\xff');
        return rows;
    });
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", {});
    return out;
}

// ---- measuring ------------------------------------------------------------------------------------

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Sets the process's peak resident size back to what it holds now; false when the kernel does not
// let it (the peak then carries earlier rows, and the bound is checked against that).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Measured {
    QString result;         // "picture W x H" or the refusal's sentence
    int results = 0;        // how many results the route gave
    qint64 growthKiB = 0;   // the peak resident size over what the process held before
    qint64 ticks = 0;       // main loop timer ticks while the route ran
    qint64 longestGap = 0;  // the longest the loop went without a tick, in milliseconds
    qint64 milliseconds = 0;
};

// Counts a 5 ms timer's ticks on the main loop and the longest wait between two of them (or
// between the start and the first, or the last and the end).
struct Ticks {
    QTimer timer;
    QElapsedTimer since;
    Measured& run;
    explicit Ticks(Measured& into) : run(into)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++run.ticks;
            note();
        });
    }
    void start()
    {
        since.start();
        timer.start();
    }
    void note()
    {
        run.longestGap = std::max(run.longestGap, since.restart());
    }
};

// The longest the main loop may go unanswered while a picture is read, with room for a busy
// machine; a decode on the main thread held it for the whole decode (2 s and more for a bomb
// under the table's limits, minutes for a walk through 40 MB of GIF blocks).
constexpr qint64 longestUnanswered = 1500;

QString describeImage(const QImage& image)
{
    return image.isNull() ? QStringLiteral("no picture") : QStringLiteral("picture %1 x %2").arg(image.width()).arg(image.height());
}

// Runs `route` on a worker and waits for it in the main thread's event loop. (Nothing a worker
// does can stop that loop, so no ticks are counted here: measureOnMain counts them for routes that
// start on the main thread.)
Measured measure(const std::function<QString()>& route)
{
    Measured run;
    resetPeak();
    const qint64 before = std::max(statusKiB("VmHWM:"), statusKiB("VmRSS:"));
    QEventLoop loop;
    std::atomic<int> results{0};
    QString result;
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        try {
            result = route();
        } catch (const RasterError& error) {
            result = error.describe();
        } catch (const CutoutError& error) {
            result = error.describe();
        }
        ++results;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    run.milliseconds = clock.elapsed();
    run.results = results;
    run.result = result;
    run.growthKiB = statusKiB("VmHWM:") - before;
    return run;
}

// Starts a route on the main thread, from within its turning event loop, as the app starts it
// there (a view asking for its picture); the route calls `done` with its result, at once or when a
// worker's answer arrives. The loop's ticks count only while nothing holds the main thread: a
// route that decodes there shows as a loop that stopped.
using Finish = std::function<void(const QString&)>;
Measured measureOnMain(const std::function<void(Finish)>& start)
{
    Measured run;
    resetPeak();
    const qint64 before = std::max(statusKiB("VmHWM:"), statusKiB("VmRSS:"));
    QEventLoop loop;
    Ticks tick(run);
    QElapsedTimer clock;
    const auto finish = [&](const QString& result) {
        if (run.results++ == 0)
            run.result = result;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        tick.start();
        start(finish);
    });
    loop.exec();
    tick.note();
    run.milliseconds = clock.elapsed();
    run.growthKiB = statusKiB("VmHWM:") - before;
    return run;
}

// A package whose still is `still`, in `folder`.
TarvelKit::ObjectPackage pieceWithStill(const QString& folder, const QByteArray& still)
{
    TarvelKit::ObjectPackage package = PackageFixture::pet(folder);
    writeTestFile(folder + QStringLiteral("/look/still.png"), still);
    return TarvelKit::ObjectPackage::load(folder);
}

} // namespace

// The hostile table. Each row: the test process (the app, as far as pictures go) grows by less
// than 100 MB at its peak, and the route gives one result, the one its row names. The decoder's
// limits are short here (2 s of CPU, a 6 s deadline) so that a bomb ends soon; a row whose answer
// needs more of the decoder's time (an animation read up to the frames' budget) has its own, so
// that what it gives never depends on how busy the machine is. The figures in the comments are
// what each cost the app when it decoded in its own process.
TEST(HostilePictures, EachEndsInAPictureOrARefusalWithinTheAppsMemory)
{
    DecoderPool::Limits limits = DecoderPool::shared().limits();
    const DecoderPool::Limits kept = limits;
    limits.cpuSeconds = 2;
    limits.deadline = std::chrono::milliseconds(6000);
    DecoderPool::shared().setLimits(limits);

    TempFolder folder;
    const qint64 boundKiB = 100 * 1024;
    const QString tooLarge = RasterError(RasterError::Kind::tooLarge).describe();
    const QString unreadable = RasterError(RasterError::Kind::unreadable).describe();
    const QString nothing = CutoutError().describe();

    const auto still = [](const QString& path) { return [path] { return describeImage(Raster::image(path, 512)); }; };
    const auto whole = [](const QString& path) { return [path] { return describeImage(Raster::image(path)); }; };
    const auto bytes = [](const QString& path) {
        return [path] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return describeImage(Raster::thumbnail(file.readAll(), 256));
        };
    };
    const auto animation = [](const QString& path) {
        return [path] {
            const std::optional<Raster::Frames> frames = Raster::frames(path, 1536, 256, 36);
            return frames ? QStringLiteral("%1 frames, %2 kept").arg(frames->count).arg(frames->images.size())
                          : QStringLiteral("no animation");
        };
    };

    struct Row {
        QString name;
        QString file;
        std::function<QString()> route;
        QStringList results; // what may come out
        int cpuSeconds = 0;  // the decoder's CPU time for this row (0: the table's)
    };
    std::vector<Row> rows;
    const auto add = [&](const QString& name, const QString& file, std::function<QString()> route, QStringList results,
                         int cpuSeconds = 0) {
        rows.push_back({name, file, std::move(route), std::move(results), cpuSeconds});
    };
    // The 47-byte PNG whose chunk claims 2 GB: libpng held and touched ~2.1 GB.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "pCAL", "sPLT"}) {
        for (const bool after : {false, true}) {
            const QString name = QStringLiteral("%1 of 2 GB %2 the image data")
                                   .arg(QLatin1String(type))
                                   .arg(after ? QStringLiteral("after") : QStringLiteral("before"));
            const QString path = folder.write(name, claimingPng(type, 0x7ffffff0u, after));
            add(name, path, still(path), {unreadable, tooLarge, QStringLiteral("picture 100 x 100")});
        }
    }
    {
        const QString path = folder.write(QStringLiteral("long chunk.png"), claimingPng("IDAT", 0x40000000u, false));
        add(QStringLiteral("a chunk longer than the file"), path, whole(path), {unreadable, QStringLiteral("picture 100 x 100")});
    }
    {
        // 17–21 s in every route.
        const QString path = folder.write(QStringLiteral("bomb.png"), inflateBomb(qint64(4) << 30));
        add(QStringLiteral("inflate bomb, 4 GB of zeros"), path, still(path), {unreadable, tooLarge, QStringLiteral("picture 100 x 100")});
        add(QStringLiteral("inflate bomb, from bytes"), path, bytes(path), {unreadable, tooLarge, QStringLiteral("picture 100 x 100")});
    }
    {
        // Inflated to its end in the helper after the last row: 5–9 s of its CPU.
        const QString path = folder.write(QStringLiteral("large bomb.png"), inflateBomb(qint64(4) << 30, {4000, 4000}));
        add(QStringLiteral("inflate bomb behind a 4000 x 4000 picture"), path, still(path), {unreadable, tooLarge});
    }
    {
        // Read as an invisible animation: the ball's colour was taken for the ground.
        const QString path = folder.write(QStringLiteral("ball.gif"), HostilePictures::ballGif({48, 32}, 8));
        add(QStringLiteral("GIF ball on transparency, background colour the ball's"), path,
            [path] {
                const std::optional<Raster::Frames> frames = Raster::frames(path, 1536, 256, 36);
                if (!frames)
                    return QStringLiteral("no animation");
                const auto empty = std::count_if(frames->images.begin(), frames->images.end(),
                                                 [](const QImage& frame) { return !Raster::opaqueBounds(frame, 16); });
                return QStringLiteral("%1 frames, %2 empty").arg(frames->count).arg(empty);
            },
            {QStringLiteral("8 frames, 0 empty")});
    }
    {
        // 650–670 MB, 6–9 s.
        const QString path = folder.write(QStringLiteral("scans.jpg"), separateScansJpeg({16000, 7000}));
        add(QStringLiteral("JPEG of 16000 x 7000, a scan per component"), path, still(path), {tooLarge, unreadable});
    }
    {
        // +124 MB.
        const QString path = folder.write(QStringLiteral("screen.gif"), onePixelFramesGif({5700, 5700}, 1));
        add(QStringLiteral("GIF, a 5700 x 5700 screen and a 1-pixel image"), path, still(path), {tooLarge});
    }
    {
        // 288–327 MB, 2–14 s each, and they installed.
        const QString icon = folder.write(QStringLiteral("icon.ico"), iconAround(zeroPng({5790, 5790})));
        add(QStringLiteral("ICO around a 5790 x 5790 PNG"), icon, still(icon), {unreadable});
        const QString tiff = folder.write(QStringLiteral("deep.tif"), deepTiff({4000, 4000}));
        add(QStringLiteral("16-bit TIFF"), tiff, still(tiff), {unreadable});
        const QString bmp = folder.write(QStringLiteral("still.png"), runLengthBmp({6000, 6000}));
        add(QStringLiteral("BMP named still.png"), bmp, still(bmp), {unreadable});
        add(QStringLiteral("BMP named still.png, whole"), bmp, whole(bmp), {unreadable});
    }
    {
        // Past 100 s in the sticker maker.
        const QString apng = folder.write(QStringLiteral("frames.png"), manyFramesApng(20000));
        add(QStringLiteral("APNG of 20,000 frames"), apng, still(apng), {QStringLiteral("picture 64 x 64")});
        add(QStringLiteral("APNG of 20,000 frames, as frames"), apng, animation(apng), {QStringLiteral("no animation")});
        const QString webp = folder.write(QStringLiteral("frames.webp"), manyFramesWebP(20000));
        add(QStringLiteral("WebP of 20,000 frames"), webp, animation(webp),
            {QStringLiteral("%1 frames, 36 kept").arg(Raster::maxAnimationFrames)});
        // 62 s.
        const QString gif = folder.write(QStringLiteral("frames.gif"), HostilePictures::gif({460, 460}, 3000));
        add(QStringLiteral("GIF of 3,000 frames"), gif, animation(gif), {QStringLiteral("%1 frames, 36 kept").arg(Raster::maxAnimationFrames)});
        // 32–69 s: every frame composited at the screen's size. Reading stops at the frames' budget,
        // 8 of them, well within a second of the decoder's CPU: given all it needs, whatever the machine's load.
        const QString screen = folder.write(QStringLiteral("screen frames.gif"), onePixelFramesGif({4096, 4096}, 100));
        add(QStringLiteral("GIF, a 4096 x 4096 screen and 100 one-pixel images"), screen, animation(screen),
            {QStringLiteral("8 frames, 3 kept")}, 60);
    }
    {
        // The cut-out held 20 s: read as the sticker maker reads it, then cut.
        const QString path = folder.write(QStringLiteral("two tone.png"), twoTonePng({6000, 5000}));
        add(QStringLiteral("two-tone 6000 x 5000, cut out"), path,
            [path] { return describeImage(Cutout::cut(Raster::image(path, 1536))); },
            {nothing, QStringLiteral("picture 1536 x 1280")});
    }
    {
        // After the bombs, a plain picture is read as ever: a new decoder takes it.
        const QString path = folder.write(QStringLiteral("plain.png"), HostilePictures::png({.size = {300, 200}}));
        add(QStringLiteral("a plain picture after them"), path, still(path), {QStringLiteral("picture 300 x 200")});
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        DecoderPool::Limits own = limits;
        if (row.cpuSeconds > 0) {
            own.cpuSeconds = row.cpuSeconds;
            own.deadline = std::chrono::milliseconds(row.cpuSeconds * 4000);
        }
        DecoderPool::shared().setLimits(own);
        const Measured run = measure(row.route);
        EXPECT_EQ(run.results, 1);
        EXPECT_TRUE(row.results.contains(run.result)) << run.result.toStdString();
        EXPECT_LT(run.growthKiB, boundKiB) << "peak growth " << run.growthKiB / 1024 << " MB";
        std::printf("[ row ] %-55s %-45s +%5lld MB %6lld ms\n", qPrintable(row.name), qPrintable(run.result),
                    static_cast<long long>(run.growthKiB / 1024), static_cast<long long>(run.milliseconds));
    }
    DecoderPool::shared().setLimits(kept);
}

// A decoder that runs past the deadline is killed, and the caller gets its one refusal; the next
// request goes to a new decoder.
TEST(HostilePictures, TheDeadlineEndsADecoderThatRunsOn)
{
    DecoderPool::Limits limits = DecoderPool::shared().limits();
    const DecoderPool::Limits kept = limits;
    limits.cpuSeconds = 60;
    limits.deadline = std::chrono::milliseconds(500);
    DecoderPool::shared().setLimits(limits);
    TempFolder folder;
    const QString bomb = folder.write(QStringLiteral("bomb.png"), inflateBomb(qint64(4) << 30));
    const int startedBefore = DecoderPool::shared().started();
    EXPECT_TRUE(Raster::read(bomb).isNull());
    const QString plain = folder.write(QStringLiteral("plain.png"), HostilePictures::png({.size = {30, 20}}));
    EXPECT_EQ(Raster::read(plain).size(), QSize(30, 20));
    EXPECT_GT(DecoderPool::shared().started(), startedBefore);
    DecoderPool::shared().setLimits(kept);
}

// Image data that inflates to more than the picture's rows is refused before any row is read,
// however little it inflates to and however large the picture (a bomb of 64 MiB ends in
// milliseconds, and so does one of 4 GiB behind 4000 × 4000 pixels, whose compressed data is
// shorter than the rows; the reader used to inflate it to its end after the last row and give the
// picture). Data that does not compress at all, the
// longest a real picture's data gets, is read, interlaced or not, down to the smallest pictures.
TEST(HostilePictures, ImageDataPastThePicturesRowsIsRefused)
{
    // The image data of `spec` stored without compression, every byte a valid filter type, so the
    // compressed data is as long as deflate makes it.
    const auto stored = [](const HostilePictures::Png& spec) {
        QByteArray raw(HostilePictures::rawBytes(spec), '\0');
        for (qsizetype i = 0; i < raw.size(); ++i)
            raw[i] = char((i * 7 + i / 3) % 5);
        return qCompress(raw, 0).mid(4);
    };
    const auto pictureOf = [](const HostilePictures::Png& spec, const QByteArray& data) {
        QByteArray out = HostilePictures::signature();
        HugePicture::chunk(out, "IHDR", HostilePictures::header(spec.size, spec.depth, spec.colour, spec.interlaced));
        HugePicture::chunk(out, "IDAT", data);
        HugePicture::chunk(out, "IEND", {});
        return out;
    };
    const HostilePictures::Png rgb{.size = {100, 100}, .colour = 2};
    const HostilePictures::Png tiny{.size = {3, 2}, .depth = 16, .colour = 6, .interlaced = true};
    const HostilePictures::Png grey{.size = {301, 7}, .depth = 1, .colour = 0, .interlaced = true};
    const struct {
        const char* name;
        QByteArray bytes;
        QSize read; // empty: refused
    } cases[] = {
        {"a bomb of 64 MiB", inflateBomb(qint64(64) << 20), {}},
        {"a bomb of 4 GiB", inflateBomb(qint64(4) << 30), {}},
        {"a bomb of 4 GiB behind 4000 x 4000 pixels", inflateBomb(qint64(4) << 30, {4000, 4000}), {}},
        {"a bomb of 4 GiB behind 1000 x 1000 pixels", inflateBomb(qint64(4) << 30, {1000, 1000}), {}},
        {"data twice the rows, stored", pictureOf(rgb, stored(rgb) + stored(rgb)), {}},
        {"RGB, stored", pictureOf(rgb, stored(rgb)), {100, 100}},
        {"16-bit RGBA 3 x 2, interlaced, stored", pictureOf(tiny, stored(tiny)), {3, 2}},
        {"1-bit grey 301 x 7, interlaced, stored", pictureOf(grey, stored(grey)), {301, 7}},
        {"RGB, compressed", HostilePictures::png(rgb), {100, 100}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Raster::read(folder.write(QStringLiteral("picture.png"), c.bytes));
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.read);
    }
}

// Content is told by its first bytes: a file in a format the app does not read is refused whatever
// it is named, and a picture under a wrong name is read.
TEST(HostilePictures, TheFormatIsToldByTheBytesNotTheName)
{
    TempFolder folder;
    QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>");
    const struct {
        const char* name;
        QByteArray bytes;
        Raster::Verdict::Kind kind;
    } cases[] = {
        {"picture.svg", svg, Raster::Verdict::Kind::notAPicture},
        {"still.png", runLengthBmp({20, 20}), Raster::Verdict::Kind::notAPicture},
        {"icon.png", iconAround(HostilePictures::png({.size = {16, 16}})), Raster::Verdict::Kind::notAPicture},
        {"still.gif", HostilePictures::png({.size = {16, 16}}), Raster::Verdict::Kind::picture},
        {"huge.gif", HostilePictures::gif({12000, 10000}, 1), Raster::Verdict::Kind::tooLarge},
        {"cut.png", HostilePictures::png({.size = {16, 16}}).left(40), Raster::Verdict::Kind::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raster::check(folder.write(QLatin1String(c.name), c.bytes)).kind, c.kind);
    }
}

// At install every picture of a package goes through a decoder, and a refusal names the file and why.
TEST(HostilePictures, APackageIsInstalledOnlyWhenEveryPictureDecodes)
{
    Raster::checkPackagePicturesInDecoder();
    TempFolder folder;
    const TarvelKit::ObjectLibrary library(folder.file(QStringLiteral("library")));
    const QByteArray fine = HostilePictures::png({.size = {64, 64}});
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        QString refusal; // empty: installed
    };
    const Case cases[] = {
        {"plain still", "look/still.png", fine, {}},
        {"2 GB text chunk", "look/still.png", claimingPng("tEXt", 0x7ffffff0u, false),
         QStringLiteral("Its picture look/still.png could not be read.")},
        {"GIF screen over the budget", "look/still.png", onePixelFramesGif({5700, 5700}, 1),
         QStringLiteral("Its picture look/still.png is too large to show.")},
        {"PNG over the budget, read row by row", "look/poses/stand.png", zeroPng({5000, 4000}),
         QStringLiteral("Its picture look/poses/stand.png is too large to show.")},
        {"BMP named still.png", "look/still.png", runLengthBmp({40, 40}),
         QStringLiteral("Its picture look/still.png is not a picture TarvelPet can show.")},
        {"SVG", "look/extra.svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
         QStringLiteral("Its picture look/extra.svg is not a picture TarvelPet can show.")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("me/cat-%1").arg(++n);
        const QString source = folder.file(QStringLiteral("pkg%1").arg(n));
        PackageFixture::pet(source, id);
        writeTestFile(source + QStringLiteral("/look/still.png"), fine);
        writeTestFile(source + QStringLiteral("/look/poses/stand.png"), fine);
        writeTestFile(source + u'/' + QLatin1String(c.file), c.bytes);
        try {
            library.install(source);
            EXPECT_TRUE(c.refusal.isEmpty()) << "installed";
        } catch (const TarvelKit::PackageError& error) {
            EXPECT_EQ(error.detail(), c.refusal) << error.describe().toStdString();
        } catch (const TarvelKit::Error& error) {
            ADD_FAILURE() << error.describe().toStdString();
        }
    }
    TarvelKit::setPackagePictureCheck({});
}

// A picture read on the main thread is counted and said aloud: pages wait for pictures elsewhere.
TEST(HostilePictures, ADecodeOnTheMainThreadIsCounted)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("p.png"), HostilePictures::png({.size = {8, 8}}));
    const qint64 before = Raster::mainThreadDecodes();
    std::thread([&] { EXPECT_FALSE(Raster::read(path).isNull()); }).join();
    EXPECT_EQ(Raster::mainThreadDecodes(), before);
    EXPECT_FALSE(Raster::read(path).isNull());
    EXPECT_EQ(Raster::mainThreadDecodes(), before + 1);
}

// Once the app has made its engine, Qt in the app's own process reads no picture larger than the
// app's own (the largest, the widget's large room, is 696 × 728): a picture from outside read there
// around the decoder is refused before its pixels are held — the 45-byte PNG claiming 2 GiB and a
// true 2048 × 2048 alike — and the process does not grow.
TEST(HostilePictures, TheAppsOwnQtRefusesAnyPictureLargerThanTheAppsOwn)
{
    const std::unique_ptr<QQmlEngine> engine(makeEngine());
    TempFolder folder;
    QByteArray claim = HostilePictures::signature();
    chunk(claim, "IHDR", HostilePictures::header({32768, 16384}, 8, 6, false));
    chunk(claim, "IEND", {});
    const struct {
        const char* name;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"45 bytes claiming 32768 x 16384", claim, false},
        {"2048 x 2048", zeroPng({2048, 2048}), false},
        {"696 x 728, as large as the app's own", zeroPng({696, 728}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write(QLatin1String(c.name) + QStringLiteral(".png"), c.bytes);
        resetPeak();
        const qint64 before = std::max(statusKiB("VmHWM:"), statusKiB("VmRSS:"));
        const QImage picture(path);
        QImageReader reader(path);
        EXPECT_EQ(reader.read().isNull(), !c.loads);
        EXPECT_EQ(picture.isNull(), !c.loads);
        EXPECT_LT(statusKiB("VmHWM:") - before, 16 * 1024);
    }
}

// The same pictures through the doors the app opens on its main thread: a piece's still drawn at a
// start (its shape measured from the header, its picture asked for) and the ledge's photo. Each
// route starts on the main thread and must leave its loop turning while the picture is read (a
// route that decoded there would stop it), end in a picture or a refusal, and keep the app within
// its memory. A still of 40 MB of one-byte GIF sub-blocks held the loop past 15 s at every start.
TEST(HostilePictures, TheAppsMainThreadDoorsKeepItsLoopTurning)
{
    DecoderPool::Limits limits = DecoderPool::shared().limits();
    const DecoderPool::Limits kept = limits;
    limits.cpuSeconds = 2;
    limits.deadline = std::chrono::milliseconds(6000);
    DecoderPool::shared().setLimits(limits);
    TempFolder folder;

    // A still: its aspect from its header (asked on the main thread, as the ledge lays pieces out,
    // and read on the worker), its picture asked for as a figure asks, then waited for.
    const auto still = [](const TarvelKit::ObjectPackage& package) {
        return [package](const Finish& done) {
            ObjectArt::aspectRatio(package); // its header read on the worker, told before the picture
            const QString path = *package.url(package.manifest.look.still);
            const auto answer = [package, path] {
                return QStringLiteral("aspect %1, %2")
                    .arg(ObjectArt::aspectRatio(package), 0, 'f', 2)
                    .arg(describeImage(ObjectArt::image(path)));
            };
            if (!ObjectArt::image(path).isNull() || !ObjectArt::isArriving(path))
                return done(answer());
            auto* watch = new QObject;
            QObject::connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, watch,
                             [watch, path, answer, done](const QString& arrived) {
                                 // The header's arrival is told under the same path: the picture
                                 // may still be on its way.
                                 if (arrived != path || (ObjectArt::image(path).isNull() && ObjectArt::isArriving(path)))
                                     return;
                                 watch->deleteLater();
                                 done(answer());
                             });
        };
    };
    // The ledge's photo material, as the ledge asks for it while it draws.
    const auto photo = [](const QString& path) {
        return [path](const Finish& done) {
            const auto answer = [path] {
                const auto tile = LedgePhotoTiles::shared().tile(path);
                return tile ? QStringLiteral("picture %1 x %2").arg(tile->width).arg(tile->height) : QStringLiteral("no picture");
            };
            if (LedgePhotoTiles::shared().tile(path) || LedgePhotoTiles::shared().arriving() == 0)
                return done(answer());
            auto* watch = new QObject;
            QObject::connect(&LedgePhotoTiles::shared(), &LedgePhotoTiles::arrived, watch,
                             [watch, path, answer, done](const QString& arrived) {
                                 if (arrived != path)
                                     return;
                                 watch->deleteLater();
                                 done(answer());
                             });
        };
    };

    struct Row {
        QString name;
        std::function<void(Finish)> route;
        QStringList results;
    };
    const QByteArray walk = HostilePictures::subBlockGif({640, 480}, 40'000'000);
    const QByteArray bomb = inflateBomb(qint64(4) << 30);
    const std::vector<Row> rows = {
        {QStringLiteral("a piece whose still is 40 MB of one-byte GIF sub-blocks"),
         still(pieceWithStill(folder.file(QStringLiteral("walk")), walk)), {QStringLiteral("aspect 1.33, picture 640 x 480")}},
        {QStringLiteral("a piece whose still is an inflate bomb"), still(pieceWithStill(folder.file(QStringLiteral("bomb")), bomb)),
         {QStringLiteral("aspect 1.00, no picture")}},
        {QStringLiteral("the ledge's photo, an inflate bomb"), photo(folder.write(QStringLiteral("color.png"), bomb)),
         {QStringLiteral("no picture")}},
        {QStringLiteral("the ledge's photo, 40 MB of one-byte GIF sub-blocks"), photo(folder.write(QStringLiteral("color.gif"), walk)),
         {QStringLiteral("picture 640 x 480")}},
    };
    const qint64 boundKiB = 100 * 1024;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const qint64 decodedHere = Raster::mainThreadDecodes();
        const Measured run = measureOnMain(row.route);
        EXPECT_EQ(run.results, 1);
        EXPECT_TRUE(row.results.contains(run.result)) << run.result.toStdString();
        EXPECT_LT(run.growthKiB, boundKiB) << "peak growth " << run.growthKiB / 1024 << " MB";
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
        // The loop turned all along: at least one tick for every quarter second the route took,
        // and never a long wait for one.
        EXPECT_GE(run.ticks, run.milliseconds / 250) << run.ticks << " ticks in " << run.milliseconds << " ms";
        EXPECT_LT(run.longestGap, longestUnanswered) << "the loop went " << run.longestGap << " ms without a tick";
        std::printf("[ main ] %-55s %-32s +%5lld MB %6lld ms, loop still at most %lld ms\n", qPrintable(row.name),
                    qPrintable(run.result), static_cast<long long>(run.growthKiB / 1024),
                    static_cast<long long>(run.milliseconds), static_cast<long long>(run.longestGap));
    }
    DecoderPool::shared().setLimits(kept);
}
