// Animated PNGs and videos brought to the sticker maker are read in the picture decoder's media
// helper, never in the app: the app's memory stays small whatever the file claims, the media module
// (FFmpeg) is never opened in the app for them, a video in a codec the app does not read is refused
// by name, and the frames that come back are the ones FFmpeg decodes in a process of its own.
//
// Fixtures are written by the test, small on disk.

#include "StudioFixture.h"
#include "TestVideo.h"
#include "HostilePictures.h"
#include "HugePicture.h"
#include "generation/VideoSource.h"
#include "pictures/DecoderPool.h"
#include "pictures/Cutout.h"
#include "pictures/MediaEngine.h"
#include "studio/view/UploadSheetModel.h"

#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QTest>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>

using namespace studiotest;

namespace {

class NothingFound final : public Segmenter {
public:
    QImage foregroundMask(const QImage&) const override { return {}; }
};

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(value, out.data());
    return out;
}

QByteArray bigEndian16(quint16 value)
{
    QByteArray out(2, '\0');
    qToBigEndian<quint16>(value, out.data());
    return out;
}

// A zlib stream of the bytes (qCompress puts their length before it).
QByteArray zlibOf(const QByteArray& bytes)
{
    return qCompress(bytes, 9).mid(4);
}

// An animated PNG on a transparent canvas of `canvas`: a first frame covering it, then `frames` − 1
// frames of one opaque red pixel each, walking along the rows; every frame shown 1/10 s.
QByteArray onePixelFramesApng(QSize canvas, quint32 frames, const QByteArray& beforeEnd = {})
{
    using HugePicture::chunk;
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(canvas, 8, 6, false));
    chunk(out, "acTL", bigEndian(frames) + bigEndian(0));
    quint32 sequence = 0;
    const auto control = [&](QRect area) {
        chunk(out, "fcTL",
              bigEndian(sequence++) + bigEndian(quint32(area.width())) + bigEndian(quint32(area.height()))
                  + bigEndian(quint32(area.x())) + bigEndian(quint32(area.y())) + bigEndian16(1) + bigEndian16(10)
                  + QByteArray(2, '\0'));
    };
    control(QRect(QPoint(), canvas));
    {
        // Transparent rows, one filter byte each: deflated whole (64 MiB of zeros at 4096 × 4096),
        // then let go before anything is measured.
        const QByteArray rows(qsizetype(canvas.height()) * (1 + 4 * canvas.width()), '\0');
        chunk(out, "IDAT", zlibOf(rows));
    }
    const QByteArray red = zlibOf(QByteArray("\0\xff\0\0\xff", 5));
    for (quint32 i = 1; i < frames; ++i) {
        control(QRect(int(i % quint32(canvas.width())), int(i / quint32(canvas.width())) % canvas.height(), 1, 1));
        chunk(out, "fdAT", bigEndian(sequence++) + red);
    }
    out += beforeEnd;
    chunk(out, "IEND", {});
    return out;
}

