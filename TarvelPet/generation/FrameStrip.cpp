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

namespace {

// The longest side a frame is read at: 4K video comes back as it is, 8K brought down.
constexpr int readSide = 4096;

} // namespace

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
    VideoSource source(path, VideoLimits::stickerVideo());
    const double duration = source.duration();
    const std::vector<double> times = sampleTimes(duration, maxFrames, rate);
    if (times.empty() || height < 1)
        throw RasterError(RasterError::Kind::unreadable);
    const auto uprightTransform = source.displayTransform();

    // The helper steps through the video once and hands back the frame shown at each time (one
    // picture for times on the same frame); a frame larger than readSide on its longer side comes
    // back brought down to it, so a batch holds several.
    const std::vector<QImage> held = source.at(times, readSide, stop);
    int width = 0;
    std::vector<QImage> frames;
    frames.reserve(times.size());
    const QImage* previous = nullptr;
    for (const QImage& frame : held) {
        if (stop.stop_requested())
            throw CancellationError();
        if (previous && frame.constBits() == previous->constBits() && !frames.empty()) {
            frames.push_back(frames.back());
            continue;
        }
        previous = &frame;
        const QImage upright = uprightTransform ? frame.transformed(*uprightTransform) : frame;
        if (width == 0)
            width = int(std::max<qint64>(1, nearestInt64(double(height) * upright.width() / upright.height())));
        frames.push_back(Raster::resized(Raster::normalized(upright), width, height));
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
