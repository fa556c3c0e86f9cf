#pragma once

// One movie file opened for reading its first picture track frame by frame, the one way the
// generation engine reads video. Move videos come from the network and from backups, stickers from
// any file, so only a regular file is opened (a FIFO, a device or a folder is refused before
// anything reads it), with the file protocol alone and the one demuxer of the reading's container,
// QuickTime/MP4 or animated PNG (no playlists, concatenation or image sequences, nothing that opens
// further files or URLs), and the
// picture size and decoder in the file's header are checked against the reading's VideoLimits
// before anything is decoded. A reading with a length limit stops at the first frame past it.
//
// Errors: a file that is not a regular file or not such a movie, has no picture track, has a
// picture size beyond the limits or has no allowed decoder for its track throws
// RasterError(unreadable); a track longer than the limits throws VideoTooLong (from the constructor
// when the header tells, else from the frame past the limit); FFmpeg's other failures to open the
// file or start its decoder throw VideoError with FFmpeg's text as detail. FFmpeg lives in the media
// module (pictures/MediaEngine.h): a module that cannot be opened throws VideoError with the reason.
//
// Not thread-safe; one instance per reading, on the worker that reads.

#include <Error.h>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stop_token>

// A movie that could not be opened or decoded.
class VideoError : public TarvelKit::Error {
public:
    explicit VideoError(QString detail) : m_detail(std::move(detail)) {}
    // FFmpeg's own text.
    const QString& detail() const { return m_detail; }
    // "The video could not be read." followed by the detail.
    QString describe() const override;
    // "The video could not be read." in the user's language.
    QString message() const;

private:
    QString m_detail;
};

// A movie whose picture track is longer than a reading accepts.
class VideoTooLong : public TarvelKit::Error {
public:
    explicit VideoTooLong(QString detail) : m_detail(std::move(detail)) {}
    // What went past the limit, e.g. "more than 450 frames".
    const QString& detail() const { return m_detail; }
    // "The video could not be read." followed by the detail.
    QString describe() const override;

private:
    QString m_detail;
};

// What one reading accepts.
struct VideoLimits {
    int maxSide = 0;           // either side of the coded picture, pixels
    qint64 maxPixels = 0;      // width × height of the coded picture
    qint64 maxFrames = 0;      // frames the track may give; 0: any number
    double maxSeconds = 0;     // the track's length; 0: any length
    QStringList decoders;      // FFmpeg's names of the codecs allowed ("h264"); empty: any

    // A generated move: H.264, at most 4096 pixels a side and 4096 × 2304 in all, at most 450
    // frames and 15 seconds (the longest move the profile asks for is 5 seconds; 15 seconds at
    // 30 frames a second leaves room for a service that pads its clips).
    static VideoLimits moveVideo();
    // Any camera's or phone's video, for stickers: up to 8K (8192 a side, 8192 × 4320 in all),
    // any decoder, any length (stickers sample a fixed number of frames).
    static VideoLimits anyVideo();

    // An animated picture (an APNG sticker): the picture limits of Raster, frames within its
    // budget (each is decoded whole), any number of frames.
    static VideoLimits animation();

    // Whether a picture of that size is within the limits (and Raster's): neither side 0.
    bool allowsSize(int width, int height) const;
};

// The one container a reading opens: QuickTime/MP4, or an animated PNG (read with its alpha).
enum class VideoContainer { movie, apng };

class VideoSource {
public:
    // Throws as described above.
    VideoSource(const QString& path, const VideoLimits& limits, VideoContainer container = VideoContainer::movie);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // The coded size of the track, not rotated.
    QSize naturalSize() const;
    // The track's average frame rate, else its base rate, else 24.
    double fps() const;
    // Seconds: the container's duration, else the longest stream's; NaN when neither is known.
    double duration() const;
    // The track's display matrix as the transform that shows a decoded frame upright; none when
    // the track has no matrix.
    std::optional<QTransform> displayTransform() const;

    // The next decoded frame (RGBX8888; RGBA8888 for an APNG, sRGB bytes: the frame's own YUV matrix and range, no gamma
    // change) and its time in seconds from the track's start; false after the last one (the decoder
    // is drained). A frame that cannot be decoded or converted, or whose size is beyond the limits,
    // is passed over (it still counts toward the frame limit). Throws
    // TarvelKit::CancellationError when `stop` is triggered before a frame, VideoTooLong for a
    // frame past the limits' count or length.
    bool next(QImage& frame, double& seconds, std::stop_token stop = {});

    // Steps onto the next decoded frame without converting it (frames beyond the limits are
    // passed over): its time; false after the last one. The frame stepped onto stays held, the
    // last one after the end too, and convertHeld() converts it as next() would (null when there
    // is none or it cannot be converted). Mixing with next() is allowed. Throws like next().
    bool skip(double& seconds, std::stop_token stop = {});
    QImage convertHeld();
    // Converts the frame held before the one last stepped onto (by skip() or next()), as next()
    // would; null when there is none or it cannot be converted. A reader that looks one frame
    // ahead converts only the frames it keeps.
    QImage convertPrevious();
    // How long the frame last stepped onto is shown, in seconds, as the file tells; NaN when it
    // does not tell.
    double heldDuration() const;

    // The rate rule: average, else base, else 24 (each used when both its terms are above 0).
    static double frameRate(int averageNumerator, int averageDenominator, int baseNumerator, int baseDenominator);

private:
    struct State;
    std::unique_ptr<State> d;
};