// An animated PNG of `frames` frames that each cover the whole `canvas` (source blending, nothing
// disposed): a transparent ground with an opaque square of a quarter of its side walking along a
// diagonal in twelve steps, every frame shown 1/25 s. Rows after a square's first row are stored
// as "up" differences, so each frame deflates to a few kilobytes. Its acTL chunk announces
// `announced` frames (0: as many as there are); `dataOf(i)`, when it gives any, is frame i's
// image data instead.
QByteArray fullFramesApng(QSize canvas, quint32 frames, quint32 announced = 0,
                          const std::function<QByteArray(quint32)>& dataOf = {})
{
    using HugePicture::chunk;
    constexpr int steps = 12;
    const int side = std::max(1, canvas.width() / 4);
    std::vector<QByteArray> pictures;
    for (int step = 0; step < steps; ++step) {
        const int left = (canvas.width() - side) * step / (steps - 1);
        const int top = (canvas.height() - side) * step / (steps - 1);
        const qsizetype stride = 1 + 4 * qsizetype(canvas.width());
        QByteArray rows(stride * canvas.height(), '\0');
        for (int y = 0; y < canvas.height(); ++y) {
            char* row = rows.data() + stride * y;
            const bool inside = y >= top && y < top + side;
            const bool edge = y == top || y == top + side;
            if (!edge) {
                row[0] = 2; // up: the same as the row above
                continue;
            }
            row[0] = 0;
            if (inside)
                for (int x = left; x < left + side && x < canvas.width(); ++x) {
                    char* pixel = row + 1 + 4 * x;
                    pixel[0] = char(40 + 15 * step);
                    pixel[1] = char(120);
                    pixel[2] = char(200 - 10 * step);
                    pixel[3] = char(255);
                }
        }
        pictures.push_back(zlibOf(rows));
    }
    QByteArray out = HostilePictures::signature();
    chunk(out, "IHDR", HostilePictures::header(canvas, 8, 6, false));
    chunk(out, "acTL", bigEndian(announced ? announced : frames) + bigEndian(0));
    quint32 sequence = 0;
    for (quint32 i = 0; i < frames; ++i) {
        chunk(out, "fcTL",
              bigEndian(sequence++) + bigEndian(quint32(canvas.width())) + bigEndian(quint32(canvas.height()))
                  + bigEndian(0) + bigEndian(0) + bigEndian16(1) + bigEndian16(25) + QByteArray(2, '\0'));
        const QByteArray given = dataOf ? dataOf(i) : QByteArray();
        const QByteArray& picture = given.isEmpty() ? pictures[i % steps] : given;
        if (i == 0)
            chunk(out, "IDAT", picture);
        else
            chunk(out, "fdAT", bigEndian(sequence++) + picture);
    }
    chunk(out, "IEND", {});
    return out;
}

QString written(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << qPrintable(path);
    return path;
}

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

// The growth of the process's peak resident size while `work` runs, in KiB (the peak is set back
// to what the process holds first, where the kernel allows it).
qint64 peakGrowthKiB(const std::function<void()>& work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 before = std::max(statusKiB("VmHWM:"), statusKiB("VmRSS:"));
    work();
    return statusKiB("VmHWM:") - before;
}

constexpr qint64 boundKiB = 100 * 1024;

// In a process of its own (nothing else has opened the media module there): the 4096 × 4096
// animation of 20,000 one-pixel frames through the sticker maker. Exits 0 when the app grew by less
// than the bound and never opened the media module; says what it measured on stderr.
[[noreturn]] void readManyFrameCanvas()
{
    TempFolder folder;
    const QString path = written(folder.file("walk.png"), onePixelFramesApng(QSize(4096, 4096), 20000));
    const NothingFound nothing;
    std::optional<Stickers::Piece> piece;
    const qint64 growth = peakGrowthKiB([&] { piece = Stickers::read(path, {}, nothing); });
    const bool loaded = media::isLoaded();
    std::fprintf(stderr, "file %lld bytes, peak growth %lld KiB, %s, media module %s\n",
                 QFileInfo(path).size(), growth,
                 piece ? qPrintable(QStringLiteral("a piece of %1 frames").arg(piece->strip ? piece->strip->frames.size() : 1))
                       : "refused",
                 loaded ? "opened" : "not opened");
    std::fflush(stderr);
    std::_Exit(growth < boundKiB && !loaded ? 0 : 1);
}

} // namespace

TEST(StickerMedia, aCanvasOfTwentyThousandOnePixelFramesCostsTheAppLittle)
{
    // Run in a new process of the test program, so that no earlier test has opened the module.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readManyFrameCanvas(), ::testing::ExitedWithCode(0), "media module not opened");
}

