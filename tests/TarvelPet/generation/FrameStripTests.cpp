/*
 * Checks how a video becomes a strip: one sheet of equal cells, eight to a row, with a rectangle
 * for each frame and a playback rate. The numbered videos carry each frame's number in its colour,
 * so one pixel from a cell tells which frame landed there. On that basis the tests compare cells
 * with the frame due at each sampling time. Rotation, unusable input, cancellation and the bare
 * sheet layout have tests of their own.
 */
#include "generation/FrameStrip.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"

#include <TempFolder.h>
#include <TestVideo.h>

#include <AsyncLimit.h>

#include <QCoroTask>
#include <QPainter>
#include <gtest/gtest.h>

using TarvelKit::FrameRect;

namespace {

// Frame k of a test video is one flat colour naming k, which no cut-out can take apart.
QImage flat(QSize size, int k)
{
    // Two levels of red per frame leave room for a small colour shift from the encoding. k has to
    // stay below 128: frame 119 gives red 238 and blue 17.
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(k * 2, 100, 255 - k * 2));
    return image;
}

int frameNumberAt(const QImage& sheet, const FrameRect& rect)
{
    // Reads the middle of the cell, away from its neighbours. Frame 9 has red 18, and both 18 and
    // 19 halve to 9.
    return qRed(sheet.pixel(int(rect.x + rect.width / 2), int(rect.y + rect.height / 2))) / 2;
}

} // namespace

TEST(FrameStrip, countsTimesAndRate)
{
    struct Case {
        const char* name;
        double duration;
        qint64 maxFrames;
        double rate;
        size_t count;
    };
    // The count is duration × rate, held between 2 and the maximum: 10 × 12 = 120 is cut to 36,
    // and 0.1 × 12 = 1.2 is raised to 2. A duration that is zero, infinite or not a number gives
    // no times at all.
    const Case cases[] = {
        {"ten seconds, at most 36", 10, 36, 12, 36},
        {"a tenth of a second: at least 2", 0.1, 36, 12, 2},
        {"three seconds at 12", 3, 100, 12, 36},
        {"no duration", 0, 36, 12, 0},
        {"not a number", std::nan(""), 36, 12, 0},
        {"infinite", std::numeric_limits<double>::infinity(), 36, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto times = FrameStrip::sampleTimes(c.duration, c.maxFrames, c.rate);
        ASSERT_EQ(times.size(), c.count);
        // Times start at 0 and stop one step short of the end: the last of 36 in ten seconds is 10
        // × 35 / 36, about 9.72. The tolerance is half of 1/600 s, the grid the times may be
        // rounded to.
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.duration * i / c.count, 1.0 / 1200);
    }
    EXPECT_DOUBLE_EQ(FrameStrip::sampleTimes(0.1, 36, 12)[1], 0.05);
}

TEST(FrameStrip, tenSecondVideoGives36FramesAtTheirExactTimes)
{
    TempFolder folder;
    TestVideo video;
    video.size = QSize(48, 32);
    video.fpsNumerator = 12;
    video.frameCount = 120;
    video.frame = [](int k) { return flat(QSize(48, 32), k); };
    const QString path = folder.file("clip.mp4");
    video.write(path);

    const FrameStripResult strip = FrameStrip::make(path, 36, 64, 12);
    // The rate follows from the frames kept, 36 in 10 seconds, and not from the 12 asked for, so
    // the strip plays as long as the video.
    EXPECT_DOUBLE_EQ(strip.fps, 3.6);
    ASSERT_EQ(strip.frames.size(), 36u);
    const QImage sheet = QImage::fromData(strip.sheet, "PNG");
    // A 48 × 32 picture at height 64 is 96 wide. With eight cells to a row, 36 frames need five
    // rows, the last of them holding four.
    EXPECT_EQ(sheet.size(), QSize(8 * 96, 5 * 64));
    // Frame 9 is the second cell of the second row.
    EXPECT_EQ(strip.frames[9], FrameRect(96, 64, 96, 64));
    // One video frame lasts 50 ticks of 1/600 s. For cell 5, 6000 × 5 / 36 rounds to 833 ticks,
    // and 833 / 50 gives frame 16.
    for (size_t i = 0; i < 36; ++i) {
        // The last frame shown at or before 10 i / 36 s (to 1/600 s): frame ⌊t × 12⌋.
        const qint64 t600 = std::llround(6000.0 * i / 36);
        EXPECT_EQ(frameNumberAt(sheet, strip.frames[i]), int(t600 / 50)) << "frame " << i;
    }
    EXPECT_EQ(strip.first.size(), QSize(96, 64));
    EXPECT_EQ(strip.first.pixel(10, 10), sheet.pixel(10, 10));
    // The cells after the last frame stay transparent.
    EXPECT_EQ(qAlpha(sheet.pixel(8 * 96 - 5, 5 * 64 - 5)), 0);
}

