// Movie files whose pictures are too large to read, move videos longer than any generated move,
// codecs the generation service does not send, paths that are not regular files, and a display
// matrix that mirrors.
#include "generation/FrameStrip.h"
#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"
#include "generation/VideoFrames.h"
#include "generation/VideoSource.h"
#include "pictures/DecoderProtocol.h"
#include "pictures/Raster.h"

#include <TempFolder.h>
#include <TestVideo.h>

#include <ObjectPackage.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A small grey movie, 64 × 36.
void writeMovie(const QString& path, int frames, int fps, bool fragmented = false)
{
    TestVideo video;
    video.size = QSize(64, 36);
    video.frameCount = frames;
    video.fpsNumerator = fps;
    video.fragmented = fragmented;
    video.frame = [](int i) {
        QImage image(64, 36, QImage::Format_RGB888);
        image.fill(QColor(100 + i % 50, 100, 100));
        return image;
    };
    video.write(path);
}

// The cut of a loop move of the video, on the canvas of a pet standing at row 900; its failure.
std::optional<MoveCut::Failure> cutFailure(const QString& video, const TempFolder& folder, bool lenient)
{
    TarvelKit::GenerationProfile::MoveSpec spec;
    spec.name = QStringLiteral("nap");
    spec.kind = TarvelKit::GenerationProfile::MoveSpec::Kind::loop;
    spec.pose = QStringLiteral("stand");
    spec.fps = 12;
    std::optional<MoveCut::Failure> failure;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await MoveCut::cut(spec, video, PetCanvas::make(900), TarvelKit::ObjectPackage(folder.file("pet"), {}),
                                  lenient);
        } catch (const MoveCut::Failure& f) {
            failure = f;
        }
    }());
    return failure;
}

} // namespace