TEST(StickerMedia, hostileAnimatedPngsEndWithinTheAppsMemory)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 tail;     // zero bytes after the file's end, as a hole (nothing on disk)
        bool piece;      // the sticker maker makes a piece of it
        std::size_t frames;
    };
    // A chunk that says it holds 1 GiB, between the frames: its length reaches past the file.
    const QByteArray claim = bigEndian(1u << 30) + QByteArray("tEXt", 4) + QByteArray("abcdef", 6);
    const Case cases[] = {
        {"4 GiB of zeros after its end", onePixelFramesApng(QSize(64, 64), 3), qint64(4) << 30, true, 3},
        // The claim is a text chunk: it is taken out before the frames are decoded, and no frame is lost.
        {"a chunk claiming 1 GiB before its end", onePixelFramesApng(QSize(64, 64), 3, claim), 0, true, 3},
    };
    const NothingFound nothing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = written(folder.file("hostile.png"), c.bytes);
        if (c.tail > 0) {
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(c.bytes.size() + c.tail)), 0);
        }
        std::optional<Stickers::Piece> piece;
        const qint64 growth = peakGrowthKiB([&] { piece = Stickers::read(path, {}, nothing); });
        EXPECT_LT(growth, boundKiB);
        ASSERT_EQ(piece.has_value(), c.piece);
        if (piece) {
            ASSERT_TRUE(piece->strip);
            EXPECT_EQ(piece->strip->frames.size(), c.frames);
        }
    }
}

TEST(StickerMedia, aVideoInACodecTheAppDoesNotReadIsRefusedByName)
{
    TempFolder folder;
    TestVideo video;
    video.size = QSize(64, 48);
    video.frameCount = 12;
    // An old camera's MPEG-4 Part 2 movie and a Motion JPEG one: FFmpeg reads both, the app neither.
    for (const char* encoder : {"mpeg4", "mjpeg"}) {
        SCOPED_TRACE(encoder);
        const QString path = folder.file(QStringLiteral("camera-%1.mov").arg(QLatin1String(encoder)));
        video.encoder = QString::fromLatin1(encoder);
        video.write(path);
        const Stickers::Loaded loaded = QCoro::waitFor(Stickers::load(path));
        EXPECT_FALSE(loaded.piece);
        ASSERT_TRUE(loaded.refusal);
        EXPECT_EQ(*loaded.refusal, PictureRefusal::videoFormat);
        EXPECT_EQ(pictureRefusalSentence(*loaded.refusal),
                  QStringLiteral("That video isn't in a format TarvelPet reads. Choose an MP4 or MOV video in H.264 "
                                 "or HEVC."));
    }
    // A readable video of something tells no refusal of its own; one that shows nothing but its
    // ground (all black) is refused as empty, never made into an invisible piece.
    video.encoder.clear();
    const QString blank = folder.file("blank.mp4");
    video.write(blank);
    const Stickers::Loaded nothing = QCoro::waitFor(Stickers::load(blank));
    EXPECT_FALSE(nothing.piece);
    EXPECT_EQ(nothing.refusal, std::optional(PictureRefusal::empty));
    const QString readable = folder.file("camera.mp4");
    video.frame = [](int i) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::white);
        for (int y = 14; y < 34; ++y)
            for (int x = 4 + 2 * i; x < 24 + 2 * i; ++x)
                frame.setPixel(x, y, qRgb(200, 30, 30));
        return frame;
    };
    video.write(readable);
    const Stickers::Loaded fine = QCoro::waitFor(Stickers::load(readable));
    EXPECT_TRUE(fine.piece);
    EXPECT_FALSE(fine.refusal);
}

