#include "VideoFrames.h"

#include "base/OffThread.h"
#include "pictures/Raster.h"
#include "VideoSource.h"

#include <QColorSpace>
#include <cmath>

namespace {

constexpr float green[3] = {0, 177, 64};

// For every target position along one axis, the source pixels its interval covers and their
// shares; the share of the interval lying outside the source is `outside`.
struct AxisTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `stride` a position
    std::vector<float> outside;
    int stride = 0;
};

AxisTaps taps(double start, double length, int targetCount, int sourceCount)
{
    AxisTaps t;
    const double step = length / targetCount;
    t.stride = int(std::ceil(step)) + 2;
    t.first.resize(targetCount);
    t.count.resize(targetCount);
    t.outside.resize(targetCount);
    t.weights.assign(size_t(targetCount) * t.stride, 0.f);
    for (int u = 0; u < targetCount; ++u) {
        const double a = start + u * step, b = start + (u + 1) * step;
        const int lo = std::max(int(std::floor(a)), 0);
        const int hi = std::min(int(std::ceil(b)), sourceCount); // one past
        double inside = 0;
        t.first[u] = lo;
        t.count[u] = 0;
        for (int i = lo; i < hi && t.count[u] < t.stride; ++i) {
            const double share = std::min(b, double(i + 1)) - std::max(a, double(i));
            if (share <= 0) {
                if (t.count[u] == 0)
                    t.first[u] = i + 1;
                continue;
            }
            t.weights[size_t(u) * t.stride + t.count[u]++] = float(share / step);
            inside += share;
        }
        t.outside[u] = float(std::max(0.0, (step - inside) / step));
    }
    return t;
}

// The reading shared by every form: `cropFor(index, natural)` gives the crop of a frame, the index
// counting the frames read so far. Only the frames `wanted` picks are converted and drawn (all
// without a rule); with `lastToo` the video's last frame is drawn as well.
VideoReading readFrames(const QString& path, int width, int height, bool paintMagenta,
                        const std::function<QRectF(qint64, QSizeF)>& cropFor, std::stop_token stop,
                        const std::function<bool(qint64)>& wanted = {}, bool lastToo = false)
{
    VideoSource source(path, VideoLimits::moveVideo());
    VideoReading reading;
    reading.fps = source.fps();
    reading.size = QSizeF(source.naturalSize());
    if (width < 1 || height < 1 || !Raster::isWithinLimits(QSize(width, height)))
        throw RasterError(RasterError::Kind::unreadable);
    auto draw = [&](qint64 index) {
        const QImage frame = source.convertHeld();
        if (frame.isNull())
            return false;
        const QRectF crop = cropFor(index, reading.size);
        if (!(crop.width() > 0 && crop.height() > 0) || !std::isfinite(crop.x()) || !std::isfinite(crop.y())
            || !std::isfinite(crop.width()) || !std::isfinite(crop.height()))
            return false;
        Bitmap bitmap = VideoFrames::drawCropOnGreen(frame, width, height, crop);
        if (paintMagenta)
            bitmap.paintMagentaGreen();
        bitmap.keyOutGreen();
        reading.frames.push_back(std::move(bitmap));
        return true;
    };
    double seconds = 0;
    qint64 count = 0;
    bool lastDrawn = false;
    while (source.skip(seconds, stop)) {
        if (wanted && !wanted(count)) {
            ++count;
            lastDrawn = false;
        } else if (draw(count)) {
            ++count;
            lastDrawn = true;
        }
    }
    if (lastToo && !lastDrawn && count > 0)
        draw(count - 1);
    reading.count = count;
    if (reading.frames.empty())
        throw RasterError(RasterError::Kind::unreadable);
    return reading;
}

QRectF between(const QRectF& from, const QRectF& to, qint64 count, qint64 index)
{
    const double t = count >= 2 ? double(std::min(count - 1, index)) / double(count - 1) : 0.0;
    return QRectF(from.x() + t * (to.x() - from.x()), from.y() + t * (to.y() - from.y()),
                  from.width() + t * (to.width() - from.width()), from.height() + t * (to.height() - from.height()));
}

} // namespace