TEST(FrameStrip, sparseFramesRepeatAndTheLastStaysToTheEnd)
{
    // Fewer frames than cells: each frame fills the cells up to the next one, and the cells after
    // the last frame's time show the last frame.
    struct Case {
        int fps;
        int frameCount;
        size_t cells;
    };
    // Six frames at 4 per second last 1.5 s and give 18 cells, three to a frame; three frames at 1
    // per second last 3 s and give 36 cells, twelve to a frame.
    for (const Case c : {Case{4, 6, 18}, Case{1, 3, 36}}) {
        SCOPED_TRACE(c.fps);
        TempFolder folder;
        TestVideo video;
        video.size = QSize(48, 32);
        video.fpsNumerator = c.fps;
        video.frameCount = c.frameCount;
        video.frame = [](int k) { return flat(QSize(48, 32), k); };
        const QString path = folder.file("sparse.mp4");
        video.write(path);

        const FrameStripResult strip = FrameStrip::make(path, 36, 32, 12);
        ASSERT_EQ(strip.frames.size(), c.cells);
        const QImage sheet = QImage::fromData(strip.sheet, "PNG");
        const double duration = double(c.frameCount) / c.fps;
        for (size_t i = 0; i < c.cells; ++i) {
            // For cell 4 of the first case, 600 × 1.5 × 4 / 18 is 200 ticks, and the integer
            // division 200 × 4 / 600 gives frame 1.
            const qint64 t600 = std::llround(600 * duration * double(i) / double(c.cells));
            EXPECT_EQ(frameNumberAt(sheet, strip.frames[i]), int(t600 * c.fps / 600)) << "cell " << i;
        }
        EXPECT_EQ(frameNumberAt(sheet, strip.frames.back()), c.frameCount - 1);
    }
}

TEST(FrameStrip, shortVideoAndAwaitedForm)
{
    TempFolder folder;
    TestVideo video;
    video.size = QSize(48, 32);
    video.fpsNumerator = 30;
    video.frameCount = 3; // 0.1 s
    video.frame = [](int k) { return flat(QSize(48, 32), k); };
    const QString path = folder.file("short.mp4");
    video.write(path);
    // waitFor runs an event loop until the task is done, so the asynchronous form can be checked
    // in a plain test.
    const FrameStripResult strip = QCoro::waitFor(FrameStrip::makeAsync(path, 36, 32, 12));
    ASSERT_EQ(strip.frames.size(), 2u);
    // Two frames over 0.1 s make 20 per second.
    EXPECT_DOUBLE_EQ(strip.fps, 20);
    const QImage sheet = QImage::fromData(strip.sheet, "PNG");
    EXPECT_EQ(frameNumberAt(sheet, strip.frames[0]), 0);
    EXPECT_EQ(frameNumberAt(sheet, strip.frames[1]), 1); // 0.05 s: frame 1 (at 0.0333 s)

    // The stop is requested before the call, which must then end with the cancellation error and
    // not with a shortened strip.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(FrameStrip::make(path, 36, 32, 12, stop.get_token()), TarvelKit::CancellationError);
}

TEST(FrameStrip, stillPicturesAndSoundFail)
{
    TempFolder folder;
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::red);
    const QString png = folder.file("still.png");
    writeTestFile(png, pngBytes(picture));
    const QString sound = folder.file("sound.mov");
    writeSoundOnlyMovie(sound);
    // One file is a picture and the other a movie without a video track; both must be reported
    // with the same kind of error.
    for (const QString& path : {png, sound}) {
        SCOPED_TRACE(path.toStdString());
        // Caught by hand because the kind is checked as well; an exception of another type leaves
        // the test body and fails the test.
        try {
            FrameStrip::make(path, 36, 64, 12);
            ADD_FAILURE() << "made a strip";
        } catch (const RasterError& error) {
            EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
        }
    }
}

