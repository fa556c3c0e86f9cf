#pragma once

// A sprite sheet made of a short video or of an animated picture's frames, for moving stickers:
// frames of one size in a grid at most 8 across (TarvelKit::SheetLayout), as PNG, with each
// frame's rectangle, a frame rate and the first frame cut back out of the finished sheet.
//
// From a video: count = d × rate (truncated), at most maxFrames, at least 2, taken at d × i / count
// seconds (to 1/600 s) as the last frame shown at or before that time, in one pass of the decoder
// (in the picture decoder's media helper, VideoSource);
// the track's display matrix is applied, so phone videos come out upright; each frame is scaled to
// the strip's height and its subject cut out (the whole frame when the cut-out finds nothing).
// The video is read through VideoSource within VideoLimits::stickerVideo(): its errors,
// RasterError(unreadable) for a movie without a duration or frames, TarvelKit::CancellationError
// when `stop` is triggered.

#include <Look.h>

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <functional>
#include <stop_token>
#include <vector>

class Segmenter;

struct FrameStripResult {
    QByteArray sheet;                         // PNG
    std::vector<TarvelKit::FrameRect> frames; // on the sheet, in frame order
    double fps = 0;
    QImage first; // the first frame, cut out of the sheet
};

class VideoSource;

namespace FrameStrip {

// The times, in seconds, at which a video of `duration` seconds is sampled; empty when the
// duration is not a finite number above 0.
std::vector<double> sampleTimes(double duration, qint64 maxFrames, double rate);

// Synchronous; runs on the caller's thread (a worker).
FrameStripResult make(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop = {});
FrameStripResult make(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop,
                      const Segmenter& segmenter);

// The same, the frames read handed to `prepare` in place of cutting each out on its own: it takes
// their ground away, may leave frames out and adjusts the rate (frames a second) to match. Here the
// frames come to `prepare` at the cell size or smaller (never enlarged past the video's own
// pixels), and the sheet is laid out at the height of the frames it leaves.
using Prepare = std::function<void(std::vector<QImage>& frames, double& fps)>;
FrameStripResult make(const QString& path, qint64 maxFrames, int height, double rate, std::stop_token stop,
                      const Prepare& prepare);

// The same from a reading already opened (VideoSource within VideoLimits::stickerVideo()).
FrameStripResult make(VideoSource& source, qint64 maxFrames, int height, double rate, std::stop_token stop,
                      const Prepare& prepare);

// make() on Qt's background pool.
QCoro::Task<FrameStripResult> makeAsync(QString path, qint64 maxFrames, int height, double rate,
                                        std::stop_token stop = {});

// The cell of a strip of `count` frames of `frame`'s size: `height` high and as wide as the frames'
// aspect gives, at most twice as wide as `height`, never larger than the frames themselves unless
// `enlarge`, and smaller alike (the aspect kept) where the sheet would be past the picture limits.
// Its size is known before any cell is drawn, so a frame of any shape costs a cell of this size at
// most. Empty for an empty frame, a height below 1 or no frames.
QSize cellSize(QSize frame, int height, qint64 count, bool enlarge);

// Lays frames out `height` pixels high, every one stretched to the first frame's aspect
// (width round(height × W0 / H0), at least 1). Throws RasterError(unreadable) for no frames, a null
// first frame or a sheet beyond the picture limits.
FrameStripResult makeSheet(const std::vector<QImage>& frames, int height, double fps);

} // namespace FrameStrip
