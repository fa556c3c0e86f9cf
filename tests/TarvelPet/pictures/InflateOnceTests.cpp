// A PNG's image data is inflated once, by the reader that makes its rows, and no further than
// them: a bomb behind a picture, however many chunks stand before it, ends within a second of the
// decoder's CPU, and a valid picture as large as the limits allow is read in one inflate.

#include "HostilePictures.h"
#include "HugePicture.h"
#include "TempFolder.h"
#include "pictures/DecoderPool.h"
#include "pictures/Raster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>
#include <chrono>
#include <functional>
#include <cstdio>
#include <optional>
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

// The app's limits for a request, one decoder and none started ahead, and a long deadline for a
// machine busy with others.
DecoderPool::Limits oneDecoderWithTime()
{
    DecoderPool::Limits limits;
    limits.warm = 0;
    limits.most = 1;
    limits.deadline = 120s;
    return limits;
}

DecoderProtocol::Request pictureRequest(int maxPixelSize)
{
    DecoderProtocol::Request request;
    request.kind = DecoderProtocol::Kind::picture;
    request.maxPixelSize = maxPixelSize;
    return request;
}

// An RGBA APNG of one 64 × 64 frame with `before` between its animation control and its frame.
QByteArray oneFrameApng(const std::vector<std::pair<QByteArray, QByteArray>>& before)
{
    const QSize size(64, 64);
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(size, 8, 6, false));
    const auto control = HostilePictures::animationControl(1);
    chunk(out, control.first.constData(), control.second);
    for (const auto& [type, data] : before)
        chunk(out, type.constData(), data);
    QByteArray frame(26, '\0');
    qToBigEndian<quint32>(64, frame.data() + 4);
    qToBigEndian<quint32>(64, frame.data() + 8);
    qToBigEndian<quint16>(1, frame.data() + 20);
    qToBigEndian<quint16>(10, frame.data() + 22);
    chunk(out, "fcTL", frame);
    chunk(out, "IDAT", HostilePictures::zeroData({.size = size}));
    chunk(out, "IEND", {});
    return out;
}

// The first frame of an animated PNG, as the sticker maker reads it.
DecoderProtocol::Request firstFrameRequest()
{
    DecoderProtocol::Request request;
    request.kind = DecoderProtocol::Kind::videoFrames;
    request.keep = 1;
    request.video.apng = 1;
    request.video.codecs = DecoderProtocol::apng;
    request.video.maxSide = DecoderProtocol::maxSide;
    request.video.maxPixels = DecoderProtocol::budgetPixels;
    request.video.mode = DecoderProtocol::VideoMode::stride;
    request.video.every = 1;
    return request;
}

// An answer to `request` on `input`, and the CPU it alone cost its decoder (milliseconds): the
// decoder (of a pool that lets one answer two requests) first reads a small picture of the same
// route, and what it had used then, its start included, is taken off. Empty when that picture is
// not read.
std::optional<std::pair<DecoderPool::Answer, qint64>> costed(DecoderPool& pool, const DecoderProtocol::Request& request,
                                                           const QFile& input, bool media)
{
    static const QString folder = QDir::tempPath();
    QTemporaryFile small(folder + QStringLiteral("/small-XXXXXX"));
    if (!small.open())
        return std::nullopt;
    small.write(media ? oneFrameApng({}) : HostilePictures::png({.size = {8, 8}}));
    small.flush();
    const DecoderProtocol::Request first = media ? firstFrameRequest() : pictureRequest(0);
    const DecoderPool::Answer warm = pool.run(first, small.handle(), media);
    if (warm.ended || warm.images.size() != 1)
        return std::nullopt;
    DecoderPool::Answer answer = pool.run(request, input.handle(), media);
    const qint64 cpu = answer.reply.cpuMilliseconds - warm.reply.cpuMilliseconds;
    return std::pair{std::move(answer), cpu};
}

// A valid 100 × 100 RGB picture after `emptyChunks` empty IDAT chunks.
QByteArray pictureAfter(qint64 emptyChunks)
{
    const HostilePictures::Png spec{.size = {100, 100}, .colour = 2};
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(spec.size, 8, 2, false));
    QByteArray empty;
    chunk(empty, "IDAT", {});
    out += empty.repeated(qsizetype(emptyChunks));
    chunk(out, "IDAT", HostilePictures::zeroData(spec));
    chunk(out, "IEND", {});
    return out;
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
    limits.reuses = 2;
    pool.setLimits(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(folder.write(QStringLiteral("bomb.png"), c.bytes));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const int side : {512, 0}) {
            const auto read = costed(pool, pictureRequest(side), file, false);
            ASSERT_TRUE(read);
            const auto& [answer, cpu] = *read;
            ASSERT_FALSE(answer.ended) << "the decoder was killed: it ran past its second of CPU";
            EXPECT_EQ(answer.reply.outcome, DecoderProtocol::Outcome::unreadable);
            EXPECT_TRUE(answer.images.empty());
            EXPECT_LE(cpu, 1000);
            std::printf("[ cpu ] %s, at %d: %lld ms of the decoder's CPU\n", c.name, side, static_cast<long long>(cpu));
        }
    }
}

