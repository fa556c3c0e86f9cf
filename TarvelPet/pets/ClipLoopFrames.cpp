/*
 * Turns a clip's integer frame data into rectangles to draw and a timed sequence of frame indices.
 * Placement comes first: all frames share one scale and offset, so they keep their positions
 * relative to each other. Each placement is then paired with its checked sheet rectangle, and
 * pairs that cannot be drawn drop out. Timing is worked out separately from a frame count, which
 * should be the count of frames that remained, since the animation's values index that list. The
 * functions hold no state and report unusable input as an empty result.
 */
#include "pets/ClipLoopFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>

using TarvelKit::Clip;
using TarvelKit::FrameRect;

namespace ClipLoopFrames {

namespace {

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

QRectF toRect(const FrameRect& r)
{
    return QRectF(double(r.x), double(r.y), double(r.width), double(r.height));
}

} // namespace

std::optional<std::vector<QRectF>> clipPlacements(const Clip& clip, QSizeF size)
{
    // The negated comparisons also turn away a size that is not a number.
    if (clip.frames.empty() || !(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    const double boxWidth = double(clip.box ? clip.box->width : clip.frames.front().width);
    const double boxHeight = double(clip.box ? clip.box->height : clip.frames.front().height);
    std::vector<QRectF> places;
    if (clip.places && clip.places->size() == clip.frames.size())
        for (const FrameRect& place : *clip.places)
            places.push_back(toRect(place));
    else
        places.assign(clip.frames.size(), QRectF(0, 0, boxWidth, boxHeight));

    // The union, by hand: QRectF::united skips rectangles without area and normalises negative ones.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const QRectF& r : places) {
        left = std::min(left, r.x());
        top = std::min(top, r.y());
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    const double unionWidth = right - left, unionHeight = bottom - top;
    if (!(unionWidth > 0) || !(unionHeight > 0) || !std::isfinite(unionWidth) || !std::isfinite(unionHeight))
        return std::nullopt;
    // The tighter direction decides the scale. A union of 200 × 100 at the origin in a 100 × 100
    // item gives s = 0.5, ox = 0 and oy = 50, so it fills the width and stands on the bottom edge.
    const double s = std::min(size.height() / unionHeight, size.width() / unionWidth);
    if (!(s > 0) || !std::isfinite(s))
        return std::nullopt;
    const double ox = size.width() / 2 - s * (left + right) / 2;
    const double oy = size.height() - s * bottom;
    std::vector<QRectF> out;
    out.reserve(places.size());
    for (const QRectF& r : places) {
        const QRectF placed(ox + s * r.x(), oy + s * r.y(), s * r.width(), s * r.height());
        // One bad rectangle rejects the whole list, because callers pair placements with the
        // clip's frames by index.
        if (!finite(placed))
            return std::nullopt;
        out.push_back(placed);
    }
    return out;
}

std::optional<QRectF> frameSource(const FrameRect& frame, QSize sheet)
{
    if (sheet.width() <= 0 || sheet.height() <= 0)
        return std::nullopt;
    const double x = double(frame.x), y = double(frame.y), w = double(frame.width), h = double(frame.height);
    if (x < 0 || y < 0 || !(w > 0) || !(h > 0))
        return std::nullopt;
    // A frame may end exactly on the sheet's right or bottom edge. The sums are done in double,
    // where huge int64 values cannot overflow.
    if (x + w > double(sheet.width()) || y + h > double(sheet.height()))
        return std::nullopt;
    return QRectF(x, y, w, h);
}

// Skipped frames leave no gap, so an index into the result may differ from the index in
// `clip.frames`.
std::vector<Frame> drawnFrames(const Clip& clip, QSizeF size, QSize sheet)
{
    std::vector<Frame> frames;
    const auto placements = clipPlacements(clip, size);
    if (!placements)
        return frames;
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        const QRectF& target = (*placements)[i];
        if (!(target.width() > 0) || !(target.height() > 0))
            continue;
        if (const auto source = frameSource(clip.frames[i], sheet))
            frames.push_back({target, *source});
    }
    return frames;
}

// 0.5, a negative rate, NaN and infinity all give 1, so dividing by the result is never a division
// by zero.
double playedFps(double fps)
{
    return fps >= 1 && std::isfinite(fps) ? fps : 1.0;
}

double passSeconds(qint64 frames, double fps)
{
    return double(std::max<qint64>(frames, 0)) / playedFps(fps);
}

double loopSeconds(qint64 frames, double fps, Clip::Span::Kind span)
{
    return passSeconds(frames, fps) + (span == Clip::Span::Kind::loop ? 0.0 : hold);
}

// Twelve frames at 10 a second in a once clip give a pass of 1.2 and a period of 2.0 seconds.
// Frame i starts at key time 0.05 i, the held last frame at 0.6, and the closing 1 ends the
// period.
std::optional<KeyframeAnimation::Animation<int>> loopAnimation(qint64 frames, double fps, Clip::Span::Kind span,
                                                               double begin)
{
    // The values are int, so a larger count could not be indexed.
    if (frames < 2 || frames > std::numeric_limits<int>::max())
        return std::nullopt;
    const double pass = passSeconds(frames, fps);
    const double period = loopSeconds(frames, fps, span);
    if (!(pass > 0) || !(period > 0) || !std::isfinite(period))
        return std::nullopt;
    KeyframeAnimation::Animation<int> animation;
    animation.mode = KeyframeAnimation::CalculationMode::discrete;
    animation.timing.beginTime = begin;
    animation.timing.duration = period;
    animation.timing.repeatCount = INFINITY;
    for (qint64 i = 0; i < frames; ++i) {
        animation.values.push_back(int(i));
        animation.keyTimes.push_back(double(i) / double(frames) * pass / period);
    }
    if (period > pass) { // the last frame again, through the hold
        animation.values.push_back(int(frames - 1));
        animation.keyTimes.push_back(pass / period);
    }
    // Discrete values each last until the next key time, so there is one more key time than there
    // are values.
    animation.keyTimes.push_back(1);
    return animation;
}

} // namespace ClipLoopFrames
