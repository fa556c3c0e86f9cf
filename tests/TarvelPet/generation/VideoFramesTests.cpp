/*
 * Exercises the reading of whole videos into keyed, scaled bitmaps: crops fixed and moving,
 * refusals, frame rate, magenta marks, lossy colour and cancellation. The tests paint small movies
 * with known rectangles on chroma green, write them to a temporary folder, read them back and
 * compare pixels or opaque bounds with positions worked out from the crop and scale. Lossless
 * movies allow exact comparison, while the H.264 test allows a few levels of drift. Coroutine
 * readings go through a helper that turns an awaited error back into an exception the test macros
 * can catch.
 */
#include "generation/VideoFrames.h"
#include "generation/VideoSource.h"
#include "pictures/Raster.h"

#include <TempFolder.h>
#include <TestVideo.h>

#include <AsyncLimit.h>

#include <QCoroTask>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using RGBA = std::array<quint8, 4>;
// All four channels are zero, so a keyed pixel matches only if its colour is gone along with its
// alpha.
constexpr RGBA clear{0, 0, 0, 0};
constexpr RGBA red{255, 0, 0, 255};

// Chroma green with a red rectangle.
QImage greenWith(QSize size, QRect block, QColor colour = Qt::red)
{
    // The source format has no alpha channel, so transparency found in a reading comes from the
    // keying or from outside the frame, not from the painted picture.
    QImage image(size, QImage::Format_RGB888);
    image.fill(chromaGreenForTests());
    QPainter painter(&image);
    painter.fillRect(block, colour);
    return image;
}

// The default name is the same for every call, so a second movie in one folder takes the path of
// the first. Read the first before writing again, or pass another name when both files must exist
// together.
QString losslessVideo(const TempFolder& folder, QSize size, int frames, std::function<QImage(int)> draw,
                      const char* name = "move.mp4")
{
    TestVideo video;
    video.size = size;
    video.frameCount = frames;
    video.frame = std::move(draw);
    const QString path = folder.file(name);
    video.write(path);
    return path;
}

// Waits for a task and hands back its value or throws its error (QCoro::waitFor alone never
// returns from a task that throws).
template <class T>
T videoAwaited(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    // The lambda captures the two locals by reference. That holds because waitFor blocks until the
    // coroutine ends, and the closure itself lives until the end of this full expression.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            // The error is stored here and rethrown outside the coroutine, so the awaited task
            // ends normally and the event loop can return.
            error = std::current_exception();
        }
    }());
    if (error)
        std::rethrow_exception(error);
    // Without an error the emplace above has run, so the optional holds a value here.
    return std::move(*value);
}

// Passes only when the call throws a RasterError of kind unreadable. A call that returns is
// recorded as a failure, and an exception of another type leaves this function and fails the test
// that called it.
template <class F>
void expectUnreadable(F&& reading)
{
    try {
        reading();
        ADD_FAILURE() << "the reading succeeded";
    } catch (const RasterError& error) {
        EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
    }
}

} // namespace

