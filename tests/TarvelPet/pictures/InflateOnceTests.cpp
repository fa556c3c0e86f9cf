// A PNG's image data is inflated once, by the reader that makes its rows, and no further than
// them: a bomb behind a picture, however many chunks stand before it, ends within a second of the
// decoder's CPU, and a valid picture as large as the limits allow is read in one inflate.

#include "HostilePictures.h"
#include "HugePicture.h"
#include "TempFolder.h"
#include "pictures/DecoderPool.h"
#include "pictures/Raster.h"

#include <QFile>
#include <QtEndian>
#include <chrono>
#include <functional>
#include <cstdio>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using HugePicture::chunk;

namespace {

// An RGB PNG of `size` whose image data inflates to `zeros` zero bytes, after `emptyChunks` empty
// IDAT chunks.
QByteArray bombAfter(qint64 emptyChunks, qint64 zeros, QSize size = {100, 100})
{
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(size, 8, 2, false));
    QByteArray empty;
    chunk(empty, "IDAT", {});
    out.reserve(qsizetype(empty.size() * emptyChunks + zeros / 1000 + 1024));
    for (qint64 i = 0; i < emptyChunks; ++i)
        out += empty;
    chunk(out, "IDAT", HugePicture::repeatedStream(QByteArray(1 << 20, '\0'), zeros >> 20));
    chunk(out, "IEND", {});
    return out;
}

// A valid 16-bit RGB PNG of 12000 × 10000: red rising from left to right, green at a quarter, blue
// at a half; a band of 100 rows (the first whole, the others "up" differences: nothing) repeated
// down the picture.
QByteArray sixteenBitPicture()
{
    const QSize size(12000, 10000);
    constexpr int bandRows = 100;
    const qsizetype stride = 1 + qsizetype(size.width()) * 6;
    QByteArray band(stride * bandRows, '\0');
    for (int y = 1; y < bandRows; ++y)
        band[stride * y] = char(2);
    uchar* first = reinterpret_cast<uchar*>(band.data() + 1);
    for (int x = 0; x < size.width(); ++x) {
        qToBigEndian<quint16>(quint16(qint64(x) * 65535 / (size.width() - 1)), first + 6 * x);
        qToBigEndian<quint16>(0x4000, first + 6 * x + 2);
        qToBigEndian<quint16>(0x8000, first + 6 * x + 4);
    }
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(size, 16, 2, false));
    chunk(out, "IDAT", HugePicture::repeatedStream(band, size.height() / bandRows));
    chunk(out, "IEND", {});
    return out;
}

DecoderProtocol::Request pictureRequest(int maxPixelSize)
{
    DecoderProtocol::Request request;
    request.kind = DecoderProtocol::Kind::picture;
    request.maxPixelSize = maxPixelSize;
    return request;
}

} // namespace

// Each bomb is answered with a refusal by a decoder allowed one second of CPU: one that ran past it
// would be killed and give no answer at all. The empty chunks cost the walk alone (with 2^20 of
// them the reader used to stop walking there, take the data as fitting and inflate the 4 GiB).
TEST(InflateOnce, BombsAreRefusedWithinASecondOfTheDecodersCpu)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"4 GiB behind 100 x 100 pixels", bombAfter(0, qint64(4) << 30)},
        {"4 GiB behind 4000 x 4000 pixels", bombAfter(0, qint64(4) << 30, {4000, 4000})},
        {"2^20 empty chunks, then 4 GiB", bombAfter(qint64(1) << 20, qint64(4) << 30)},
        {"2^20 - 8 empty chunks, then 4 GiB", bombAfter((qint64(1) << 20) - 8, qint64(4) << 30)},
    };
    TempFolder folder;
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits;
    limits.warm = 0;
    limits.most = 1;
    limits.cpuSeconds = 1;
    limits.deadline = 60s;
    pool.setLimits(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(folder.write(QStringLiteral("bomb.png"), c.bytes));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const int side : {512, 0}) {
            const DecoderPool::Answer answer = pool.run(pictureRequest(side), file.handle());
            ASSERT_FALSE(answer.ended) << "the decoder was killed: it ran past its second of CPU";
            EXPECT_EQ(answer.reply.outcome, DecoderProtocol::Outcome::unreadable);
            EXPECT_TRUE(answer.images.empty());
            std::printf("[ cpu ] %s, at %d: %lld ms of the decoder's CPU\n", c.name, side,
                        static_cast<long long>(answer.reply.cpuMilliseconds));
        }
    }
}