// Refused on the header, before a frame is decoded: a move as unreadable (no video of it), a
// sticker's video as too large.
TEST(VideoLimits, aPictureSizeBeyondTheLimitsIsRefusedOnTheHeader)
{
    struct Case {
        const char* name;
        QSize header;
    };
    // Longer than the longest side; within it on both sides but with too many pixels.
    const Case cases[] = {{"wide", QSize(Raster::maxSide + 1, 36)}, {"large", QSize(16000, 8000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = folder.file("huge.mp4");
        writeMovieClaimingSize(path, c.header);
        const std::pair<std::function<void()>, RasterError::Kind> reads[] = {
            {[&] { VideoFrames::readWhole(path, 32, 18, false); }, RasterError::Kind::unreadable},
            {[&] { FrameStrip::make(path, 4, 64, 12); }, RasterError::Kind::tooLarge},
        };
        for (const auto& [read, kind] : reads) {
            try {
                read();
                ADD_FAILURE() << "the movie was read";
            } catch (const RasterError& error) {
                EXPECT_EQ(error.kind(), kind);
            }
        }
    }
    // The same movie with its true size reads.
    TempFolder folder;
    const QString path = folder.file("small.mp4");
    writeMovieClaimingSize(path, QSize(64, 36));
    EXPECT_EQ(VideoFrames::readWhole(path, 32, 18, false).frames.size(), 4u);
}

TEST(VideoLimits, aMirroringDisplayMatrixIsAppliedToTheFrameStrip)
{
    // Stored with a red band on the left; shown mirrored it stands on the right.
    for (const bool mirror : {true, false}) {
        SCOPED_TRACE(mirror);
        TempFolder folder;
        TestVideo video;
        video.size = QSize(64, 36);
        video.frameCount = 12;
        video.mirror = mirror;
        video.frame = [](int) {
            QImage image(64, 36, QImage::Format_RGB888);
            image.fill(Qt::white);
            QPainter(&image).fillRect(QRect(0, 0, 12, 36), Qt::red);
            return image;
        };
        const QString path = folder.file("selfie.mp4");
        video.write(path);
        const FrameStripResult strip = FrameStrip::make(path, 2, 36, 12);
        ASSERT_FALSE(strip.first.isNull());
        EXPECT_EQ(strip.first.width(), 64);
        const QRgb left = strip.first.pixel(3, 18), right = strip.first.pixel(60, 18);
        EXPECT_EQ(qGreen(right) < 60, mirror) << "the band is not on the right";
        EXPECT_EQ(qGreen(left) < 60, !mirror);
        EXPECT_GT(qRed(left), 200);
        EXPECT_GT(qRed(right), 200);
    }
}

TEST(VideoLimits, aVideoLongerThanAnyMoveIsRefusedBeforeItsFramesAreKept)
{
    struct Case {
        const char* name;
        int frames;
        int fps;
        bool fragmented;
    };
    const Case cases[] = {
        {"5,000 frames at 24 a second (the header tells 208 seconds)", 5000, 24, false},
        {"5,000 frames in 5 seconds (the header tells the count)", 5000, 1000, false},
        {"5,000 frames in 5 seconds behind a header that tells no count", 5000, 1000, true},
        {"16 seconds at 24 frames a second", 384, 24, false},
        {"451 frames at 30 a second", 451, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = folder.file("long.mp4");
        writeMovie(path, c.frames, c.fps, c.fragmented);
        EXPECT_THROW(VideoFrames::readWhole(path, 32, 18, false), VideoTooLong);
        EXPECT_THROW(VideoFrames::magentaMarks(path), VideoTooLong);
        // The cut refuses it with its own sentence, lenient or not.
        for (const bool lenient : {false, true}) {
            const std::optional<MoveCut::Failure> failure = cutFailure(path, folder, lenient);
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->kind(), MoveCut::Failure::Kind::unreadable);
            EXPECT_EQ(failure->message(), QStringLiteral("The video could not be read."));
        }
    }
}

TEST(VideoLimits, aVideoWhoseHeaderTellsNothingIsStoppedAtTheFrameAfterTheLimit)
{
    TempFolder folder;
    const QString path = folder.file("stream.mp4");
    writeMovie(path, 5000, 1000, true);
    VideoSource source(path, VideoLimits::moveVideo()); // 5 seconds and no count: nothing to refuse yet
    qint64 read = 0;
    try {
        source.frames({}, [&](VideoSource::Frame&) { ++read; });
        ADD_FAILURE() << "the whole video was read";
    } catch (const VideoTooLong& error) {
        // The refusal comes at the frame after the limit.
        EXPECT_EQ(error.detail(), QStringLiteral("more than %1 frames").arg(VideoLimits::moveVideo().maxFrames));
    }
    // Frames come a batch at a time: what came before the refusal is whole batches of the limit's first frames.
    EXPECT_LE(read, VideoLimits::moveVideo().maxFrames);
    EXPECT_EQ(read % DecoderProtocol::maxKept, 0);
}

TEST(VideoLimits, aMoveVideoAtTheLimitsIsReadWhole)
{
    TempFolder folder;
    const QString path = folder.file("fifteen-seconds.mp4");
    writeMovie(path, 450, 30);
    const VideoReading reading = VideoFrames::readWhole(path, 32, 18, false);
    EXPECT_EQ(reading.count, 450);
    EXPECT_EQ(reading.frames.size(), 450u);
    // A sticker has no length limit.
    const QString longer = folder.file("long.mp4");
    writeMovie(longer, 5000, 24);
    EXPECT_EQ(FrameStrip::make(longer, 4, 36, 12).frames.size(), 4u);
}

TEST(VideoLimits, videoFramesHaveASizeCapOfTheirOwn)
{
    struct Case {
        const char* name;
        QSize size;
        bool claimed;      // only the header tells the size; the frames are 64 × 36
        bool moveReads;    // within the move videos' cap
        bool stickerReads; // within the stickers' cap
    };
    const Case cases[] = {
        {"a move's 1080p", QSize(1920, 1080), true, true, true},
        {"more pixels than a move's frame", QSize(4000, 2400), true, false, true},
        {"a square at a sticker's largest", QSize(4096, 4096), true, false, true},
        {"one pixel wider than either's side", QSize(4097, 36), true, false, false},
        {"frames 4,100 pixels wide", QSize(4100, 36), false, false, false},
        {"8K, far below a still's limit", QSize(8192, 4320), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = folder.file("sized.mp4");
        if (c.claimed) {
            writeMovieClaimingSize(path, c.size);
        } else {
            TestVideo video;
            video.size = c.size;
            video.frameCount = 4;
            video.write(path);
        }
        ASSERT_TRUE(Raster::isWithinLimits(c.size)) << "a still of this size would be read";
        try {
            const VideoReading reading = VideoFrames::readWhole(path, 32, 18, false);
            EXPECT_TRUE(c.moveReads);
            EXPECT_EQ(reading.frames.size(), 4u);
        } catch (const RasterError& error) {
            EXPECT_FALSE(c.moveReads);
            EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
        }
        try {
            EXPECT_EQ(FrameStrip::make(path, 2, 36, 12).frames.size(), 2u);
            EXPECT_TRUE(c.stickerReads);
        } catch (const RasterError& error) {
            EXPECT_FALSE(c.stickerReads);
            EXPECT_EQ(error.kind(), RasterError::Kind::tooLarge);
        }
    }
}

TEST(VideoLimits, aMoveVideoMustBeH264AndAStickerH264OrHevc)
{
    struct Case {
        const char* encoder; // FFmpeg's encoder ("": libx264)
        const char* codec;   // the codec the track is in, as the refusal names it
        bool moveReads;
        bool stickerReads;
    };
    // H.264 and HEVC are what cameras, phones and the app record; MPEG-4 Part 2 (an old camera's
    // or a converter's AVI-era codec), Motion JPEG and VP9 are refused by name before a frame is
    // decoded.
    const Case cases[] = {
        {"", "h264", true, true},
        {"libx265", "hevc", false, true},
        {"mpeg4", "mpeg4", false, false},
        {"mjpeg", "mjpeg", false, false},
        {"libvpx-vp9", "vp9", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        TempFolder folder;
        const QString path = folder.file("clip.mp4");
        TestVideo video;
        video.size = QSize(64, 36);
        video.frameCount = 12;
        video.lossless = false;
        video.encoder = QString::fromLatin1(c.encoder);
        video.write(path);
        try {
            EXPECT_EQ(VideoFrames::readWhole(path, 32, 18, false).frames.size(), 12u);
            EXPECT_TRUE(c.moveReads) << "a video of another codec was read as a move";
        } catch (const RasterError& error) {
            EXPECT_FALSE(c.moveReads);
            EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
        }
        try {
            EXPECT_EQ(FrameStrip::make(path, 2, 36, 12).frames.size(), 2u);
            EXPECT_TRUE(c.stickerReads) << "a sticker read a video in a codec it refuses";
        } catch (const VideoFormatError& error) {
            EXPECT_FALSE(c.stickerReads);
            EXPECT_EQ(error.codec(), QString::fromLatin1(c.codec));
        }
    }
}

TEST(VideoLimits, onlyARegularFileIsOpened)
{
    TempFolder folder;
    const QString pipe = folder.file("pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString directory = folder.file("folder.mp4");
    ASSERT_TRUE(QDir().mkpath(directory));
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {{"a FIFO", pipe}, {"a folder", directory}, {"a device", QStringLiteral("/dev/zero")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& read : std::vector<std::function<void()>>{
                 [&] { VideoFrames::readWhole(c.path, 32, 18, false); },
                 [&] { FrameStrip::make(c.path, 4, 64, 12); },
             }) {
            std::future<void> reading = std::async(std::launch::async, read);
            if (reading.wait_for(30s) != std::future_status::ready) {
                ADD_FAILURE() << "the reader waits on the path";
                // A writer that comes and goes lets a reader held on the FIFO see its end.
                const int writer = ::open(QFile::encodeName(c.path).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
            try {
                reading.get();
                ADD_FAILURE() << "the path was read";
            } catch (const RasterError& error) {
                EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "refused with another error: " << error.what();
            }
        }
    }
}