TEST(VideoFrames, threeFormsCropScaleAndKey)
{
    TempFolder folder;
    // 200 × 100, a red block at x 100 … 139, y 40 … 59, six frames.
    const QString path = losslessVideo(folder, QSize(200, 100), 6, [](int) { return greenWith(QSize(200, 100), QRect(100, 40, 40, 20)); });

    // The crop (100, 40, 80, 40) halves into 40 × 20: red on the left half, green keyed away on
    // the right.
    const VideoReading cropped = VideoFrames::read(path, 40, 20, false, [](QSizeF) { return QRectF(100, 40, 80, 40); });
    // Each target pixel covers 2 × 2 source pixels, and the samples sit on both sides of the
    // block's edges. Column 19 starts at source 100 + 2 × 19 = 138, the last red pair, and column
    // 20 at 140, the first green one. Row 9 starts at source 58, still red, and row 10 at 60,
    // already green.
    ASSERT_EQ(cropped.frames.size(), 6u);
    EXPECT_EQ(cropped.size, QSizeF(200, 100));
    EXPECT_EQ(cropped.fps, 24);
    for (const Bitmap& frame : cropped.frames) {
        EXPECT_EQ(frame.width(), 40);
        EXPECT_EQ(frame.pixel(5, 5), red);
        EXPECT_EQ(frame.pixel(19, 9), red);
        EXPECT_EQ(frame.pixel(20, 9), clear);
        EXPECT_EQ(frame.pixel(30, 5), clear);
        EXPECT_EQ(frame.pixel(5, 10), clear);
    }

    // A crop reaching past the frame's right edge: green there, keyed transparent.
    const VideoReading past = VideoFrames::read(path, 40, 20, false, [](QSizeF) { return QRectF(120, 40, 160, 20); });
    // This crop is scaled by 4 across and by 1 down, so the drawing follows the target size and
    // does not keep the crop's proportions.
    EXPECT_EQ(past.frames[0].pixel(2, 5), red);  // source 120 … 124
    EXPECT_EQ(past.frames[0].pixel(35, 5), clear); // source 260 … 264: outside

    // A fractional crop edge: target column 0 covers source 99.5 … 101.5, a quarter green.
    const VideoReading half = VideoFrames::read(path, 40, 20, false, [](QSizeF) { return QRectF(99.5, 40, 80, 40); });
    const RGBA edge = half.frames[0].pixel(0, 5);
    // A quarter of green darkens the red but must not make the edge pixel transparent.
    EXPECT_EQ(edge[3], 255);
    EXPECT_NEAR(edge[0], 191, 1); // 0.75 × 255 red

    // The whole frame at half size.
    const VideoReading whole = VideoFrames::readWhole(path, 100, 50, false);
    ASSERT_EQ(whole.frames.size(), 6u);
    // The block (100, 40, 40, 20) halves to (50, 20, 20, 10).
    EXPECT_EQ(*whole.frames[3].opaqueBounds(128), QRect(50, 20, 20, 10));
}