// The frames through the helper are the bytes FFmpeg gives in the app's own process (the module
// opened here for the comparison alone), for a movie and an animated PNG.
TEST(StickerMedia, helperFramesAreTheFramesDecodedInProcess)
{
    struct Case {
        const char* name;
        TestVideo::Container container;
        VideoLimits limits;
        VideoContainer kind;
    };
    const Case cases[] = {
        {"H.264 movie", TestVideo::Container::mp4, VideoLimits::stickerVideo(), VideoContainer::movie},
        {"animated PNG", TestVideo::Container::apng, VideoLimits::animation(), VideoContainer::apng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = folder.file(c.container == TestVideo::Container::apng ? "clip.png" : "clip.mp4");
        TestVideo video;
        video.container = c.container;
        video.size = QSize(96, 64);
        video.frameCount = 10;
        video.lossless = false;
        video.frame = [](int i) {
            QImage image(96, 64, QImage::Format_RGBA8888);
            image.fill(QColor(0, 0, 0, 0));
            for (int y = 8; y < 56; ++y)
                for (int x = 4 * i; x < 4 * i + 40; ++x)
                    image.setPixelColor(x, y, QColor(30 + 20 * i, 200 - 10 * i, (x * 7 + y * 3) % 256, 128 + 10 * i));
            return image;
        };
        video.write(path);

        std::vector<QImage> inProcess;
        {
            media::Engine* engine = media::engine();
            ASSERT_TRUE(engine);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            media::VideoBounds bounds;
            bounds.maxSide = 1024;
            bounds.maxPixels = 1 << 20;
            bounds.decoders = {QStringLiteral("h264"), QStringLiteral("apng")};
            media::VideoOpening opening = engine->openVideo(
                file.handle(), bounds,
                c.kind == VideoContainer::apng ? media::VideoContainer::apng : media::VideoContainer::movie);
            ASSERT_EQ(opening.outcome, media::VideoOpening::Outcome::opened);
            double seconds = 0;
            QString detail;
            while (opening.video->skip(seconds, {}, detail) == media::Video::Step::frame)
                inProcess.push_back(Raster::normalized(opening.video->convertHeld()));
        }
        ASSERT_EQ(inProcess.size(), 10u);

        VideoSource source(path, c.limits, c.kind);
        EXPECT_EQ(source.naturalSize(), QSize(96, 64));
        std::vector<QImage> helper;
        const qint64 count = source.frames({}, [&](VideoSource::Frame& frame) { helper.push_back(frame.image.copy()); });
        EXPECT_EQ(count, 10);
        ASSERT_EQ(helper.size(), inProcess.size());
        for (size_t i = 0; i < helper.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(helper[i].format(), QImage::Format_RGBA8888_Premultiplied);
            EXPECT_TRUE(helper[i] == inProcess[i]) << "the helper's frame differs from the one decoded in process";
        }
        // Every second frame, from the third: the same frames.
        std::vector<qint64> picked;
        source.frames({.first = 2, .every = 2}, [&](VideoSource::Frame& frame) {
            picked.push_back(frame.index);
            EXPECT_TRUE(frame.image == inProcess[size_t(frame.index)]);
        });
        EXPECT_EQ(picked, (std::vector<qint64>{2, 4, 6, 8}));
    }
}

// Whether the user is told that a sticker moves through only part of its animation, or stands still
// for want of its frames: an animation past the frames one reading takes is sampled over its start
// and says how many frames that was; one read to its end says nothing.
TEST(StickerMedia, anAnimationCutShortSaysSo)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        bool animated;       // the piece moves
        qint64 firstFrames;  // 0: the whole animation
        QString sentence;    // empty: none
    };
    // A PNG that announces two frames but gives no frame controls: FFmpeg finds no animation in it.
    QByteArray noControls = HostilePictures::signature();
    HugePicture::chunk(noControls, "IHDR", HostilePictures::header(QSize(32, 32), 8, 6, false));
    HugePicture::chunk(noControls, "acTL", bigEndian(2) + bigEndian(0));
    {
        QByteArray rows;
        for (int y = 0; y < 32; ++y)
            rows += QByteArray(1, '\0') + QByteArray("\x20\x80\xc0\xff", 4).repeated(32);
        HugePicture::chunk(noControls, "IDAT", zlibOf(rows));
    }
    HugePicture::chunk(noControls, "IEND", {});
    const int most = DecoderProtocol::maxFrames;
    const std::vector<Row> rows = {
        {"short", fullFramesApng(QSize(64, 64), 60), true, 0, {}},
        {"a GIF read whole", HostilePictures::ballGif(QSize(64, 32), 12), true, 0, {}},
        {"past the frames a reading takes", fullFramesApng(QSize(64, 64), quint32(most) + 100), true, most,
         QStringLiteral("Only the first %1 frames of that animation fit; the sticker moves through those.")
             .arg(most)},
        {"no frames to read", noControls, false, 0,
         QStringLiteral("The frames of that animation could not be read, so the sticker stands still.")},
    };
    TempFolder folder;
    const NothingFound nothing;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = written(folder.file(QString::fromLatin1(row.name).replace(u' ', u'-')), row.bytes);
        const std::optional<Stickers::Piece> piece = Stickers::read(path, {}, nothing);
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->strip.has_value(), row.animated);
        EXPECT_EQ(piece->firstFrames, row.firstFrames);
        EXPECT_EQ(Stickers::shortenedSentence(*piece), row.sentence);
        // The sheet the file was brought to says it once the file is read, and stays open.
        {
            QQmlEngine engine;
            engine.globalObject().setProperty(QStringLiteral("said"), engine.newArray());
            const QJSValue say = engine.evaluate(QStringLiteral("(function (note) { said.push(note.text) })"));
            UploadSheetModel sheet;
            QQmlEngine::setObjectOwnership(&sheet, QQmlEngine::CppOwnership);
            engine.newQObject(&sheet);
            bool closeAsked = false;
            QObject::connect(&sheet, &UploadSheetModel::closeRequested, [&closeAsked] { closeAsked = true; });
            sheet.open(QUrl::fromLocalFile(path), say);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.loaded(); }, 60000));
            // The note is told on the turn that loads the piece; one more turn lets anything else come.
            QCoreApplication::processEvents();
            const QStringList said = engine.globalObject().property(QStringLiteral("said")).toVariant().toStringList();
            EXPECT_EQ(said, row.sentence.isEmpty() ? QStringList() : QStringList{row.sentence});
            EXPECT_FALSE(closeAsked);
        }
        if (!piece->strip)
            continue;
        // The cells are an even sampling of the frames the sentence names.
        if (row.firstFrames > 0) {
            EXPECT_EQ(piece->strip->frames.size(), Stickers::sampleIndexes(int(row.firstFrames)).size());
        }
    }
}

