#pragma once

// The media engine: what reads and writes movies (FFmpeg), decodes HEIC/HEIF pictures (libheif) and looks
// into pictures (OpenCV: GrabCut, cat faces). Those libraries are large and only making pets and
// reading HEIC files need them, so they are not linked into the program: the engine is a module of
// its own ("tarvelpet-media.so"), opened the first time a feature asks for it, and a program at
// rest never maps them.
//
// media::engine() opens the module once per process (thread-safe) and hands out its engine for the
// rest of the process; null when the module cannot be found or opened (media::loadError() says
// why). The module is looked for beside the program, in the installed library folder, then where
// the build made it.
//
// The interface is plain virtual calls on Qt and standard types, so nothing of the program is
// linked into the module and nothing of the module into the program. The module throws nothing of
// its own: outcomes come back as values (OpenCV's own exceptions, std::exception, may pass).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace media {

// Raised whenever the interface changes shape; the module must answer the same.
inline constexpr int interfaceVersion = 4;

// What one movie reading accepts (the picture limits already folded in).
struct VideoBounds {
    int maxSide = 0;
    qint64 maxPixels = 0;
    qint64 maxFrames = 0;  // 0: any number
    double maxSeconds = 0; // 0: any length
    QStringList decoders;  // FFmpeg's codec names allowed; empty: none
    int threads = 1;       // the decoder's threads; 0: as many as it likes

    bool allowsSize(int width, int height) const
    {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide && qint64(width) * height <= maxPixels;
    }
};

// The one demuxer a reading allows (reading from its descriptor alone: nothing else is opened):
// QuickTime/MP4 under its every name, or animated PNG, whose frames keep their alpha.
enum class VideoContainer { movie, apng };

// One movie open for reading its first picture track.
class Video {
public:
    enum class Step {
        frame,     // stepped onto a frame; `seconds` is its time
        end,       // no frame is left
        cancelled, // the stop token was triggered
        tooLong,   // past the bounds' count or length; `detail` says which
        refused,   // a frame breaks a rule of its format's (an animated PNG's frame data inflating past
                   // its rows); `detail` says which; nothing further is read
    };
    struct Rates {
        int averageNumerator = 0, averageDenominator = 0, baseNumerator = 0, baseDenominator = 0;
    };

    virtual ~Video() = default;
    virtual QSize naturalSize() const = 0;
    virtual Rates rates() const = 0;
    // Seconds; NaN when unknown.
    virtual double duration() const = 0;
    virtual std::optional<QTransform> displayTransform() const = 0;
    virtual Step skip(double& seconds, std::stop_token stop, QString& detail) = 0;
    // RGBX8888, or RGBA8888 for an animated PNG; null when the frame cannot be converted.
    virtual QImage convertHeld() = 0;
    virtual QImage convertPrevious() = 0;
    // How long the frame last stepped onto is shown, in seconds; NaN when the file does not tell.
    virtual double heldDuration() const = 0;
};

struct VideoOpening {
    enum class Outcome {
        opened,
        unreadable, // not a regular file, not such a movie, no picture track, no size told
        tooLarge,   // the header tells of a picture size past the bounds
        notAllowed, // the picture track's codec is not among the bounds' decoders; `detail` names it
        tooLong,    // the header tells of a track past the bounds; `detail` says how
        refused,    // the file breaks a rule of its format's (see Video::Step::refused); `detail` says which
        failed,     // FFmpeg could not open the file or its decoder; `detail` is FFmpeg's text
    };
    Outcome outcome = Outcome::failed;
    QString detail;
    std::unique_ptr<Video> video;
};