namespace VideoFrames {

Bitmap drawCropOnGreen(const QImage& frame, int width, int height, const QRectF& crop)
{
    const QImage source = frame.format() == QImage::Format_RGBX8888 ? frame : frame.convertToFormat(QImage::Format_RGBX8888);
    const int sw = source.width(), sh = source.height();
    const AxisTaps columns = taps(crop.x(), crop.width(), width, sw);
    const AxisTaps rows = taps(crop.y(), crop.height(), height, sh);

    // Source rows any target row reads, filtered across once each.
    int rowLow = sh, rowHigh = 0;
    for (int v = 0; v < height; ++v)
        if (rows.count[v] > 0) {
            rowLow = std::min(rowLow, rows.first[v]);
            rowHigh = std::max(rowHigh, rows.first[v] + rows.count[v]);
        }
    std::vector<float> across(size_t(std::max(0, rowHigh - rowLow)) * width * 3);
    for (int y = rowLow; y < rowHigh; ++y) {
        const uchar* line = source.constScanLine(y);
        float* out = across.data() + size_t(y - rowLow) * width * 3;
        for (int u = 0; u < width; ++u) {
            const float o = columns.outside[u];
            float r = o * green[0], g = o * green[1], b = o * green[2];
            const float* w = columns.weights.data() + size_t(u) * columns.stride;
            const uchar* p = line + size_t(columns.first[u]) * 4;
            for (int k = 0; k < columns.count[u]; ++k, p += 4) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
            out[u * 3] = r;
            out[u * 3 + 1] = g;
            out[u * 3 + 2] = b;
        }
    }

    QImage target(width, height, QImage::Format_RGBA8888_Premultiplied);
    target.setColorSpace(QColorSpace::SRgb);
    std::vector<float> sum(size_t(width) * 3);
    for (int v = 0; v < height; ++v) {
        const float o = rows.outside[v];
        for (int u = 0; u < width; ++u) {
            sum[u * 3] = o * green[0];
            sum[u * 3 + 1] = o * green[1];
            sum[u * 3 + 2] = o * green[2];
        }
        const float* w = rows.weights.data() + size_t(v) * rows.stride;
        for (int k = 0; k < rows.count[v]; ++k) {
            const float* line = across.data() + size_t(rows.first[v] + k - rowLow) * width * 3;
            const float weight = w[k];
            for (int i = 0; i < width * 3; ++i)
                sum[i] += weight * line[i];
        }
        uchar* out = target.scanLine(v);
        for (int u = 0; u < width; ++u) {
            for (int c = 0; c < 3; ++c)
                out[u * 4 + c] = uchar(std::clamp(std::lround(sum[u * 3 + c]), 0L, 255L));
            out[u * 4 + 3] = 255;
        }
    }
    return *Bitmap::from(target);
}

VideoReading read(const QString& path, int width, int height, bool paintMagenta, const CropRule& crop,
                  std::stop_token stop)
{
    return readFrames(path, width, height, paintMagenta, [&](qint64, QSizeF natural) { return crop(natural); }, stop);
}

VideoReading readMoving(const QString& path, int width, int height, bool paintMagenta, qint64 count,
                        const QRectF& from, const QRectF& to, std::stop_token stop, qint64 every)
{
    const qint64 step = std::max<qint64>(every, 1);
    return readFrames(
        path, width, height, paintMagenta, [&](qint64 index, QSizeF) { return between(from, to, count, index); }, stop,
        [step](qint64 index) { return index % step == 0; });
}

VideoReading readEnds(const QString& path, int width, int height, bool paintMagenta, const CropRule& crop,
                      std::stop_token stop)
{
    return readFrames(
        path, width, height, paintMagenta, [&](qint64, QSizeF natural) { return crop(natural); }, stop,
        [](qint64 index) { return index == 0; }, true);
}

VideoReading readWhole(const QString& path, int width, int height, bool paintMagenta, std::stop_token stop)
{
    return readFrames(path, width, height, paintMagenta, [](qint64, QSizeF natural) { return QRectF(QPointF(), natural); },
                      stop);
}

MagentaMarks magentaMarks(const QString& path, std::stop_token stop)
{
    constexpr int w = 432, h = 240;
    const VideoReading reading = readWhole(path, w, h, false, stop);
    MagentaMarks result;
    result.fps = reading.fps;
    for (const Bitmap& frame : reading.frames) {
        const auto box = frame.magentaBounds();
        result.marks.push_back(box ? std::optional<QRectF>(QRectF(box->x() / double(h), box->y() / double(h),
                                                                  box->width() / double(h), box->height() / double(h)))
                                   : std::nullopt);
    }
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