// 700 frames of 940 × 940 (3 MB on disk; 2.5 GB decoded whole): the helper reads a bounded share
// of them, twice (counting, then the sampled ones), each pass within its CPU time, and hands back
// only the sampled frames at the strip's height; the app's memory stays small and the sticker
// moves, sampled evenly from the first frame over more than the counted start (how far the
// sampling reaches is the reading's to choose, up to all 700: the cells must be the frames an even
// sampling of some reach gives, each the frame it stands for).
TEST(StickerMedia, sevenHundredLargeFramesComeBackSampledAndSmall)
{
    TempFolder folder;
    const QSize canvas(940, 940);
    const QString path = written(folder.file("walk.png"), fullFramesApng(canvas, 700));
    EXPECT_LT(QFileInfo(path).size(), qint64(4) << 20);

    qint64 read = 0;
    {
        VideoSource source(path, VideoLimits::animation(), VideoContainer::apng);
        const VideoSource::Count count = source.count();
        read = count.frames;
        EXPECT_GE(count.frames, qint64(Stickers::maxFrames));
        EXPECT_LE(count.frames * canvas.width() * canvas.height(), VideoLimits::animationPixels)
            << "the helper composites more pixels than a pass may take";
        VideoSource::Stride stride;
        stride.every = 4;
        stride.maxPixelSize = Stickers::cutSide;
        stride.maxHeight = Stickers::cellHeight;
        qint64 handed = 0, largest = 0;
        source.frames(stride, [&](VideoSource::Frame& frame) {
            ++handed;
            largest = std::max(largest, qint64(frame.image.sizeInBytes()));
        });
        EXPECT_EQ(handed, (count.frames + 3) / 4);
        EXPECT_EQ(largest, qint64(Stickers::cellHeight) * Stickers::cellHeight * 4) << "a frame came back larger";
    }

    const NothingFound nothing;
    std::optional<Stickers::Piece> piece;
    const qint64 growth = peakGrowthKiB([&] { piece = Stickers::read(path, {}, nothing); });
    EXPECT_LT(growth, boundKiB);
    ASSERT_TRUE(piece);
    ASSERT_TRUE(piece->strip) << "read as a still picture: the animation was given up";
    ASSERT_LT(read, 700) << "the count read every frame: nothing is left to show the sampling reaching past it";
    // Each cell is the frame it stands for: frame i draws its square in the colour of step i mod 12.
    // The sheet is the app's own PNG: read here past the allowance the app sets for pictures from
    // outside (once set in a process, it holds for every later test).
    const int allowance = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(256);
    const QImage sheet = QImage::fromData(piece->strip->sheet, "PNG").convertToFormat(QImage::Format_ARGB32);
    QImageReader::setAllocationLimit(allowance);
    ASSERT_FALSE(sheet.isNull());
    // The reach whose even sampling the cells are: the first past the counted start whose sample
    // count is the strip's and whose frames' colours are the cells'.
    const auto redOf = [&](const TarvelKit::FrameRect& cell) {
        std::vector<int> reds;
        for (int y = int(cell.y); y < int(cell.y + cell.height); ++y)
            for (int x = int(cell.x); x < int(cell.x + cell.width); ++x)
                if (qAlpha(sheet.pixel(x, y)) == 255)
                    reds.push_back(qRed(sheet.pixel(x, y)));
        if (reds.empty())
            return -1;
        std::nth_element(reds.begin(), reds.begin() + std::ptrdiff_t(reds.size() / 2), reds.end());
        return reds[reds.size() / 2];
    };
    std::vector<int> cellReds;
    for (const TarvelKit::FrameRect& cell : piece->strip->frames)
        cellReds.push_back(redOf(cell));
    std::vector<int> sampled;
    for (int reach = int(read) + 1; reach <= 700 && sampled.empty(); ++reach) {
        const std::vector<int> indexes = Stickers::sampleIndexes(reach);
        if (indexes.size() != cellReds.size())
            continue;
        bool all = true;
        for (size_t k = 0; k < indexes.size() && all; ++k)
            all = std::abs(cellReds[k] - (40 + 15 * (indexes[k] % 12))) <= 6;
        if (all)
            sampled = indexes;
    }
    ASSERT_FALSE(sampled.empty()) << "the cells are no even sampling of the animation past its counted start";
    EXPECT_GT(sampled.back(), read);
    // Short of the 700: the sticker says how many frames it moves through, those its cells sample.
    EXPECT_GT(piece->firstFrames, read);
    EXPECT_LT(piece->firstFrames, 700);
    EXPECT_EQ(Stickers::sampleIndexes(int(piece->firstFrames)), sampled);
    EXPECT_TRUE(Stickers::shortenedSentence(*piece).contains(QString::number(piece->firstFrames)));
    for (size_t k = 0; k < sampled.size(); ++k) {
        SCOPED_TRACE(sampled[k]);
        const TarvelKit::FrameRect& cell = piece->strip->frames[k];
        // The cells hold the frames' ink at the height it was handed back at, never enlarged to the
        // full cell: the square's path covers most, not all, of the 256-pixel frame.
        EXPECT_EQ(cell.height, piece->strip->frames.front().height);
        EXPECT_LE(cell.height, Stickers::cellHeight);
        EXPECT_GT(cell.height, Stickers::cellHeight / 2);
        std::vector<int> reds;
        for (int y = int(cell.y); y < int(cell.y + cell.height); ++y)
            for (int x = int(cell.x); x < int(cell.x + cell.width); ++x)
                if (qAlpha(sheet.pixel(x, y)) == 255)
                    reds.push_back(qRed(sheet.pixel(x, y)));
        ASSERT_FALSE(reds.empty());
        std::nth_element(reds.begin(), reds.begin() + std::ptrdiff_t(reds.size() / 2), reds.end());
        EXPECT_NEAR(reds[reds.size() / 2], 40 + 15 * (sampled[k] % 12), 6);
    }
}

