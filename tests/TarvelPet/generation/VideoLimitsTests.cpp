// Movie files whose pictures are too large to read, and a display matrix that mirrors.
#include "generation/FrameStrip.h"
#include "generation/VideoFrames.h"
#include "pictures/Raster.h"

#include <TempFolder.h>
#include <TestVideo.h>

#include <QPainter>
#include <gtest/gtest.h>

TEST(VideoLimits, aPictureSizeBeyondTheLimitsIsUnreadable)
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
        for (const auto& read : std::vector<std::function<void()>>{
                 [&] { VideoFrames::readWhole(path, 32, 18, false); },
                 [&] { FrameStrip::make(path, 4, 64, 12); },
             }) {
            try {
                read();
                ADD_FAILURE() << "the movie was read";
            } catch (const RasterError& error) {
                EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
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