// The largest 16-bit picture the limits allow, valid, comes out on every route that reads a
// picture, brought down to the budget or the size asked for, its colours kept.
TEST(InflateOnce, AValidSixteenBitPictureOfTwelveThousandByTenThousandIsRead)
{
    // The decoders' CPU limit holds as ever; their deadline is long, for a machine busy with others.
    DecoderPool::Limits shared = DecoderPool::shared().limits();
    const DecoderPool::Limits kept = shared;
    shared.deadline = 120s;
    DecoderPool::shared().setLimits(shared);
    TempFolder folder;
    const QByteArray bytes = sixteenBitPicture();
    const QString path = folder.write(QStringLiteral("deep.png"), bytes);
    const struct {
        const char* name;
        std::function<QImage()> route;
        QSize size;
    } cases[] = {
        {"a still at 512", [&] { return Raster::image(path, 512); }, {512, 426}},
        {"the picture within the budget", [&] { return Raster::image(path); }, {4486, 3739}},
        {"a thumbnail of the bytes", [&] { return Raster::thumbnail(bytes, 256); }, {256, 213}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image;
        try {
            image = c.route();
        } catch (const RasterError& error) {
            ADD_FAILURE() << qPrintable(error.describe());
            continue;
        }
        ASSERT_FALSE(image.isNull()) << "refused";
        EXPECT_EQ(image.size(), c.size);
        // Red rises from left to right, green is a quarter, blue a half; nothing is transparent.
        const QColor left = image.pixelColor(0, image.height() / 2);
        const QColor right = image.pixelColor(image.width() - 1, image.height() / 2);
        EXPECT_LE(left.red(), 8);
        EXPECT_GE(right.red(), 247);
        EXPECT_NEAR(right.green(), 64, 2);
        EXPECT_NEAR(right.blue(), 128, 2);
        EXPECT_EQ(right.alpha(), 255);
    }
    {
        // What it costs the decoder: one inflate and one pass over its rows, within one request's CPU.
        DecoderPool pool(DecoderPool::program());
        DecoderPool::Limits limits;
        limits.warm = 0;
        limits.most = 1;
        limits.deadline = 120s;
        pool.setLimits(limits);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const DecoderPool::Answer answer = pool.run(pictureRequest(512), file.handle());
        ASSERT_FALSE(answer.ended) << "the decoder was killed";
        ASSERT_EQ(answer.images.size(), 1u);
        std::printf("[ cpu ] 16-bit 12000 x 10000, at 512: %lld ms of the decoder's CPU\n",
                    static_cast<long long>(answer.reply.cpuMilliseconds));
    }
    const Raster::Verdict verdict = Raster::check(path);
    EXPECT_EQ(verdict.kind, Raster::Verdict::Kind::picture);
    EXPECT_EQ(verdict.stored, QSize(12000, 10000));
    DecoderPool::shared().setLimits(kept);
}

// Every pixel of a picture comes out where it stands, read whole or reduced, plain or interlaced
// (each of the seven passes placed by the reader itself), 8 or 16 bits a channel.
TEST(InflateOnce, EveryPixelComesOutInItsPlace)
{
    const QSize size(37, 23);
    const auto colour = [](int x, int y) { return QColor(x * 6, y * 11, (x * 7 + y * 3) % 256, 255); };
    // The rows of the picture (or of each pass), filter 0, at `depth` bits a channel, RGBA.
    const auto pictureOf = [&](int depth, bool interlaced) {
        static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        const int one[1][4] = {{0, 0, 1, 1}};
        QByteArray raw;
        for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
            const int* pass = interlaced ? passes[p] : one[0];
            if (pass[0] >= size.width() || pass[1] >= size.height())
                continue;
            for (int y = pass[1]; y < size.height(); y += pass[3]) {
                raw += char(0);
                for (int x = pass[0]; x < size.width(); x += pass[2]) {
                    const QColor c = colour(x, y);
                    for (const int v : {c.red(), c.green(), c.blue(), c.alpha()}) {
                        raw += char(v);
                        if (depth == 16)
                            raw += char(v);
                    }
                }
            }
        }
        QByteArray out = HostilePictures::signature();
        chunk(out, "IHDR", HostilePictures::header(size, depth, 6, interlaced));
        chunk(out, "IDAT", qCompress(raw, 6).mid(4));
        chunk(out, "IEND", {});
        return out;
    };
    TempFolder folder;
    for (const int depth : {8, 16}) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1-bit%2").arg(depth).arg(interlaced ? ", interlaced" : "").toStdString());
            const QString path = folder.write(QStringLiteral("p.png"), pictureOf(depth, interlaced));
            const QImage whole = Raster::image(path);
            ASSERT_EQ(whole.size(), size);
            int wrong = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    wrong += whole.pixelColor(x, y) != colour(x, y);
            EXPECT_EQ(wrong, 0);
            // Reduced to 18 pixels: each pixel the average of the ones it stands for.
            const QImage half = Raster::image(path, 18);
            ASSERT_EQ(half.size(), QSize(18, 11));
            EXPECT_NEAR(half.pixelColor(17, 10).red(), (colour(35, 21).red() + colour(36, 22).red()) / 2, 8);
            EXPECT_NEAR(half.pixelColor(17, 10).green(), (colour(35, 21).green() + colour(36, 22).green()) / 2, 12);
        }
    }
}
