#include "FrameStrip.h"

#include "pictures/Cutout.h"
#include "base/OffThread.h"
#include "pictures/Raster.h"
#include "VideoSource.h"

#include <QColorSpace>
#include <AsyncLimit.h>
#include <Numbers.h>
#include <SheetLayout.h>

#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>

using namespace TarvelKit;

namespace FrameStrip {

std::vector<double> sampleTimes(double duration, qint64 maxFrames, double rate)
{
    if (!std::isfinite(duration) || duration <= 0)
        return {};
    qint64 count = truncatedInt64(duration * rate);
    count = std::max<qint64>(2, std::min(maxFrames, count));
    std::vector<double> times;
    times.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        times.push_back(std::round(duration * double(i) / double(count) * 600) / 600);
    return times;
}

FrameStripResult make(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop)
{
    return make(path, maxFrames, height, rate, stop, Cutout::defaultSegmenter());
}

FrameStripResult make(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop,
                      const Segmenter& segmenter)
{
    // The cut-outs are independent of each other and of the decoder: they run side by side on the
    // shared pool once every frame is read.
    return make(path, maxFrames, height, rate, stop, [&segmenter](std::vector<QImage>& frames, double&) {
        QtConcurrent::blockingMap(frames, [&segmenter](QImage& picture) {
            try {
                picture = Cutout::cut(picture, segmenter);
            } catch (...) {
                // Nothing to cut out: the whole frame goes on the sheet.
            }
        });
    });
}

FrameStripResult make(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop,
                      const Prepare& prepare)
{
    VideoSource source(path, VideoLimits::anyVideo());
    const double duration = source.duration();
    const std::vector<double> times = sampleTimes(duration, maxFrames, rate);
    if (times.empty() || height < 1)
        throw RasterError(RasterError::Kind::unreadable);
    const auto uprightTransform = source.displayTransform();

    // Frames are stepped onto without converting them; only the ones the strip keeps are
    // converted. Frame numbers count the frames stepped onto, from 1. While a frame is pending
    // (stepped onto, not yet held) the held frame is the source's previous one, else its latest.
    double pendingTime = 0;
    bool haveHeld = false, havePending = false, ended = false;
    qint64 stepped = 0, heldNumber = 0, pictureNumber = 0;
    QImage picture; // frame number pictureNumber, upright and at the strip's size
    int width = 0;
    std::vector<QImage> frames;
    frames.reserve(times.size());
    for (const double time : times) {
        if (stop.stop_requested())
            throw CancellationError();
        // Step forward to the last frame at or before the time (the first frame when the time
        // comes before it). A tiny tolerance absorbs the 1/600 s rounding of the times.
        for (;;) {
            if (!havePending && !ended) {
                havePending = source.skip(pendingTime, stop);
                ended = !havePending;
                if (havePending)
                    ++stepped;
            }
            if (!havePending)
                break;
            if (haveHeld && pendingTime > time + 1e-9)
                break;
            heldNumber = stepped;
            haveHeld = true;
            havePending = false;
            if (pendingTime > time + 1e-9)
                break;
        }
        if (!haveHeld)
            throw RasterError(RasterError::Kind::unreadable);

        if (pictureNumber != heldNumber) {
            const QImage held = havePending ? source.convertPrevious() : source.convertHeld();
            // A frame that cannot be converted is passed over: the one before it stays.
            if (!held.isNull()) {
                const QImage upright = uprightTransform ? held.transformed(*uprightTransform) : held;
                if (width == 0)
                    width = int(std::max<qint64>(1, nearestInt64(double(height) * upright.width() / upright.height())));
                picture = Raster::resized(Raster::normalized(upright), width, height);
                pictureNumber = heldNumber;
            }
        }
        if (picture.isNull())
            throw RasterError(RasterError::Kind::unreadable);
        frames.push_back(picture);
    }
    if (stop.stop_requested())
        throw CancellationError();
    double fps = double(times.size()) / duration;
    if (prepare)
        prepare(frames, fps);
    if (stop.stop_requested())
        throw CancellationError();
    return makeSheet(frames, height, fps);
}

QCoro::Task<FrameStripResult> makeAsync(QString path, qint64 maxFrames, int height, double rate, std::stop_token stop)
{
    return offThread([=] { return make(path, maxFrames, height, rate, stop); });
}

FrameStripResult makeSheet(const std::vector<QImage>& frames, int height, double fps)
{
    if (frames.empty() || frames.front().isNull() || height < 1)
        throw RasterError(RasterError::Kind::unreadable);
    const QImage& front = frames.front();
    const qint64 width = std::max<qint64>(1, nearestInt64(double(height) * front.width() / front.height()));
    const qint64 count = qint64(frames.size());
    const std::vector<FrameRect> rects = SheetLayout::frames(count, width, height);
    const FrameSize size = SheetLayout::size(count, width, height);
    if (size.width > Raster::maxSide || size.height > Raster::maxSide
        || !Raster::isWithinLimits(QSize(int(size.width), int(size.height))))
        throw RasterError(RasterError::Kind::unreadable);

    QImage sheet(int(size.width), int(size.height), QImage::Format_RGBA8888_Premultiplied);
    if (sheet.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    sheet.setColorSpace(QColorSpace::SRgb);
    sheet.fill(Qt::transparent);
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].isNull())
                continue;
            const FrameRect& r = rects[i];
            const QImage scaled = Raster::resized(Raster::normalized(frames[i]), int(r.width), int(r.height));
            painter.drawImage(QPoint(int(r.x), int(r.y)), scaled);
        }
    }
    FrameStripResult result;
    result.first = sheet.copy(QRect(int(rects[0].x), int(rects[0].y), int(width), height));
    if (result.first.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    result.sheet = Raster::pngData(sheet);
    result.frames = rects;
    result.fps = fps;
    return result;
}

} // namespace FrameStrip
