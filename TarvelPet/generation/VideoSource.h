#pragma once

// One movie file read frame by frame, the one way the app reads video: move videos come from the
// network and from backups, stickers from any file, so none of it is parsed in the app. The file is
// opened here (only a regular file: a FIFO, a device or a folder is refused before anything reads
// it) and its descriptor handed to the picture decoder's media helper (tarvelpet-decoder --media,
// through DecoderPool), which reads it with FFmpeg under the decoder's limits (memory, CPU, the
// pool's deadline) and the reading's VideoLimits: the one demuxer of the reading's container,
// QuickTime/MP4 or animated PNG, reading the descriptor alone (no playlists, concatenation,
// references to other files or URLs), the codecs the reading allows, the picture size in the
// header checked before anything is decoded, the frames, the pixels of all of them and the length.
// Frames come back through the decoder's checked answer, a batch at a time (at most
// DecoderProtocol::maxKept frames and its budget of pixels); a reading that needs more asks again,
// and the helper reads the file from its start each time. The app never holds more than one batch.
// What the helper hands back is held to the reading across its batches as well: only the frames
// the stride picks, none past the reading's frames or its pixels in all, each batch as full as its
// frames allow unless it ends the reading; a helper that answers otherwise (a reading that never
// ends, a frame at a time, frames past the limits) ends the reading with VideoTooLong or
// VideoError, within a bounded number of requests.
//
// Errors: a file that is not a regular file or not such a movie, or has no picture track, throws
// RasterError(unreadable); a picture size beyond the limits, told by the header before anything is
// decoded, throws RasterError(tooLarge); a track whose codec the reading
// does not allow throws VideoFormatError; a track longer than the limits throws VideoTooLong (from
// the constructor when the header tells, else from the reading that steps past the limit); FFmpeg's
// other failures to open the file or start its decoder, and a helper that died, was killed or
// answered nothing sensible, throw VideoError with the detail.
//
// Blocking (it waits for the helper): call it on a worker, never the main thread. Not
// thread-safe; one instance per reading.

#include "pictures/DecoderProtocol.h"

#include <Error.h>

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <functional>
#include <vector>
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

// A movie or animated picture with a frame that breaks its format's rules (an animated PNG's frame
// whose image data inflates past its rows): its reading stopped there.
class VideoDamaged : public VideoError {
public:
    using VideoError::VideoError;
};

// A movie whose picture track is in a codec the reading does not take.
class VideoFormatError : public TarvelKit::Error {
public:
    explicit VideoFormatError(QString codec) : m_codec(std::move(codec)) {}
    // FFmpeg's name of the track's codec ("prores").
    const QString& codec() const { return m_codec; }
    QString describe() const override;

private:
    QString m_codec;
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
    int maxSide = 0;            // either side of the coded picture, pixels
    qint64 maxPixels = 0;       // width × height of the coded picture
    qint64 maxFrames = 0;       // frames the track may give; 0: any number
    qint64 maxAllPixels = 0;    // pixels of all the frames read; 0: any number
    double maxSeconds = 0;      // the track's length; 0: any length
    quint32 codecs = 0;         // DecoderProtocol::VideoCodec bits: the codecs allowed (none: nothing is read)
    bool keepWhatWasRead = false; // past maxFrames or maxAllPixels the reading ends there, not tooLong

    // A generated move: H.264, at most 4096 pixels a side and 4096 × 2304 in all, at most 450
    // frames and 15 seconds (the longest move the profile asks for is 5 seconds; 15 seconds at
    // 30 frames a second leaves room for a service that pads its clips).
    static VideoLimits moveVideo();
    // A camera's or phone's video, for stickers: up to 4096 a side and 4096 × 4096 in all (a
    // phone's 4K; the helper decodes frames larger than that, an 8K video's, too slowly to give a
    // sticker within its CPU time, so they are refused on the header), in what phones and cameras
    // record to MP4 and QuickTime today and what the app writes (H.264, HEVC; older codecs such as
    // MPEG-4 Part 2 and the web's VP8, VP9 and AV1 are refused by name), any length within 2^33
    // pixels read (about four minutes of 1080p at 30 frames a second; stickers sample a fixed
    // number of frames).
    static VideoLimits stickerVideo();

    // An animated picture (an APNG sticker): the picture limits of Raster, frames within its
    // budget (each is decoded at the picture's whole size), at most as many frames as an animated
    // GIF or WebP gives and animationPixels in all; reading stops there and keeps what it read.
    static VideoLimits animation();
    // The pixels an animated PNG's reading decodes in all: every frame is composited at the whole
    // picture's size, and one pass over them must end well within the helper's CPU time for a
    // request (about 10 ns a pixel: 1.4 s). 151 frames of 940 × 940, or 8 of 4096 × 4096; the
    // sticker maker samples 36 of them.
    static constexpr qint64 animationPixels = 134'217'728;

