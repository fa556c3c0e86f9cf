// An animated GIF's frames as the decoder composites them: GIFs written by a real encoder (Pillow's
// LZW writer, at test time) come out pixel for pixel as Pillow itself reads them, an image whose
// rectangle reaches far past its screen costs only its part on the screen and the indexes decoded
// on the way to it, and reading stops within a budget that leaves the decoder's CPU limit a margin.
#include "HostilePictures.h"
#include "TempFolder.h"
#include "pictures/DecoderPool.h"
#include "pictures/DecoderProtocol.h"
#include "pictures/Raster.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

DecoderProtocol::Request framesRequest(int maxPixelSize, int keep)
{
    DecoderProtocol::Request request;
    request.kind = DecoderProtocol::Kind::frames;
    request.maxPixelSize = maxPixelSize;
    request.keep = keep;
    return request;
}

// A pool under the app's limits whose decoders answer two requests each (see costed()).
void twoRequestsADecoder(DecoderPool& pool)
{
    DecoderPool::Limits limits;
    limits.warm = 0;
    limits.reuses = 2;
    // The CPU limit is what ends a reading; the deadline is long, for a machine busy with others.
    limits.deadline = std::chrono::minutes(2);
    pool.setLimits(limits);
}

// The frames of `input`, and the CPU their reading alone cost a new decoder (milliseconds): it
// first reads a small GIF, and what it had used then, its start included, is taken off.
std::pair<DecoderPool::Answer, qint64> costed(DecoderPool& pool, const DecoderProtocol::Request& request, const QFile& input)
{
    TempFolder folder;
    QFile small(folder.write(QStringLiteral("small.gif"), HostilePictures::ballGif(QSize(16, 16), 2)));
    qint64 before = -1;
    if (small.open(QIODevice::ReadOnly)) {
        const DecoderPool::Answer warm = pool.run(framesRequest(0, 2), small.handle());
        if (!warm.ended && !warm.images.empty())
            before = warm.reply.cpuMilliseconds;
    }
    DecoderPool::Answer answer = pool.run(request, input.handle());
    // A warm-up that failed counts as a decoder that cost nothing before.
    const qint64 cpu = answer.reply.cpuMilliseconds - std::max<qint64>(0, before);
    return {std::move(answer), cpu};
}

} // namespace

// Many-coloured noise on the transparent index, so that the writer's LZW table grows through every
// code size and is cleared again many times in each image; disposed to the background or kept,
// interlaced or not, global and local colour tables. Every frame shows exactly what Pillow's own
// reading shows: the transparent pixels transparent, every other one opaque in its colour.
TEST(GifFrames, GifsFromARealEncoderShowWhatAnIndependentReaderShows)
{
    TempFolder folder;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-B"), QStringLiteral(TARVEL_TEST_DATA "/real-gifs.py"), folder.path()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    QFile list(folder.file(QStringLiteral("cases.json")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(list.readAll()).array();
    ASSERT_EQ(cases.size(), 4);
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        SCOPED_TRACE(c[QStringLiteral("name")].toString().toStdString());
        const QSize size(c[QStringLiteral("width")].toInt(), c[QStringLiteral("height")].toInt());
        const QJsonArray expected = c[QStringLiteral("frames")].toArray();
        ASSERT_GE(expected.size(), 6);

        const std::optional<Raster::Frames> frames =
            Raster::frames(folder.file(c[QStringLiteral("file")].toString()), 0, 0, 36);
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->count, expected.size());
        ASSERT_EQ(frames->images.size(), size_t(expected.size()));
        for (qsizetype f = 0; f < expected.size(); ++f) {
            SCOPED_TRACE(f);
            QFile raw(folder.file(expected[f].toString()));
            ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
            const QByteArray rgba = raw.readAll();
            ASSERT_EQ(rgba.size(), qsizetype(size.width()) * size.height() * 4);
            const QImage frame = frames->images[size_t(f)].convertToFormat(QImage::Format_RGBA8888);
            ASSERT_EQ(frame.size(), size);
            int shown = 0, wrongAlpha = 0, wrongColour = 0;
            for (int y = 0; y < size.height(); ++y) {
                const uchar* ours = frame.constScanLine(y);
                const uchar* theirs = reinterpret_cast<const uchar*>(rgba.constData()) + qsizetype(y) * size.width() * 4;
                for (int x = 0; x < size.width(); ++x) {
                    const uchar* a = ours + x * 4;
                    const uchar* b = theirs + x * 4;
                    shown += b[3] != 0;
                    if (a[3] != b[3])
                        ++wrongAlpha;
                    else if (b[3] != 0 && (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]))
                        ++wrongColour;
                }
            }
            EXPECT_GT(shown, 500) << "the frame shows too little to tell anything";
            EXPECT_LT(shown, size.width() * size.height()) << "the frame shows no transparency";
            EXPECT_EQ(wrongAlpha, 0) << "pixels shown that the GIF leaves transparent, or the other way round";
            EXPECT_EQ(wrongColour, 0) << "pixels in another colour than the GIF's";
        }
    }
}

