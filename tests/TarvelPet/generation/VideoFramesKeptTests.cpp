// Readings that draw only some of a video's frames.
#include "generation/VideoFrames.h"
#include "pictures/Raster.h"

#include <TempFolder.h>
#include <TestVideo.h>

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Frame i: chroma green with a red stripe at x 10 + 10 i (10 wide), on a 200 × 20 lossless movie.
QString stripeVideo(const TempFolder& folder, int frames)
{
    TestVideo video;
    video.size = QSize(200, 20);
    video.frameCount = frames;
    video.frame = [](int i) {
        QImage image(200, 20, QImage::Format_RGB888);
        image.fill(chromaGreenForTests());
        QPainter(&image).fillRect(QRect(10 + 10 * i, 0, 10, 20), Qt::red);
        return image;
    };
    const QString path = folder.file("stripe.mp4");
    video.write(path);
    return path;
}

} // namespace

TEST(VideoFramesKept, everyNthFrameKeepsTheCropOfItsPlaceInTheVideo)
{
    TempFolder folder;
    const QString path = stripeVideo(folder, 10);
    // The crop (100 wide, drawn 100 wide) moves right 10 pixels a frame over the first 5 frames,
    // then stays: with it, frame i's stripe lands at 10 + 10 i − 10 min(i, 4).
    struct Case {
        qint64 every;
        std::vector<int> kept;
    };
    const Case cases[] = {{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {3, {0, 3, 6, 9}}, {4, {0, 4, 8}}, {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.every);
        const VideoReading reading =
            VideoFrames::readMoving(path, 100, 20, false, 5, QRectF(0, 0, 100, 20), QRectF(40, 0, 100, 20), {}, c.every);
        EXPECT_EQ(reading.count, 10);
        ASSERT_EQ(reading.frames.size(), c.kept.size());
        for (size_t k = 0; k < c.kept.size(); ++k) {
            const int i = c.kept[k];
            EXPECT_EQ(reading.frames[k].opaqueBounds(128), QRect(10 + 10 * i - 10 * std::min(i, 4), 0, 10, 20)) << "frame " << i;
        }
    }
}

TEST(VideoFramesKept, endsGiveTheFirstAndLastFrameAndTheCount)
{
    struct Case {
        int frames;
        std::vector<int> drawn;
    };
    const Case cases[] = {{7, {0, 6}}, {2, {0, 1}}, {1, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        TempFolder folder;
        const QString path = stripeVideo(folder, c.frames);
        const VideoReading reading =
            VideoFrames::readEnds(path, 100, 10, false, [](QSizeF natural) { return QRectF(0, 0, natural.width(), natural.height()); });
        EXPECT_EQ(reading.count, c.frames);
        EXPECT_DOUBLE_EQ(reading.fps, 24);
        ASSERT_EQ(reading.frames.size(), c.drawn.size());
        for (size_t k = 0; k < c.drawn.size(); ++k)
            EXPECT_EQ(reading.frames[k].opaqueBounds(128), QRect(5 + 5 * c.drawn[k], 0, 5, 10)) << "frame " << c.drawn[k];
    }
}
