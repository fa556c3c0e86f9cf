#include "VideoFrames.h"

#include "base/OffThread.h"
#include "pictures/CropOnGreen.h"
#include "pictures/Raster.h"
#include "VideoSource.h"

#include <QColorSpace>
#include <cmath>
#include <limits>

namespace {

// The crop of every frame: from `from` to `to` over `count` frames (the same crop for all when
// count is 1).
struct Crops {
    QRectF from, to;
    qint64 count = 1;
};

// The reading shared by every form: the helper draws every frame `stride` picks on green at
// width × height, with the crop `crops` gives for the video's natural size; here the magenta is
// repainted and the green keyed out. Each keyed frame is kept in the reading, or handed to `look`
// (when given) and let go at once.
VideoReading readFrames(const QString& path, int width, int height, bool paintMagenta,
                        const std::function<Crops(QSizeF)>& crops, std::stop_token stop,
                        VideoSource::Stride stride = {}, const std::function<void(const Bitmap&)>& look = {})
{
    std::optional<VideoSource> opened;
    try {
        opened.emplace(path, VideoLimits::moveVideo());
    } catch (const VideoFormatError&) {
        // A move comes from the generation service, in H.264: anything else is no video of it.
        throw RasterError(RasterError::Kind::unreadable);
    } catch (const RasterError&) {
        // Nor is one past a move's size.
        throw RasterError(RasterError::Kind::unreadable);
    }
    VideoSource& source = *opened;
    VideoReading reading;
    reading.fps = source.fps();
    reading.size = QSizeF(source.naturalSize());
    if (width < 1 || height < 1 || !Raster::isWithinLimits(QSize(width, height)))
        throw RasterError(RasterError::Kind::unreadable);
    const Crops c = crops(reading.size);
    stride.draw = QSize(width, height);
    stride.cropFrom = c.from;
    stride.cropTo = c.to;
    stride.cropCount = c.count;
    qint64 kept = 0;
    reading.count = source.frames(
        stride,
        [&](VideoSource::Frame& frame) {
            std::optional<Bitmap> bitmap = Bitmap::from(frame.image);
            frame.image = QImage();
            if (!bitmap)
                return;
            if (paintMagenta)
                bitmap->paintMagentaGreen();
            bitmap->keyOutGreen();
            ++kept;
            if (look)
                look(*bitmap);
            else
                reading.frames.push_back(*std::move(bitmap));
        },
        stop);
    if (kept == 0)
        throw RasterError(RasterError::Kind::unreadable);
    return reading;
}

} // namespace

namespace VideoFrames {

Bitmap drawCropOnGreen(const QImage& frame, int width, int height, const QRectF& crop)
{
    return *Bitmap::from(CropOnGreen::draw(frame, width, height, crop));
}

VideoReading read(const QString& path, int width, int height, bool paintMagenta, const CropRule& crop,
                  std::stop_token stop)
{
    return readFrames(
        path, width, height, paintMagenta, [&](QSizeF natural) {
            const QRectF once = crop(natural);
            return Crops{once, once};
        }, stop);
}

VideoReading readMoving(const QString& path, int width, int height, bool paintMagenta, qint64 count,
                        const QRectF& from, const QRectF& to, std::stop_token stop, qint64 every)
{
    const qint64 step = std::max<qint64>(every, 1);
    VideoSource::Stride stride;
    stride.every = step;
    return readFrames(
        path, width, height, paintMagenta, [&](QSizeF) { return Crops{from, to, count}; }, stop, stride);
}

VideoReading readEnds(const QString& path, int width, int height, bool paintMagenta, const CropRule& crop,
                      std::stop_token stop)
{
    VideoSource::Stride stride;
    stride.every = std::numeric_limits<qint64>::max();
    stride.lastToo = true;
    return readFrames(
        path, width, height, paintMagenta, [&](QSizeF natural) {
            const QRectF once = crop(natural);
            return Crops{once, once};
        }, stop,
        stride);
}

VideoReading readWhole(const QString& path, int width, int height, bool paintMagenta, std::stop_token stop)
{
    return readFrames(
        path, width, height, paintMagenta,
        [](QSizeF natural) { return Crops{QRectF(QPointF(), natural), QRectF(QPointF(), natural)}; }, stop);
}

MagentaMarks magentaMarks(const QString& path, std::stop_token stop)
{
    constexpr int w = 432, h = 240;
    // Each frame is looked at as it comes and let go: the marks are all that is kept.
    MagentaMarks result;
    const VideoReading reading = readFrames(
        path, w, h, false,
        [](QSizeF natural) { return Crops{QRectF(QPointF(), natural), QRectF(QPointF(), natural)}; }, stop, {},
        [&](const Bitmap& frame) {
            const auto box = frame.magentaBounds();
            result.marks.push_back(box ? std::optional<QRectF>(QRectF(box->x() / double(h), box->y() / double(h),
                                                                      box->width() / double(h), box->height() / double(h)))
                                       : std::nullopt);
        });
    result.fps = reading.fps;
    return result;
}

QCoro::Task<VideoReading> readAsync(QString path, int width, int height, bool paintMagenta, CropRule crop,
                                    std::stop_token stop)
{
    return offThread([=] { return read(path, width, height, paintMagenta, crop, stop); });
}

QCoro::Task<VideoReading> readMovingAsync(QString path, int width, int height, bool paintMagenta, qint64 count,
                                          QRectF from, QRectF to, std::stop_token stop, qint64 every)
{
    return offThread([=] { return readMoving(path, width, height, paintMagenta, count, from, to, stop, every); });
}

QCoro::Task<MagentaMarks> magentaMarksAsync(QString path, std::stop_token stop)
{
    return offThread([=] { return magentaMarks(path, stop); });
}

} // namespace VideoFrames
