/*
 * Resamples a crop of a frame in two passes, one axis at a time, because the area a target pixel
 * covers is a product of a column interval and a row interval. taps() works out both axes first.
 * draw() then filters the needed source rows across into a float buffer and blends those rows down
 * into the target. Green enters in both passes with the share lying outside the frame, so the
 * weights of a target pixel add up to 1, within rounding. The functions share no mutable state.
 */
#include "CropOnGreen.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>
#include <vector>

namespace CropOnGreen {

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

// Start and length are in source pixels, and length must be positive because the step divides each
// share. With start -1, length 4 and 2 targets, the step is 2: target 0 spans -1 to 1, so source
// pixel 0 weighs 0.5 and outside is 0.5.
AxisTaps taps(double start, double length, int targetCount, int sourceCount)
{
    AxisTaps t;
    const double step = length / targetCount;
    // An interval can touch one pixel more than its rounded-up length: at step 2.5, 0.9 to 3.4
    // touches pixels 0 to 3. The stride of 5 holds these four with one slot to spare.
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
        // Rounding can leave the sum of shares slightly above the step, hence the floor at 0. An
        // interval wholly outside the source has count 0 and outside 1.
        t.outside[u] = float(std::max(0.0, (step - inside) / step));
    }
    return t;
}

} // namespace

QImage draw(const QImage& frame, int width, int height, const QRectF& crop)
{
    // A movie's frames are opaque: as the reader hands them over (premultiplied), their bytes are RGBX's.
    const bool asRGBX = frame.format() == QImage::Format_RGBX8888 || frame.format() == QImage::Format_RGBA8888_Premultiplied;
    const QImage source = asRGBX ? frame : frame.convertToFormat(QImage::Format_RGBX8888);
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
    // When the crop misses the frame vertically, rowLow stays above rowHigh: the buffer is empty,
    // the loop below is skipped and the target becomes plain green.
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
        // This covers only rows beyond the frame; green for columns beyond it is already mixed
        // into the filtered rows.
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
            // Values are rounded only here, so the two passes don't add up rounding errors of
            // whole levels.
            for (int c = 0; c < 3; ++c)
                out[u * 4 + c] = uchar(std::clamp(std::lround(sum[u * 3 + c]), 0L, 255L));
            out[u * 4 + 3] = 255;
        }
    }
    return target;
}

QRectF between(const QRectF& from, const QRectF& to, qint64 count, qint64 index)
{
    // With count 5, index 2 gives 0.5 and index 9 is held at 1, the final crop.
    const double t = count >= 2 ? double(std::min(count - 1, index)) / double(count - 1) : 0.0;
    return QRectF(from.x() + t * (to.x() - from.x()), from.y() + t * (to.y() - from.y()),
                  from.width() + t * (to.width() - from.width()), from.height() + t * (to.height() - from.height()));
}

bool isDrawable(const QRectF& crop)
{
    // The comparisons reject NaN sizes but let infinite ones through, which the finite checks
    // catch.
    return crop.width() > 0 && crop.height() > 0 && std::isfinite(crop.x()) && std::isfinite(crop.y())
           && std::isfinite(crop.width()) && std::isfinite(crop.height());
}

} // namespace CropOnGreen