// Whatever a picture's chunks hold, reading it costs its decoder at most a second of CPU and gives
// what its image data says. Text is never inflated: a thousand
// compressed text chunks (a megabyte in the file, a gigabyte inflated) before a small picture
// leave it as it is, read, on every route (a still, its size, an animated PNG's frame in the
// decoder with the media module). More chunks than any picture has are refused however valid the
// data behind them; just under that many, the picture is read. The decoder is allowed ten seconds
// of CPU here, so what a slower reading costs shows.
TEST(InflateOnce, NoChunkCostsMoreThanASecondOfTheDecodersCpu)
{
    using DecoderProtocol::Kind;
    using DecoderProtocol::Outcome;
    DecoderProtocol::Request size = pictureRequest(0);
    size.kind = Kind::size;
    const struct {
        const char* name;
        QByteArray bytes;
        DecoderProtocol::Request request;
        bool media;
        Outcome outcome;
        QSize read; // the image handed back, or the size told
    } cases[] = {
        {"998 text chunks before a still", HostilePictures::png({.size = {100, 100}, .before = HostilePictures::textBomb(998)}), pictureRequest(0),
         false, Outcome::picture, {100, 100}},
        {"998 text chunks before a still, its size", HostilePictures::png({.size = {100, 100}, .before = HostilePictures::textBomb(998)}), size,
         false, Outcome::picture, {100, 100}},
        {"998 text chunks before an animated PNG's frame", oneFrameApng(HostilePictures::textBomb(998)), firstFrameRequest(), true,
         Outcome::picture, {64, 64}},
        {"a gigabyte of text before an animated PNG's frame",
         oneFrameApng({{QByteArrayLiteral("zTXt"), HostilePictures::compressedText(false, qint64(1) << 30)}}), firstFrameRequest(), true,
         Outcome::picture, {64, 64}},
        {"2^20 empty chunks, then a valid picture", pictureAfter(qint64(1) << 20), pictureRequest(0), false,
         Outcome::unreadable, {}},
        {"2^20 - 8 empty chunks, then a valid picture", pictureAfter((qint64(1) << 20) - 8), pictureRequest(0), false,
         Outcome::picture, {100, 100}},
    };
    TempFolder folder;
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits;
    limits.warm = 0;
    limits.cpuSeconds = 10;
    limits.deadline = 120s;
    limits.reuses = 2;
    pool.setLimits(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(folder.write(QStringLiteral("chunks.png"), c.bytes));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto read = costed(pool, c.request, file, c.media);
        ASSERT_TRUE(read);
        const auto& [answer, cpu] = *read;
        ASSERT_FALSE(answer.ended) << "the decoder was killed";
        std::printf("[ cpu ] %s: %lld ms of the decoder's CPU\n", c.name, static_cast<long long>(cpu));
        EXPECT_LE(cpu, 1000);
        EXPECT_EQ(answer.reply.outcome, c.outcome);
        if (c.request.kind == Kind::size) {
            EXPECT_EQ(QSize(answer.reply.storedWidth, answer.reply.storedHeight), c.read);
        } else if (c.read.isValid()) {
            ASSERT_EQ(answer.images.size(), 1u);
            EXPECT_EQ(answer.images[0].size(), c.read);
        } else {
            EXPECT_TRUE(answer.images.empty());
        }
    }
}

// The largest 16-bit picture the limits allow, valid and with an alpha channel, comes out on every
// route that reads a picture, brought down to the budget or the size asked for, its colours kept.
TEST(InflateOnce, AValidSixteenBitPictureOfTwelveThousandByTenThousandIsRead)
{
    // The decoders' CPU limit holds as ever; their deadline is long, for a machine busy with others.
    DecoderPool::Limits shared = DecoderPool::shared().limits();
    const DecoderPool::Limits kept = shared;
    shared.deadline = 120s;
    DecoderPool::shared().setLimits(shared);
    TempFolder folder;
    const QByteArray bytes = HostilePictures::deepPicture();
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
        // Red rises from left to right, green is a quarter, blue a half; the edges are opaque, the
        // middle half transparent.
        const QColor left = image.pixelColor(0, image.height() / 2);
        const QColor right = image.pixelColor(image.width() - 1, image.height() / 2);
        EXPECT_LE(left.red(), 8);
        EXPECT_GE(right.red(), 247);
        EXPECT_NEAR(right.green(), 64, 2);
        EXPECT_NEAR(right.blue(), 128, 2);
        EXPECT_EQ(right.alpha(), 255);
        EXPECT_NEAR(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 128, 1);
    }
    {
        // What it costs the decoder: one inflate and one pass over its rows, in at most 60 % of one
        // request's CPU, so that a busy machine never tips it over.
        DecoderPool pool(DecoderPool::program());
        const DecoderPool::Limits limits = oneDecoderWithTime();
        pool.setLimits(limits);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto read = costed(pool, pictureRequest(512), file, false);
        ASSERT_TRUE(read);
        const auto& [answer, cpu] = *read;
        ASSERT_FALSE(answer.ended) << "the decoder was killed";
        ASSERT_EQ(answer.images.size(), 1u);
        std::printf("[ cpu ] 16-bit RGBA 12000 x 10000, at 512: %lld ms of the decoder's CPU\n", static_cast<long long>(cpu));
        EXPECT_LE(cpu, limits.cpuSeconds * 1000 * 6 / 10);
    }
    const Raster::Verdict verdict = Raster::check(path);
    EXPECT_EQ(verdict.kind, Raster::Verdict::Kind::picture);
    EXPECT_EQ(verdict.stored, QSize(12000, 10000));
    DecoderPool::shared().setLimits(kept);
}

