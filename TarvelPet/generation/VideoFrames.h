#pragma once

// Reading every frame of a move video as a small keyed picture: each frame's crop rectangle is
// scaled to a fixed target size on chroma green (what lies outside the frame stays green), magenta
// spill is optionally repainted green, and the green is keyed out. One reading routine with three
// ways of choosing the crop: a function of the video's natural size, a rectangle moving linearly
// over the first frames kept, or the whole frame. `magentaMarks` follows a magenta block through a
// video with the whole-frame form.
//
// Every form reads a generated move video, within VideoLimits::moveVideo(): H.264 only (another
// codec is RasterError(unreadable)), a frame size and a length that no generated move comes near.
// The frames are decoded in the picture decoder's media helper (VideoSource) and drawn here a batch
// at a time.
//
// The synchronous forms run on the caller's thread (a worker) and look at `stop` before every
// frame (TarvelKit::CancellationError); the Task forms run them on Qt's background pool. Errors:
// VideoSource's (VideoTooLong among them), and RasterError(unreadable) when no frame was kept.

#include "pictures/Bitmap.h"

#include <QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <stop_token>
#include <vector>

struct VideoReading {
    std::vector<Bitmap> frames; // every kept frame, width × height, in the video's order
    double fps = 24;            // the track's rate (24 when it gives none)
    QSizeF size;                // the track's coded size, not rotated
    qint64 count = 0;           // the frames the video gave, drawn or passed over
};

struct MagentaMarks {
    std::vector<std::optional<QRectF>> marks; // per kept frame, in units of the frame height
    double fps = 24;
};

namespace VideoFrames {

using CropRule = std::function<QRectF(QSizeF naturalSize)>;

// The crop of every frame from the natural size (asked once: the size does not change). A crop of zero or
// negative width or height skips the frame.
VideoReading read(const QString& path, int width, int height, bool paintMagenta, const CropRule& crop,
                  std::stop_token stop = {});

// The crop moves from `from` to `to`: from + t × (to − from) with t = min(count − 1, frames read so
// far) / (count − 1), t = 0 when count is below 2. Only every `every`-th frame (the first, then
// every `every` frames after it) is converted and drawn; `count` in the result tells them all.
VideoReading readMoving(const QString& path, int width, int height, bool paintMagenta, qint64 count,
                        const QRectF& from, const QRectF& to, std::stop_token stop = {}, qint64 every = 1);

// The first and the last frame only (one when the video has one frame), with the crop of `read`;
// `count` tells how many frames the video gave. The frames between are decoded, not drawn.
VideoReading readEnds(const QString& path, int width, int height, bool paintMagenta, const CropRule& crop,
                      std::stop_token stop = {});

// The whole frame.
VideoReading readWhole(const QString& path, int width, int height, bool paintMagenta, std::stop_token stop = {});

// Whole frames at 432 × 240 without repainting; each frame's magentaBounds() divided by 240.
MagentaMarks magentaMarks(const QString& path, std::stop_token stop = {});

QCoro::Task<VideoReading> readAsync(QString path, int width, int height, bool paintMagenta, CropRule crop,
                                    std::stop_token stop = {});
QCoro::Task<VideoReading> readMovingAsync(QString path, int width, int height, bool paintMagenta, qint64 count,
                                          QRectF from, QRectF to, std::stop_token stop = {}, qint64 every = 1);
QCoro::Task<MagentaMarks> magentaMarksAsync(QString path, std::stop_token stop = {});

// The drawing step: the crop of an RGBX8888 (or opaque RGBA8888 premultiplied) frame area-averaged into width × height (each target
// pixel the mean of the source area it covers, fractional edges weighted by their share), chroma
// green where the crop leaves the frame. Opaque result.
Bitmap drawCropOnGreen(const QImage& frame, int width, int height, const QRectF& crop);

} // namespace VideoFrames