// How a movie or an animated picture is written: the container, the encoder and its settings.
// Frames are handed over as QImages of any format and converted to the encoder's pixels.
struct VideoWriting {
    QString muxer = QStringLiteral("mp4");        // FFmpeg's muxer: "mp4", "gif", "apng", ...
    QString encoder = QStringLiteral("libx264");  // FFmpeg's encoder by name
    QString pixelFormat = QStringLiteral("yuv420p"); // FFmpeg's name; empty: the encoder's first
    QSize size;
    int fpsNumerator = 24;   // the time base is fpsDenominator / fpsNumerator: pts i is frame i
    int fpsDenominator = 1;
    qint64 bitRate = 0;      // average bits per second; 0: the encoder's own rate control
    int gopSize = 12;
    int threads = 1;         // the encoder's threads; 0: as many as it likes
    bool bt709 = true;       // BT.709 primaries, transfer and matrix, limited range (YUV formats)
    bool keepAlpha = false;  // the frames' alpha reaches the encoder (RGBA formats)
    // Encoder options ("crf", "qp", "preset") and muxer options ("movflags"), as name and value.
    QList<std::pair<QString, QString>> encoderOptions;
    QList<std::pair<QString, QString>> muxerOptions;
    // A display matrix turning the stored frames clockwise by `rotation` degrees for showing them,
    // then flipping them left to right when `mirror` (none when both are unset).
    int rotation = 0;
    bool mirror = false;
};

// One movie being written. Calls come from one thread at a time.
class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    // Encodes one frame shown at `pts` (in the time base). False with FFmpeg's text in `detail`.
    virtual bool write(const QImage& frame, qint64 pts, QString& detail) = 0;
    // Drains the encoder and writes the trailer; false with `detail` on failure. A writer dropped
    // unfinished closes its file as it stands.
    virtual bool finish(QString& detail) = 0;
};

struct VideoWriterOpening {
    std::unique_ptr<VideoWriter> writer; // null on failure
    QString detail;                      // why it could not be opened
};

// The primary picture of one HEIF container.
class HeifPicture {
public:
    virtual ~HeifPicture() = default;
    // As shown (the container's rotations applied).
    virtual QSize size() const = 0;
    // 8-bit RGBA with its colour space; null when it cannot be decoded or is larger than
    // maxSide/maxPixels.
    virtual QImage decode(int maxSide, qint64 maxPixels) const = 0;
};

// Cat faces by a Haar cascade. Safe to call from several threads (calls are serialised).
class FaceFinder {
public:
    virtual ~FaceFinder() = default;
    // The number of faces of at least `smallest` pixels in a Format_Grayscale8 picture; none when
    // the cascade file cannot be loaded.
    virtual std::optional<int> count(const QImage& grey, int smallest) = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual int version() const = 0;
    // Reads the movie from `descriptor` (from its start; it must stay open while the video lives,
    // and is never closed by it).
    virtual VideoOpening openVideo(int descriptor, const VideoBounds& bounds, VideoContainer container) = 0;
    // From a file when `path` is not empty, else from `bytes` (kept by the picture); null when
    // the container or its primary picture cannot be read.
    virtual std::unique_ptr<HeifPicture> openHeif(const QString& path, const QByteArray& bytes, int maxSide) = 0;
    // GrabCut on an RGB888 picture: the subject's mask (Format_Grayscale8) at `full` size, its
    // largest connected piece, the edge softened inside the outline; null when nothing is found.
    virtual QImage grabCut(const QImage& working, QSize full, int iterations, int borderDivisor, int insetDivisor) = 0;
    virtual std::unique_ptr<FaceFinder> faceFinder(const QString& cascadeFile) = 0;
    // Creates (or truncates) the file at `path` and writes its header.
    virtual VideoWriterOpening openVideoWriter(const QString& path, const VideoWriting& writing) = 0;
};

// The engine; null when the module could not be opened.
Engine* engine();
// Why the module could not be opened; empty when it was, or was not asked for yet.
QString loadError();
// Whether the module is open in this process (without opening it).
bool isLoaded();

} // namespace media

// The module's one entry point, exported with C linkage under this name: the engine, made once and
// kept for the life of the process.
using TarvelMediaEntry = media::Engine* (*)();
inline constexpr const char* tarvelMediaEntryName = "tarvel_media_engine";