// An image's rectangle may say it is far larger than the screen (65535 × 65535 on a 600 × 600
// screen; a GIF of a few dozen KB): only its part on the screen is decoded into memory and counted.
// Each image codes a short dash on the transparent index in its first row and is disposed to the
// background, so every frame shows its own dash alone. The part on the screen is counted with Qt's
// frames against the frames' budget: each frame costs the screen six times (Qt's frame, and each
// pass over the image's part on it), so the reading stops at the frame that reaches the budget,
// the 63rd of the 80. It is given all the CPU it needs, whatever the machine's load.
TEST(GifFrames, AnImageFarLargerThanItsScreenCostsOnlyItsPartOnTheScreen)
{
    const DecoderPool::Limits kept = DecoderPool::shared().limits();
    DecoderPool::Limits limits = kept;
    limits.cpuSeconds = 60;
    limits.deadline = std::chrono::minutes(4);
    DecoderPool::shared().setLimits(limits);
    using HostilePictures::GifFrame;
    const QSize screen(600, 600);
    const QRgb clear = qRgb(255, 255, 255), blue = qRgb(20, 40, 220);
    const auto dash = [](int i) { return QRect(7 * i, 0, 6, 1); };
    std::vector<GifFrame> images;
    for (int i = 0; i < 80; ++i) {
        GifFrame image{QRect(0, 0, 65535, 65535), 0, 2, 0, [&dash, i](QPoint at) { return dash(i).contains(at) ? 1 : 0; }};
        image.coded = screen.width(); // the first row's part on the screen; the data ends there
        images.push_back(std::move(image));
    }
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("far.gif"), HostilePictures::framesGif(screen, {clear, blue}, 1, images));

    // Four frames kept (0, 20, 40, 60), at the screen's size.
    const std::optional<Raster::Frames> frames = Raster::frames(path, 0, 0, 4);
    DecoderPool::shared().setLimits(kept);
    ASSERT_TRUE(frames) << "the picture was refused";
    const qint64 perFrame = 6 * qint64(screen.width()) * screen.height();
    EXPECT_EQ(frames->count, int((DecoderProtocol::maxFramePixels + perFrame - 1) / perFrame));
    ASSERT_EQ(frames->images.size(), frames->indexes.size());
    ASSERT_EQ(frames->images.size(), 4u);
    for (size_t k = 0; k < frames->images.size(); ++k) {
        const int i = frames->indexes[k];
        SCOPED_TRACE(i);
        const QImage frame = frames->images[k].convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(frame.size(), screen);
        int shown = 0, wrong = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QRgb pixel = frame.pixel(x, y);
                const bool inDash = dash(i).contains(x, y);
                shown += qAlpha(pixel) != 0;
                wrong += inDash ? pixel != (blue | 0xff000000u) : qAlpha(pixel) != 0;
            }
        EXPECT_EQ(shown, dash(i).width() * dash(i).height());
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(qAlpha(frame.pixel(screen.width() - 1, screen.height() - 1)), 0);
    }
}

