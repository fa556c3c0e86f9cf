#pragma once

// The arithmetic of a clip loop, kept pure: where each frame of a sprite-sheet clip is drawn in a
// view of a given size (scaled to fit, centred across, standing on the bottom edge), which part of
// the sheet each frame shows, and the loop's timing as a keyframe animation of the frame index.
//
// Frame rectangles come from package files that other people make: every value is taken from
// int64 into double before any sum or division, and a frame that is empty or lies outside its
// sheet, or a sheet with no pixels, is left out rather than failing.
//
// Item coordinates are Qt's: origin top-left, y growing downward, like the sheet's and the
// clip's `places`, so nothing is flipped.

#include "life/KeyframeAnimation.h"
#include "Look.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <optional>
#include <vector>

namespace ClipLoopFrames {

// How long a once or transition clip holds its last frame before it starts again.
inline constexpr double hold = 0.8;

// One frame as drawn: where in the item, and which pixels of the sheet.
struct Frame {
    QRectF target;
    QRectF source;
    bool operator==(const Frame&) const = default;
};

// Where each frame sits in an item of `size`, one rectangle per frame of the clip: the clip's
// `places` when it has exactly one per frame, else the whole box (the clip's `box`, or its first
// frame's size) for every frame; all of them scaled together so their union fits, centred across,
// its bottom on the item's bottom. None when the clip has no frames, the union or the item has no
// area, or the numbers do not make finite rectangles.
std::optional<std::vector<QRectF>> clipPlacements(const TarvelKit::Clip& clip, QSizeF size);

// The sheet pixels of a frame; none when the frame is empty, reaches outside a sheet of `sheet`
// pixels, or the sheet has none.
std::optional<QRectF> frameSource(const TarvelKit::FrameRect& frame, QSize sheet);

// The frames to draw, in play order: those with both a placement and a source.
std::vector<Frame> drawnFrames(const TarvelKit::Clip& clip, QSizeF size, QSize sheet);

// Frames a second as played: `fps`, at least 1 (also for a value that is not a number).
double playedFps(double fps);

// One pass of `frames` frames: frames / playedFps(fps) seconds.
double passSeconds(qint64 frames, double fps);

// The time from one start of the loop to the next: the pass, plus `hold` for a once or a
// transition clip.
double loopSeconds(qint64 frames, double fps, TarvelKit::Clip::Span::Kind span);

// The loop as a discrete animation of the frame index beginning at `begin`: frame i from
// begin + i × pass / frames, the last frame held through the hold, repeating without end.
// None for fewer than two frames (the first frame stands still).
std::optional<KeyframeAnimation::Animation<int>> loopAnimation(qint64 frames, double fps,
                                                               TarvelKit::Clip::Span::Kind span, double begin);

} // namespace ClipLoopFrames