namespace {

// A 1536 × 256 GIF of 36 frames: the first a plain white ground, each later one a 1536 × 20 bar
// across its middle in one of two colours, kept on the ground. 800 KB on disk (every pixel coded
// alone); the bar's ink box is 77 times as wide as high.
QByteArray thinBarGif()
{
    std::vector<HostilePictures::GifFrame> frames{{QRect(0, 0, 1536, 256), 0, 1}};
    for (int i = 1; i < 36; ++i)
        frames.push_back({QRect(0, 118, 1536, 20), 1 + i % 2, 1});
    return HostilePictures::framesGif(QSize(1536, 256), {qRgb(255, 255, 255), qRgb(200, 40, 40), qRgb(40, 40, 200)},
                                      0, frames);
}

// A GIF of `count` frames on a 512 × 384 white screen: a 4 × 4 square walking along the rows.
QByteArray manyFramesGif(int count)
{
    std::vector<HostilePictures::GifFrame> frames{{QRect(0, 0, 512, 384), 0, 1}};
    for (int i = 1; i < count; ++i)
        frames.push_back({QRect((i * 4) % 508, (i / 127 * 4) % 380, 4, 4), 1 + i % 2, 2});
    return HostilePictures::framesGif(QSize(512, 384), {qRgb(255, 255, 255), qRgb(200, 40, 40), qRgb(40, 40, 200)},
                                      0, frames);
}

// A video of `size` and `frames` frames at 12 a second: a red square walking over a white ground.
QString smallVideo(const TempFolder& folder, QSize size, int frames)
{
    const QString path = folder.file(QStringLiteral("clip-%1x%2.mp4").arg(size.width()).arg(size.height()));
    TestVideo video;
    video.size = size;
    video.frameCount = frames;
    video.fpsNumerator = 12;
    video.frame = [size](int i) {
        QImage image(size, QImage::Format_RGB888);
        image.fill(Qt::white);
        const int side = std::max(2, size.height() / 3);
        for (int y = side; y < 2 * side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixelColor((x + i) % size.width(), y, QColor(200, 40, 40));
        return image;
    };
    video.write(path);
    return path;
}

} // namespace

// What an animation or a video costs the app, whatever its frames: the sticker maker holds its
// sampled frames at the strip's size or smaller, never scales a cell past the frames' own pixels
// nor past what a sheet holds, and the process grows by less than 64 MB at its peak. Each row ends
// in a piece whose cells and sheet are within those bounds, or in no piece.
TEST(StickerMedia, anAnimationOrVideoOfAnyShapeCostsTheAppLittle)
{
    constexpr qint64 appBoundKiB = 64 * 1024;
    TempFolder folder;
    struct Row {
        const char* name;
        QString path;
        QSize largestCell; // what a cell may be at most
        // The bar the ledge would show as a line: refused by the shape rule, at the same cost.
        bool line = false;
    };
    const QSize widest(2 * Stickers::cellHeight, Stickers::cellHeight);
    const Row rows[] = {
        // The bar's 20 rows and 2 around them at most: it was stretched to 256 rows and 16,384
        // columns (+585 MB, then refused).
        {"thin bar GIF, 1536 x 256, 36 frames", written(folder.file("bar.gif"), thinBarGif()), QSize(512, 24), true},
        // +159 MB.
        {"GIF of 100,000 frames", written(folder.file("many.gif"), manyFramesGif(100'000)), widest},
        // Never enlarged past the video's own pixels.
        {"video of 16 x 16", smallVideo(folder, QSize(16, 16), 48), QSize(16, 16)},
        // +275 MB: 36 frames held at 1920 x 1080.
        {"video of 1920 x 1080", smallVideo(folder, QSize(1920, 1080), 36), widest},
    };
    // Read on a worker, as the Studio reads them. The first reading starts the helpers and the
    // shared pool's threads: not a cost of any row.
    std::optional<PictureRefusal> refusal;
    const auto read = [&refusal](const QString& path) {
        std::optional<Stickers::Piece> piece;
        refusal.reset();
        std::thread([&] { piece = Stickers::read(path, {}, Cutout::defaultSegmenter(), &refusal); }).join();
        return piece;
    };
    (void)read(smallVideo(folder, QSize(32, 32), 4));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<Stickers::Piece> piece;
        malloc_trim(0);
        const qint64 growth = peakGrowthKiB([&] { piece = read(row.path); });
        std::printf("[ row ] %-40s +%lld MB, %s\n", row.name, static_cast<long long>(growth / 1024),
                    piece && piece->strip ? qPrintable(QStringLiteral("%1 cells of %2 x %3")
                                                           .arg(piece->strip->frames.size())
                                                           .arg(piece->strip->frames.front().width)
                                                           .arg(piece->strip->frames.front().height))
                                          : "no strip");
        EXPECT_LT(growth, appBoundKiB) << "peak growth " << growth / 1024 << " MB";
        if (row.line) {
            EXPECT_FALSE(piece);
            EXPECT_EQ(refusal, PictureRefusal::tooNarrow);
            continue;
        }
        ASSERT_TRUE(piece && piece->strip) << "no moving piece";
        EXPECT_LE(piece->strip->frames.size(), std::size_t(Stickers::maxFrames));
        for (const TarvelKit::FrameRect& cell : piece->strip->frames) {
            EXPECT_LE(cell.width, row.largestCell.width());
            EXPECT_LE(cell.height, row.largestCell.height());
        }
        EXPECT_EQ(piece->still.size(), QSize(int(piece->strip->frames.front().width), int(piece->strip->frames.front().height)));
    }
}

// An animated PNG whose acTL chunk announces more frames than it holds is sampled over the frames
// it holds: a count that reached the file's end is believed over the chunk (sampled over the
// announced frames, 1000 over 5 became a still and 2^31 over 51 three cells).
TEST(StickerMedia, anAnimationAnnouncingMoreFramesThanItHoldsIsSampledOverItsOwn)
{
    const struct {
        const char* name;
        quint32 announced;
        quint32 frames;
    } cases[] = {
        {"1000 announced, 5 there", 1000, 5},
        {"2^31 announced, 51 there", 1u << 31, 51},
        {"51 announced, 51 there", 51, 51},
    };
    const NothingFound nothing;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = written(folder.file("walk.png"), fullFramesApng(QSize(64, 64), c.frames, c.announced));
        const std::optional<Stickers::Piece> piece = Stickers::read(path, {}, nothing);
        ASSERT_TRUE(piece);
        ASSERT_TRUE(piece->strip) << "read as a still picture: the animation was given up";
        EXPECT_EQ(piece->strip->frames.size(), Stickers::sampleIndexes(int(c.frames)).size());
    }
}

// A frame whose image data inflates past its rows (4 GiB of zeros in a few MB) refuses the whole
// animation with the sentence of a picture that cannot be read: the helper counts each frame's
// data before FFmpeg inflates it and answers within the second of CPU it is given here (one that
// ran on would be killed, and the sticker maker used to fall back on the picture's still).
TEST(StickerMedia, anAnimationWithAnInflateBombInAFrameIsRefusedWithASentence)
{
    DecoderPool::Limits limits = DecoderPool::shared().limits();
    const DecoderPool::Limits kept = limits;
    limits.cpuSeconds = 1;
    DecoderPool::shared().setLimits(limits);
    const QByteArray bomb = HugePicture::repeatedStream(QByteArray(1 << 20, '\0'), 4096);
    const struct {
        const char* name;
        quint32 at; // the frame holding the bomb
    } cases[] = {
        {"a bomb in the first frame's IDAT", 0},
        {"a bomb in the third frame's fdAT", 2},
        {"a bomb in the last frame's fdAT", 5},
    };
    const NothingFound nothing;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = written(folder.file("bomb.png"), fullFramesApng(QSize(64, 64), 6, 0, [&](quint32 i) {
                                         return i == c.at ? bomb : QByteArray();
                                     }));
        std::optional<PictureRefusal> refusal;
        const std::optional<Stickers::Piece> piece = Stickers::read(path, {}, nothing, &refusal);
        EXPECT_FALSE(piece) << "the bomb was passed over: " << (piece && piece->strip ? "an animation" : "a still");
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal, PictureRefusal::unreadable);
        EXPECT_EQ(pictureRefusalSentence(*refusal), QStringLiteral("That picture could not be read."));
        VideoSource source(path, VideoLimits::animation(), VideoContainer::apng);
        EXPECT_THROW(source.count(), VideoDamaged);
    }
    DecoderPool::shared().setLimits(kept);
}