TEST(FrameStrip, rotatedPhoneVideoComesOutUpright)
{
    // Upright the picture is portrait with a red band at the top; the phone stored it turned a
    // quarter counter-clockwise (the band on the left) with a matrix that turns it a quarter
    // clockwise for display (the "rotate 90" of phone videos).
    TempFolder folder;
    TestVideo video;
    video.size = QSize(64, 36);
    video.frameCount = 12;
    video.rotation = 90;
    // Draws the picture as it is stored: columns 0 to 11 are red, and the quarter turn clockwise
    // brings them to rows 0 to 11.
    video.frame = [](int) {
        QImage image(64, 36, QImage::Format_RGB888);
        image.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is returned.
        QPainter(&image).fillRect(QRect(0, 0, 12, 36), Qt::red);
        return image;
    };
    const QString path = folder.file("phone.mp4");
    video.write(path);
    const FrameStripResult strip = FrameStrip::make(path, 2, 64, 12);
    EXPECT_EQ(strip.frames[0].width, 36); // 64 × 36 / 64
    const QImage first = strip.first;
    // Row 3 lies in the band and row 60 far below it. White has full red as well, so it is the
    // green channel that tells them apart; the limits allow for lossy encoding.
    EXPECT_GT(qRed(first.pixel(18, 3)), 200);
    EXPECT_LT(qGreen(first.pixel(18, 3)), 60) << "the band is not at the top";
    EXPECT_GT(qGreen(first.pixel(18, 60)), 200);
}

TEST(FrameStrip, sheetLayout)
{
    const auto frames = [](int n, QSize size) { return std::vector<QImage>(size_t(n), QImage(size, QImage::Format_RGB888)); };
    struct Case {
        const char* name;
        std::vector<QImage> frames;
        int height;
        QSize sheet;
        FrameRect last;
    };
    // The width is rounded to whole pixels: 1920 × 256 / 1080 is 455.1, so two cells take 910. A
    // ninth frame opens a second row, while a sheet with fewer than eight frames is only as wide
    // as they need.
    const Case cases[] = {
        {"1920 × 1080 at 256: 455 wide", frames(2, QSize(1920, 1080)), 256, QSize(910, 256), FrameRect(455, 0, 455, 256)},
        {"nine of 100 × 50", frames(9, QSize(100, 50)), 50, QSize(800, 100), FrameRect(0, 50, 100, 50)},
        {"one frame", frames(1, QSize(30, 60)), 60, QSize(30, 60), FrameRect(0, 0, 30, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameStripResult strip = FrameStrip::makeSheet(c.frames, c.height, 12);
        EXPECT_EQ(QImage::fromData(strip.sheet, "PNG").size(), c.sheet);
        EXPECT_EQ(strip.frames.back(), c.last);
        // makeSheet is given no duration, so the rate it is handed comes back unchanged.
        EXPECT_EQ(strip.fps, 12);
    }
    // Frames of other shapes take the first frame's width.
    QImage wide(200, 50, QImage::Format_RGB888), tall(20, 80, QImage::Format_RGB888);
    wide.fill(Qt::blue);
    tall.fill(Qt::red);
    // The first frame sets the cell at 200 × 25 / 50 = 100 wide. By its own shape the second would
    // be only about 6 wide at this height.
    const FrameStripResult mixed = FrameStrip::makeSheet({wide, tall}, 25, 10);
    const QImage sheet = QImage::fromData(mixed.sheet, "PNG");
    EXPECT_EQ(mixed.frames[1], FrameRect(100, 0, 100, 25));
    // The second cell covers columns 100 to 199, so red at column 195 shows the narrow frame
    // stretched across the cell. The colours match exactly because PNG is lossless.
    EXPECT_EQ(QColor(sheet.pixel(195, 20)), QColor(Qt::red));
    // An empty list has no first frame to take the width from, and it is an error.
    EXPECT_THROW(FrameStrip::makeSheet({}, 25, 10), RasterError);
}
