/*
 * Turns a video, or frames already at hand, into one PNG sheet with the rectangle of each frame.
 * The make overloads differ in how the frames are prepared and whether small ones may be enlarged,
 * and all end in the strip that takes a VideoSource. That one picks the times, settles the cell
 * size before anything is decoded, reads, turns and scales the frames, lets the prepare step edit
 * them and passes them to makeSheet. The stop token is checked between these steps; makeSheet
 * takes none and runs to its end. Nothing is kept between calls.
 */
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
#include <algorithm>
#include <cmath>

using namespace TarvelKit;

namespace FrameStrip {

namespace {

// The strip of a video, its frames brought to the cell size, or (for `prepare`) at most to it.
FrameStripResult strip(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop,
                       const Prepare& prepare, bool enlarge);
FrameStripResult strip(VideoSource& source, qint64 maxFrames, int height, double rate, std::stop_token stop,
                       const Prepare& prepare, bool enlarge);

} // namespace

QSize cellSize(QSize frame, int height, qint64 count, bool enlarge)
{
    if (frame.width() < 1 || frame.height() < 1 || height < 1 || count < 1)
        return {};
    // With cells of 1 × 1 the sheet's size is simply its number of columns and rows.
    const FrameSize columnsAndRows = SheetLayout::size(count, 1, 1);
    // The tighter of two bounds wins: the height asked for, or a width of twice that height. At
    // height 200 a frame of 1000 × 400 gets min(0.5, 0.4) = 0.4, so its cell is 400 × 160, lower
    // than asked, as long as the sheet limits below allow it.
    double scale = std::min(double(height) / frame.height(), 2.0 * height / frame.width());
    if (!enlarge)
        scale = std::min(scale, 1.0);
    // The sheet within the picture limits, across and down.
    scale = std::min(scale, double(Raster::maxSide) / (double(frame.width()) * double(columnsAndRows.width)));
    scale = std::min(scale, double(Raster::maxSide) / (double(frame.height()) * double(columnsAndRows.height)));
    const double pixels = double(frame.width()) * frame.height() * double(count);
    // The scale applies to both sides, so the pixel count shrinks with its square: four times too
    // many pixels need a scale of 0.5.
    scale = std::min(scale, std::sqrt(double(Raster::maxPixels) / pixels));
    const int cellHeight = int(std::clamp<qint64>(nearestInt64(frame.height() * scale), 1, height));
    // Derived from the rounded height and not from the scale, so the width follows the height
    // actually used. The clamps keep both sides at 1 or more for extreme shapes.
    const int cellWidth = int(std::clamp<qint64>(nearestInt64(double(cellHeight) * frame.width() / frame.height()), 1,
                                                 qint64(2) * height));
    return QSize(cellWidth, cellHeight);
}

std::vector<double> sampleTimes(double duration, qint64 maxFrames, double rate)
{
    if (!std::isfinite(duration) || duration <= 0)
        return {};
    qint64 count = truncatedInt64(duration * rate);
    // The minimum of 2 is applied last and so wins even over a smaller maxFrames. A video of 2.5 s
    // at rate 10 gives 25, cut to 16 if that is maxFrames; one of 0.1 s gives 1, raised to 2.
    count = std::max<qint64>(2, std::min(maxFrames, count));
    std::vector<double> times;
    times.reserve(size_t(count));
    // Dividing by the count, not by count − 1, keeps the last sample one step short of the end: 2
    // s in 4 frames gives 0, 0.5, 1 and 1.5.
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
    const auto cutEach = [&segmenter](std::vector<QImage>& frames, double&) {
        // Each task changes only its own picture, but all share the segmenter, which must
        // therefore stand being used from several threads at once. The call returns when every
        // task is done, so the captured references stay valid.
        QtConcurrent::blockingMap(frames, [&segmenter](QImage& picture) {
            try {
                picture = Cutout::cut(picture, segmenter);
            } catch (...) {
                // Nothing to cut out: the whole frame goes on the sheet.
            }
        });
    };
    return strip(path, maxFrames, height, rate, stop, cutEach, true);
}

FrameStripResult make(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop,
                      const Prepare& prepare)
{
    // An empty `prepare` is allowed: the frames then go on the sheet uncut, and small ones are
    // enlarged to the height.
    return strip(path, maxFrames, height, rate, stop, prepare, !prepare);
}

FrameStripResult make(VideoSource& source, qint64 maxFrames, int height, double rate, std::stop_token stop,
                      const Prepare& prepare)
{
    return strip(source, maxFrames, height, rate, stop, prepare, !prepare);
}

namespace {

FrameStripResult strip(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop,
                       const Prepare& prepare, bool enlarge)
{
    VideoSource source(path, VideoLimits::stickerVideo());
    return strip(source, maxFrames, height, rate, stop, prepare, enlarge);
}

FrameStripResult strip(VideoSource& source, qint64 maxFrames, int height, double rate, std::stop_token stop,
                       const Prepare& prepare, bool enlarge)
{
    const double duration = source.duration();
    const std::vector<double> times = sampleTimes(duration, maxFrames, rate);
    if (times.empty() || height < 1)
        throw RasterError(RasterError::Kind::unreadable);
    const auto uprightTransform = source.displayTransform();
    // Every cell is known before a frame is read: the helper hands the frames back no larger than
    // it (the upright frame's longer side at most the cell's), so the app holds the frames at the
    // strip's size, whatever the video's.
    const QSize natural = source.naturalSize();
    // A quarter turn swaps the sides, so 1920 × 1080 becomes 1080 × 1920 and the cell is shaped
    // for the picture as seen.
    const QSize upright = uprightTransform ? uprightTransform->mapRect(QRect(QPoint(), natural)).size() : natural;
    const QSize cell = cellSize(upright, height, qint64(times.size()), enlarge);
    if (cell.isEmpty())
        throw RasterError(RasterError::Kind::unreadable);
    // The frames arrive before the display transform is applied. A bound on the longer side holds
    // whichever way a quarter turn leaves them.
    const int readSide = std::max(cell.width(), cell.height());

    // The helper steps through the video once and hands back the frame shown at each time (one
    // picture for times on the same frame).
    std::vector<QImage> frames;
    frames.reserve(times.size());
    {
        // The inner block releases the frames as read before `prepare` runs, leaving only the
        // resized ones in memory.
        const std::vector<QImage> held = source.at(times, readSide, stop);
        const QImage* previous = nullptr;
        for (const QImage& frame : held) {
            if (stop.stop_requested())
                throw CancellationError();
            // QImage copies share their pixels until one is changed, so equal data pointers mean
            // the same decoded frame. Its finished cell is reused instead of being turned and
            // scaled again.
            if (previous && frame.constBits() == previous->constBits() && !frames.empty()) {
                frames.push_back(frames.back());
                continue;
            }
            previous = &frame;
            const QImage shown = uprightTransform ? frame.transformed(*uprightTransform) : frame;
            frames.push_back(Raster::resized(Raster::normalized(shown), cell.width(), cell.height()));
        }
    }
    if (stop.stop_requested())
        throw CancellationError();
    // Taken from the samples, not from the rate asked for, so the strip lasts as long as the
    // video: 16 frames over 2.5 s play at 6.4.
    double fps = double(times.size()) / duration;
    if (prepare)
        prepare(frames, fps);
    if (stop.stop_requested())
        throw CancellationError();
    // Checked after `prepare`, which may have dropped every frame.
    if (frames.empty() || frames.front().isNull())
        throw RasterError(RasterError::Kind::unreadable);
    // Without enlarging, `prepare` may have changed the frames' size, so the height comes from the
    // first one left.
    return makeSheet(frames, enlarge ? cell.height() : frames.front().height(), fps);
}

} // namespace

QCoro::Task<FrameStripResult> makeAsync(QString path, qint64 maxFrames, int height, double rate, std::stop_token stop)
{
    // Everything is captured by value, since the worker may run after this call has returned.
    return offThread([=] { return make(path, maxFrames, height, rate, stop); });
}

FrameStripResult makeSheet(const std::vector<QImage>& frames, int height, double fps)
{
    if (frames.empty() || frames.front().isNull() || height < 1)
        throw RasterError(RasterError::Kind::unreadable);
    const QImage& front = frames.front();
    // A first frame of 640 × 480 laid out 100 high gives 133.33, so every cell is 133 wide.
    const qint64 width = std::max<qint64>(1, nearestInt64(double(height) * front.width() / front.height()));
    const qint64 count = qint64(frames.size());
    const std::vector<FrameRect> rects = SheetLayout::frames(count, width, height);
    const FrameSize size = SheetLayout::size(count, width, height);
    // The sides are compared as 64-bit numbers first, so the casts to int that follow cannot cut
    // them off.
    if (size.width > Raster::maxSide || size.height > Raster::maxSide
        || !Raster::isWithinLimits(QSize(int(size.width), int(size.height))))
        throw RasterError(RasterError::Kind::unreadable);

    QImage sheet(int(size.width), int(size.height), QImage::Format_RGBA8888_Premultiplied);
    if (sheet.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    sheet.setColorSpace(QColorSpace::SRgb);
    // A new QImage has undefined pixels; the fill makes unused cells and skipped frames
    // transparent.
    sheet.fill(Qt::transparent);
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t i = 0; i < frames.size(); ++i) {
            // The cell stays empty but keeps its rectangle, so the rectangles still match the
            // frames one to one.
            if (frames[i].isNull())
                continue;
            const FrameRect& r = rects[i];
            const QImage scaled = Raster::resized(Raster::normalized(frames[i]), int(r.width), int(r.height));
            painter.drawImage(QPoint(int(r.x), int(r.y)), scaled);
        }
    }
    FrameStripResult result;
    // Taken once the painter's block has ended, so no painter is active on the sheet when it is
    // copied and encoded.
    result.first = sheet.copy(QRect(int(rects[0].x), int(rects[0].y), int(width), height));
    if (result.first.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    result.sheet = Raster::pngData(sheet);
    result.frames = rects;
    result.fps = fps;
    return result;
}

} // namespace FrameStrip