TEST(VideoFrames, movingCropReachesItsEndAtTheCountThFrame)
{
    TempFolder folder;
    // 200 × 20, a red stripe at x 100 … 109. The crop is 60 wide (target 30, half size) and moves
    // left 10 source pixels a kept frame: the stripe's left edge lands 5 target columns further
    // right each time, until the fifth frame, and stays there.
    const QString path = losslessVideo(folder, QSize(200, 20), 8, [](int) { return greenWith(QSize(200, 20), QRect(100, 0, 10, 20)); });
    struct Case {
        const char* name;
        qint64 count;
        std::vector<int> lefts;
    };
    // With count 5 the 40 pixels from 100 to 60 are split over 4 steps, so frame i is cropped at
    // 100 − 10 min(i, 4). Frame 2 is cropped at 80, its stripe lies 20 source pixels in, and at
    // half size that is column 10. Counts 1 and 0 leave no step to divide the distance over. In
    // each row all eight frames come back, so the count sets the movement's length and not the
    // number of frames.
    const Case cases[] = {
        {"count 5", 5, {0, 5, 10, 15, 20, 20, 20, 20}},
        {"count 1 stays at from", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"count 0 stays at from", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoReading reading = VideoFrames::readMoving(path, 30, 10, false, c.count, QRectF(100, 0, 60, 20), QRectF(60, 0, 60, 20));
        ASSERT_EQ(reading.frames.size(), c.lefts.size());
        for (size_t i = 0; i < c.lefts.size(); ++i)
            EXPECT_EQ(reading.frames[i].opaqueBounds(128), QRect(c.lefts[i], 0, 5, 10)) << "frame " << i;
    }
}

TEST(VideoFrames, unreadableInputs)
{
    TempFolder folder;
    const QString video = losslessVideo(folder, QSize(64, 32), 3, [](int) { return greenWith(QSize(64, 32), QRect(10, 10, 10, 10)); });
    const QString sound = folder.file("sound.mov");
    writeSoundOnlyMovie(sound);
    const QString still = folder.file("still.mp4");
    writeTestFile(still, pngBytes(greenWith(QSize(64, 32), QRect(1, 1, 5, 5))));
    const QString text = folder.write("text.mp4", "not a movie at all");

    // The movie itself is good, so these two refusals come from the crop alone: one has no width,
    // the other a negative height.
    expectUnreadable([&] { VideoFrames::read(video, 16, 8, false, [](QSizeF) { return QRectF(0, 0, 0, 32); }); });
    expectUnreadable([&] { VideoFrames::read(video, 16, 8, false, [](QSizeF) { return QRectF(0, 0, 64, -1); }); });
    // The next three files exist but hold no video that can be used: sound without pictures, a PNG
    // under a movie's name, and plain text.
    expectUnreadable([&] { VideoFrames::readWhole(sound, 16, 8, false); });
    expectUnreadable([&] { VideoFrames::readWhole(still, 16, 8, false); });
    expectUnreadable([&] { VideoFrames::readWhole(text, 16, 8, false); });
    // A path with no file is expected to raise VideoError, so it is checked apart from the
    // unreadable kind above.
    EXPECT_THROW(VideoFrames::readWhole(folder.file("missing.mp4"), 16, 8, false), VideoError);
}

TEST(VideoFrames, aPlaylistNamedLikeAMovieNeverOpensItsTarget)
{
    TempFolder folder;
    // The target a crafted file points at: a movie the reader could otherwise show.
    const QString target = losslessVideo(folder, QSize(64, 32), 3, [](int) { return greenWith(QSize(64, 32), QRect(10, 10, 10, 10)); }, "target.mp4");
    // The content is a well-formed HLS playlist, so a reader that chose its format by content
    // rather than by name would follow the entry to the target.
    const QString playlist = folder.write("move.mp4",
                                          "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + target.toUtf8()
                                              + "\n#EXT-X-ENDLIST\n");

    // Non-blocking, so that reading the watch with nothing pending returns at once instead of
    // hanging the test. The watch is added after the target was written, which keeps the writing
    // out of the events.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, target.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS), 0);
    // Takes the pending events off the queue and answers their size in bytes, or 0 when there are
    // none.
    const auto events = [watch] {
        char buffer[4096];
        const ssize_t n = read(watch, buffer, sizeof buffer);
        return n > 0 ? n : 0;
    };
    // The watch sees an open: opening the target ourselves is noticed.
    { QFile probe(target); ASSERT_TRUE(probe.open(QIODevice::ReadOnly)); }
    // This check also empties the queue. Without it the probe's own open would still be pending
    // and would be counted against the reader below.
    ASSERT_GT(events(), 0);

    // The inotify watch is on the file and not on this process, so an open by a helper process
    // would show as well.
    expectUnreadable([&] { VideoFrames::readWhole(playlist, 16, 8, false); });
    EXPECT_EQ(events(), 0) << "the reader opened the playlist's target";
    close(watch);
}

TEST(VideoFrames, frameRateRule)
{
    struct Case {
        const char* name;
        int an, ad, bn, bd;
        double fps;
    };
    // The arguments are the average rate and then the base rate, each as numerator and
    // denominator. A rate with a zero part or a negative value is passed over for the next, and 24
    // is the last resort.
    const Case cases[] = {
        {"average", 30000, 1001, 24, 1, 30000.0 / 1001},
        {"no average: base", 0, 1, 12, 1, 12},
        {"average over zero: base", 25, 0, 12, 1, 12},
        {"neither: 24", 0, 0, 0, 0, 24},
        {"negative: 24", -5, 1, 0, 1, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(VideoSource::frameRate(c.an, c.ad, c.bn, c.bd), c.fps);
    }
    TempFolder folder;
    TestVideo video;
    video.size = QSize(32, 16);
    video.fpsNumerator = 12;
    video.frameCount = 6;
    video.write(folder.file("twelve.mp4"));
    // Twelve differs from the fallback of 24, so this shows that the rate was taken from the file.
    EXPECT_DOUBLE_EQ(VideoFrames::readWhole(folder.file("twelve.mp4"), 8, 4, false).fps, 12);
}

TEST(VideoFrames, magentaMarks)
{
    TempFolder folder;
    const QSize size(432, 240);
    struct Case {
        const char* name;
        QRect block;
        std::optional<QRectF> mark;
    };
    // Marks are measured in frame heights on both axes: x 216 of a 240 pixel high frame is 0.9,
    // although the frame is 432 wide. The two small blocks cover 2 × 4 = 8 and 3 × 3 = 9 pixels,
    // one on each side of the smallest area that counts.
    const Case cases[] = {
        {"right half at full height", QRect(216, 0, 216, 240), QRectF(0.9, 0, 0.9, 1)},
        {"eight pixels are not a mark", QRect(100, 100, 2, 4), std::nullopt},
        {"nine pixels are", QRect(100, 100, 3, 3), QRectF(100 / 240.0, 100 / 240.0, 3 / 240.0, 3 / 240.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = losslessVideo(folder, size, 2, [&](int) { return greenWith(size, c.block, QColor(255, 0, 255)); });
        const MagentaMarks marks = VideoFrames::magentaMarks(path);
        // There is one entry per frame, and a frame without a mark keeps its place as an empty
        // optional.
        ASSERT_EQ(marks.marks.size(), 2u);
        EXPECT_EQ(marks.marks[1], c.mark);
        EXPECT_EQ(marks.fps, 24);
    }
    // With paintMagenta the block is repainted green and keyed away.
    const QString path = losslessVideo(folder, size, 1, [&](int) { return greenWith(size, QRect(216, 0, 216, 240), QColor(255, 0, 255)); });
    // Threshold 0 is stricter than the 128 used in other tests: even a faint remainder of the
    // block would give bounds.
    EXPECT_FALSE(VideoFrames::readWhole(path, 432, 240, true).frames[0].opaqueBounds(0));
}

TEST(VideoFrames, h264FramesKeyTheGreenAndKeepTheColour)
{
    TempFolder folder;
    TestVideo video;
    video.size = QSize(320, 180);
    video.lossless = false;
    video.frameCount = 10;
    video.frame = [](int) { return greenWith(QSize(320, 180), QRect(100, 40, 80, 80), QColor(200, 90, 40)); };
    const QString path = folder.file("h264.mp4");
    video.write(path);
    const VideoReading reading = VideoFrames::readWhole(path, 160, 90, false);
    // An H.264 decoder may hold frames back until it is flushed at the end of the stream, so a
    // missing flush would show as fewer than 10 frames.
    ASSERT_EQ(reading.frames.size(), 10u) << "the decoder was not drained";
    for (const Bitmap& frame : reading.frames) {
        EXPECT_EQ(frame.pixel(10, 10)[3], 0);
        // Target (70, 40) is source (140, 80), the middle of the block, far from edges where
        // compression mixes in green.
        const RGBA inside = frame.pixel(70, 40);
        EXPECT_EQ(inside[3], 255);
        EXPECT_NEAR(inside[0], 200, 4);
        EXPECT_NEAR(inside[1], 90, 4);
        EXPECT_NEAR(inside[2], 40, 4);
    }
}

TEST(VideoFrames, cancelledAndAwaitedReadings)
{
    TempFolder folder;
    const QString path = losslessVideo(folder, QSize(64, 32), 4, [](int) { return greenWith(QSize(64, 32), QRect(10, 10, 10, 10)); });
    std::stop_source stop;
    // The stop is requested before either reading starts, so the outcome does not depend on
    // timing.
    stop.request_stop();
    EXPECT_THROW(VideoFrames::readWhole(path, 16, 8, false, stop.get_token()), TarvelKit::CancellationError);
    EXPECT_THROW(videoAwaited(VideoFrames::readAsync(path, 16, 8, false, [](QSizeF n) { return QRectF(QPointF(), n); }, stop.get_token())),
                 TarvelKit::CancellationError);

    // Start and end crops are equal, so the block stays put and only the half-size scale applies:
    // 10 becomes 5.
    const VideoReading moving = videoAwaited(VideoFrames::readMovingAsync(path, 32, 16, false, 2, QRectF(0, 0, 64, 32), QRectF(0, 0, 64, 32)));
    EXPECT_EQ(moving.frames.size(), 4u);
    EXPECT_EQ(moving.frames[0].opaqueBounds(128), QRect(5, 5, 5, 5));
    EXPECT_THROW(videoAwaited(VideoFrames::magentaMarksAsync(folder.file("missing.mp4"))), VideoError);
}