    // Whether a picture of that size is within the limits (and Raster's): neither side 0.
    bool allowsSize(int width, int height) const;
};

// The one container a reading opens: QuickTime/MP4, or an animated PNG (read with its alpha).
enum class VideoContainer { movie, apng };

class DecoderPool;
namespace Raster {
class PictureFile;
}

class VideoSource {
public:
    // Opens the file and reads the track's header in the helper. Throws as described above.
    VideoSource(const QString& path, const VideoLimits& limits, VideoContainer container = VideoContainer::movie);
    // The same with the helpers of `pool` (DecoderPool::shared() above); the pool outlives the source.
    VideoSource(const QString& path, const VideoLimits& limits, VideoContainer container, DecoderPool& pool);
    // The same on a file already opened (a file brought in is opened once): its descriptor is
    // handed to the helper, the path never opened again.
    VideoSource(const Raster::PictureFile& file, const VideoLimits& limits, VideoContainer container = VideoContainer::movie);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // The request a reading of these limits makes of the helper (the video part of every request,
    // and of a describe request for a movie).
    static DecoderProtocol::Request::VideoRequest videoRequest(const VideoLimits& limits, VideoContainer container);

    // The coded size of the track, not rotated.
    QSize naturalSize() const;
    // The track's average frame rate, else its base rate, else 24.
    double fps() const;
    // Seconds: the container's duration, else the longest stream's; NaN when neither is known.
    double duration() const;
    // The track's display matrix as the transform that shows a decoded frame upright; none when
    // the track has no matrix.
    std::optional<QTransform> displayTransform() const;

    struct Frame {
        qint64 index = 0;   // from 0, counting every frame the track gave
        double seconds = 0; // from the track's start
        double shown = 0;   // how long it is shown, as the file tells; NaN when it does not
        // RGBA8888 premultiplied, sRGB bytes (the frame's own YUV matrix and range, no gamma change;
        // a movie's frames opaque), brought down to maxPixelSize and maxHeight when asked.
        QImage image;
    };
    struct Stride {
        qint64 first = 0;     // the first frame handed over
        qint64 every = 1;     // then every `every`-th
        bool lastToo = false; // and the track's last frame
        int maxPixelSize = 0; // the longer side at most (truncated, never scaled up); 0: as decoded
        int maxHeight = 0;    // then the height at most; 0: any
        // Each frame drawn as CropOnGreen draws it at this size (empty: as decoded), its crop
        // moving from cropFrom to cropTo over cropCount frames by its place (its index less the
        // frames passed over before it). A frame whose crop draws nothing is passed over.
        QSize draw;
        QRectF cropFrom, cropTo;
        qint64 cropCount = 1;
    };
    // The frames `stride` picks, in order, each handed to `take` (a frame that cannot be
    // converted is passed over); the number of frames the track gave, less those passed over.
    // Looks at `stop` before every batch (TarvelKit::CancellationError). Throws VideoTooLong for a
    // track past the limits (a frame handed back past the reading's frames or its pixels in all
    // among them), VideoError for an answer out of the stride or for batches that hand back fewer
    // frames than fit in them without ending the reading.
    qint64 frames(const Stride& stride, const std::function<void(Frame&)>& take, std::stop_token stop = {});

    // How many requests this source has sent to the helper (its opening among them).
    int requests() const;
    // Batches that neither end a reading nor hold as many frames as fit in them: a frame whose
    // size differs from the frames before it ends a batch early. Past this many a reading ends.
    static constexpr int mostShortBatches = 4;

    // For each of `times` (seconds, ascending), the last frame shown at or before it (the first
    // frame when the time comes before it; a frame that cannot be converted leaves the one before
    // it); one time to one picture, times on the same frame share it. At most maxPixelSize on the
    // longer side (0: as decoded). RasterError(unreadable) when the track gives no frame.
    std::vector<QImage> at(const std::vector<double>& times, int maxPixelSize = 0, std::stop_token stop = {});

    struct Count {
        qint64 frames = 0;        // the frames the track gave (within the limits)
        bool ended = false;       // the track's end was reached, not the limits' frames or pixels
        std::vector<double> shown; // how long each of the first DecoderProtocol::maxFrames is shown; NaN: not told
    };
    // Steps over every frame, converting none.
    Count count(std::stop_token stop = {});

    // The rate rule: average, else base, else 24 (each used when both its terms are above 0).
    static double frameRate(int averageNumerator, int averageDenominator, int baseNumerator, int baseDenominator);

private:
    // Reads the track's header in the helper.
    void open(VideoContainer container);

    struct State;
    std::unique_ptr<State> d;
};