// Thirty frames of 4096 × 4096 (a blue ball moving on the transparent index, each disposed to the
// background; a few kilobytes each as an encoder writes them) are read as far as the frames' budget
// goes, the same way every time: the budget ends each reading (fewer than thirty frames, and the
// decoder never killed by its CPU limit), and two readings hand back the same frames. How much of
// the CPU limit a reading takes is measured in bench/ (DecoderCpuBench), not here, where other
// work on the machine changes it.
TEST(GifFrames, ATransparentAnimationGivesTheSameFramesEveryTime)
{
    TempFolder folder;
    QFile file(folder.write(QStringLiteral("ball.gif"), HostilePictures::largeBallGif(30)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    DecoderPool pool(DecoderPool::program());
    twoRequestsADecoder(pool);
    std::vector<DecoderPool::Answer> answers;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto [answer, cpu] = costed(pool, framesRequest(512, 8), file);
        ASSERT_FALSE(answer.ended) << "the decoder was killed";
        std::printf("[ cpu ] 30 transparent frames of 4096 x 4096: %d read in %lld ms of the decoder's CPU\n", answer.reply.count,
                    static_cast<long long>(cpu));
        ASSERT_EQ(answer.reply.outcome, DecoderProtocol::Outcome::picture);
        EXPECT_GT(answer.reply.count, 0);
        EXPECT_LT(answer.reply.count, 30) << "the frames' budget ends the reading";
        ASSERT_FALSE(answer.images.empty());
        answers.push_back(std::move(answer));
    }
    const DecoderProtocol::Reply& first = answers[0].reply;
    const DecoderProtocol::Reply& second = answers[1].reply;
    EXPECT_EQ(first.count, second.count);
    ASSERT_EQ(answers[0].images.size(), answers[1].images.size());
    for (size_t k = 0; k < answers[0].images.size(); ++k) {
        EXPECT_EQ(first.kept[k], second.kept[k]);
        EXPECT_TRUE(answers[0].images[k] == answers[1].images[k]) << "frame " << first.kept[k] << " differs";
    }
    // The ball shows in each frame, on a transparent ground.
    const QImage frame = answers[0].images.front().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(1000 * frame.width() / 4096, frame.height() / 2)), 255);
}

// An image with a transparent index, its rectangle far wider than the screen: to find which of its
// pixels on the screen it draws, every index of its rows up to the screen's last is decoded, and
// each is charged to the frames' budget. Six hundred such images (65535 × 64 each, a dash on the
// transparent index, on a 64 × 64 screen) are read up to the budget, never to the CPU limit (whose
// margin bench/ measures).
TEST(GifFrames, EveryIndexDecodedOffTheScreenIsCharged)
{
    TempFolder folder;
    QFile file(folder.write(QStringLiteral("wide.gif"), HostilePictures::wideImagesGif(600)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    DecoderPool pool(DecoderPool::program());
    twoRequestsADecoder(pool);
    const auto [answer, cpu] = costed(pool, framesRequest(0, 4), file);
    ASSERT_FALSE(answer.ended) << "the decoder was killed";
    std::printf("[ cpu ] 600 wide transparent images: %d read in %lld ms of the decoder's CPU\n", answer.reply.count,
                static_cast<long long>(cpu));
    ASSERT_EQ(answer.reply.outcome, DecoderProtocol::Outcome::picture);
    EXPECT_GT(answer.reply.count, 0);
    EXPECT_LT(answer.reply.count, 600) << "the frames' budget ends the reading";
    ASSERT_FALSE(answer.images.empty());
    const QImage frame = answer.images.front().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.size(), QSize(64, 64));
    EXPECT_EQ(frame.pixel(0, 0), qRgb(20, 40, 220));
    EXPECT_EQ(qAlpha(frame.pixel(10, 0)), 0);
}