// A photo-like 16-bit RGBA PNG of 12000 × 10000 (the most pixels the limits allow), written to
// `path`: each row Paeth-filtered, as a camera's encoder leaves it, its samples' low bytes noise and
// their high bytes nearly still, so that its 960 MB of rows inflate symbol by symbol as a photo's
// do. A band of rows is deflated once and its stream written again down the picture, one IDAT
// chunk a band: written in about a second, whatever reading it costs.
namespace {
bool writePhotoLikeDeepPicture(const QString& path)
{
    const QSize size(12000, 10000);
    constexpr int bandRows = 50;
    const qsizetype stride = 1 + qsizetype(size.width()) * 8;
    QByteArray band(stride * bandRows, '\0');
    quint64 state = 0x9e3779b97f4a7c15ull;
    for (int y = 0; y < bandRows; ++y) {
        uchar* row = reinterpret_cast<uchar*>(band.data() + stride * y);
        row[0] = 4; // Paeth
        for (qsizetype i = 1; i < stride; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            for (int sample = 0; sample < 4; ++sample) {
                const quint64 bits = state >> (sample * 16);
                row[i + 2 * sample] = uchar(bits & 3);
                row[i + 2 * sample + 1] = uchar(bits >> 8);
            }
        }
    }
    const QByteArray stream = HugePicture::repeatedStream(band, 1);
    // The stream of one band: its header, its blocks, then the end and the check of one band.
    const QByteArray blocks = stream.mid(2, stream.size() - 2 - 5 - 4);
    const uLong one = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(band.constData()), uInt(band.size()));
    uLong check = adler32(0, nullptr, 0);
    QByteArray bandChunk;
    chunk(bandChunk, "IDAT", blocks);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray head = HostilePictures::signature();
    chunk(head, "IHDR", HostilePictures::header(size, 16, 6, false));
    chunk(head, "IDAT", QByteArray("\x78\x01", 2));
    bool written = file.write(head) == head.size();
    for (int b = 0; b < size.height() / bandRows && written; ++b) {
        written = file.write(bandChunk) == bandChunk.size();
        check = adler32_combine(check, one, z_off_t(band.size()));
    }
    QByteArray tail("\x01\x00\x00\xff\xff", 5);
    QByteArray sum(4, '\0');
    qToBigEndian<quint32>(quint32(check), sum.data());
    QByteArray end;
    chunk(end, "IDAT", tail + sum);
    chunk(end, "IEND", {});
    return written && file.write(end) == end.size() && file.flush();
}
} // namespace

// A valid picture within the limits is read whatever inflating its rows costs: the photo-like
// 16-bit RGBA picture of 12000 × 10000, which no fixed 4 s of the decoder's CPU reads, is given
// what its header announces, and comes out brought down to the size asked for. (Its own suite: a
// file of some 600 MB, and seconds of one core.)
TEST(DeepPhoto, APhotoLikeSixteenBitPictureAtTheLimitsIsRead)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("photo.png"));
    ASSERT_TRUE(writePhotoLikeDeepPicture(path));
    // The shared pool's limits, as the app has them.
    DecoderPool pool(DecoderPool::program());
    const DecoderPool::Limits limits = oneDecoderWithTime();
    pool.setLimits(limits);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto read = costed(pool, pictureRequest(512), file, false);
    ASSERT_TRUE(read);
    const auto& [answer, cpu] = *read;
    ASSERT_FALSE(answer.ended) << "the decoder was killed";
    EXPECT_EQ(answer.reply.outcome, DecoderProtocol::Outcome::picture);
    EXPECT_EQ(QSize(answer.reply.storedWidth, answer.reply.storedHeight), QSize(12000, 10000));
    ASSERT_EQ(answer.images.size(), 1u);
    EXPECT_EQ(answer.images[0].size(), QSize(512, 426));
    std::printf("[ cpu ] photo-like 16-bit RGBA 12000 x 10000, at 512: %lld ms of the decoder's CPU (given %d s)\n",
                static_cast<long long>(cpu), DecoderProtocol::cpuSecondsFor(qint64(10000) * (1 + 12000 * 8) + 10000, limits.cpuSeconds));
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
