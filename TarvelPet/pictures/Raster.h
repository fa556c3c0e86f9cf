#pragma once

// Raster: the one place where picture files and picture bytes become images and images become PNG
// files. Pictures come from anyone (drops, downloads, packages), so a picture's size is read from
// its header and checked against the limits before a single pixel is decoded; every picture that
// cannot be loaded is the same failure, RasterError::unreadable.
//
// A picture file is opened only when it is a regular file (a link to one is followed), and the
// opening never waits: a pipe or a device under a picture's name is unreadable at once.
//
// Every picture from outside is decoded through here and nowhere else, and never in the app's own
// process: Raster hands the file (or the bytes, in a memfd) to the picture decoder program,
// tarvelpet-decoder, through DecoderPool, and takes the pixels back from shared memory. That
// program runs bounded in memory and CPU time, shut off from files and the network, and is killed
// at a deadline; whatever a picture makes a decoder do, the app gets a picture or a refusal. Every
// request passes one internal function, which counts those made on the main thread
// (mainThreadDecodes(); each also said aloud with qCritical): a new route that decodes there shows
// at run time. The app does not link a decoder of outside pictures at all (PictureDecoder lives in
// the decoder program), so nothing else in the process can decode one.
//
// Only PNG, JPEG, GIF, WebP and HEIF are read, told from their first bytes whatever the file is
// named. Beside the limits, no decoding holds more than budgetPixels pixels: a picture over the
// budget is reduced while it is read where its format allows it (a plain PNG row by row, a
// sequential JPEG with interleaved scans at a smaller scale) and refused with
// RasterError(tooLarge) where it does not (interlaced PNG, progressive or non-interleaved JPEG, GIF,
// WebP, HEIF): those are decoded whole or not at all.
//
// Synchronous: every function may run on any thread at the same time; each waits for its decoder.
// Images that come out of Raster are 8 bits a channel, RGBA premultiplied (QImage's
// Format_RGBA8888_Premultiplied), converted to sRGB when the picture carries a colour space;
// 16-bit and floating-point pictures are brought down to that too.
// HEIC/HEIF pictures, which Qt cannot read, are measured and decoded through libheif, in a decoder
// that loads the media module.

#include "DecoderProtocol.h"
#include "PictureDescription.h"

#include <Error.h>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QFile;
class QImageReader;

namespace TarvelKit {
struct PackagePictureAnswer;
}

// A picture that could not be turned into an image or into PNG bytes.
class RasterError : public TarvelKit::Error {
public:
    enum class Kind {
        unreadable,  // missing, not a picture, beyond the limits or not decodable
        unencodable, // the PNG encoder refused the image (a null image, for one)
        tooLarge,    // within the limits, but over the budget in a format that cannot be reduced
    };
    explicit RasterError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // The English sentence ("That picture could not be read.").
    QString describe() const override;
    // The sentence in the user's language.
    QString message() const;
    bool operator==(const RasterError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

namespace Raster {

// The longest side and the most pixels a picture may have.
inline constexpr int maxSide = DecoderProtocol::maxSide;
inline constexpr qint64 maxPixels = DecoderProtocol::maxPixels;

// The most pixels one decoding holds: 4096 × 4096, 64 MiB at 4 bytes a pixel. What comes out is
// never larger; a picture stored larger is reduced while it is read, or refused.
inline constexpr qint64 budgetPixels = DecoderProtocol::budgetPixels;

// Qt's ceiling on one picture decoded in the app's own process, in MiB. The app decodes only its
// own pictures itself (its icons, the desktop widget's rooms, the Studio's examples, all from its
// resources); the largest, the widget's large room, is 696 × 728: 1.9 MiB at 4 bytes a pixel. Qt
// refuses anything larger before it holds a pixel, so a picture from outside read in the app around
// the decoder (a QImage of a file, an Image item on a file) fails at once instead of costing what it
// claims; the decoder process sets its own ceiling.
inline constexpr int appAllocationLimitMiB = 4;

// Sets Qt's decoding allocation limit in this process to appAllocationLimitMiB (idempotent,
// thread-safe). The app does it when it starts and when a QML engine is made.
void limitAllocation();

// Whether a picture of this size may be decoded: both sides at least 1, the longer at most
// maxSide, width × height at most maxPixels.
bool isWithinLimits(QSize size);

// The same, for the picture a reader is about to read, as the reader tells it (in this process: for
// the app's own pictures and for tests, never for a picture from outside). False when the size
// cannot be read.
bool isWithinLimits(QImageReader& reader);

// Whether a file's first bytes (12 or more) open a HEIF container of a brand libheif reads or knows.
// Only those pictures are handed to libheif, in the media module (pictures/MediaEngine.h).
bool isHeifHeader(const QByteArray& head);

// The picture's size from its header, the orientation not applied; none when it cannot be read.
// PNG, JPEG, GIF and WebP headers are read by hand in this process (TarvelKit::PictureHeader, a
// byte parser that decodes nothing), so measuring them never waits for a decoder; any other
// picture (HEIF) is measured by its decoder, in the decoder process.
std::optional<QSize> headerSize(const QString& path);

// Whether a picture file may be decoded as far as its first bytes tell, for views that ask while
// they draw: a PNG, JPEG, GIF or WebP whose header (read by hand, a bounded prefix) is within the
// limits, or a HEIF container, which its decoder measures when it decodes it. Nothing is decoded
// and no decoder is asked. Any thread.
bool mayDecode(const QString& path);

// Opens a picture file for reading as every picture route does: a regular file only (a link is
// followed), opened without waiting, so that a pipe or a device under a picture's name is refused
// at once instead of holding the caller for ever. False when it is no regular file or cannot be
// opened.
bool openRegularFile(QFile& file, const QString& path);

// A picture file from outside opened once, as openRegularFile opens it, for every request made of
// it: the decoder is handed this descriptor each time, and the path is never opened again. Copies
// share the descriptor, closed with the last of them. Requests on one file are made one after the
// other (they share its offset).
class PictureFile {
public:
    PictureFile() = default;
    // None (isOpen() false) when the path names no regular file that can be opened.
    static PictureFile open(const QString& path);
    bool isOpen() const { return bool(m_fd); }
    // The descriptor; -1 when not open.
    int handle() const { return m_fd ? *m_fd : -1; }
    const QString& path() const { return m_path; }

private:
    std::shared_ptr<const int> m_fd;
    QString m_path;
};

// What the file is, in one request to a decoder (DecoderProtocol::Kind::describe): its contents,
// its size as decoded, its frames and their time, whether it moves, and the shape verdict. A movie
// is described (its track's header read by the media helper) only with `movie`, the reading's
// limits; without them it is told as a movie and no more. Never throws: a file that is not open,
// or a decoder that gave no answer, is unreadable.
PictureDescription describe(const PictureFile& file, const DecoderProtocol::Request::VideoRequest* movie = nullptr);

// image(path, maxPixelSize) on a file already opened.
QImage image(const PictureFile& file, int maxPixelSize);

// Whether the app's picture decoders have been shut down (the app is quitting). Every reading from
// then on fails for that alone, whatever its file holds: whoever remembers failed files (by their
// stamp, so as not to try them again) leaves such a failure out, and the file is tried again when
// it is next asked for. Any thread.
bool decodersShutDown();

// The first picture of a file at full size, its stored orientation not applied; a picture over
// the budget is reduced to the largest size within it where its format allows.
// Throws RasterError(unreadable), RasterError(tooLarge).
QImage image(const QString& path);

// The same, its longer side at most maxPixelSize (below 1 counts as 1), never enlarged. A format
// that can decode at a smaller scale (JPEG; PNG row by row) never holds the full picture.
// Throws RasterError(unreadable), RasterError(tooLarge).
QImage image(const QString& path, int maxPixelSize);

// A picture made from the whole of the first picture in `data` (never a preview stored in the
// file), its stored orientation applied, its longer side at most maxPixelSize (a maxPixelSize
// below 1 counts as 1). Never enlarged. JPEGs are decoded at a reduced scale when they can be.
// Throws RasterError(unreadable), RasterError(tooLarge).
QImage thumbnail(const QByteArray& data, int maxPixelSize);

// Quiet forms for callers that only skip what they cannot read: the same checks and decoding as
// above, a null image on any failure.
QImage read(const QString& path);
QImage read(QIODevice* device);
QImage thumbnail(const QString& path, int maxPixelSize);
QImage thumbnail(QIODevice* device, int maxPixelSize);

// Animations: at most maxAnimationFrames frames are read, and at most
// DecoderProtocol::maxFramePixels pixels over all of them (each composited at the picture's whole
// size); reading stops there and keeps what it read. At most maxKeptFrames come back.
inline constexpr int maxAnimationFrames = DecoderProtocol::maxFrames;
inline constexpr int maxKeptFrames = DecoderProtocol::maxKept;

struct Frames {
    int count = 0;             // frames read
    std::vector<int> delays;   // after each frame read, in milliseconds; 0 or less when none is given
    std::vector<QImage> images; // the frames kept, composited (later frames drawn over earlier ones)
    std::vector<int> indexes;  // which frame each image is
};

// The frames of an animated GIF or WebP file (a regular file, whose whole size is within the limits
// and the budget), composited in the decoder; `keep` of them sampled evenly (every
// ceil(count / keep)-th from the first), each brought down to at most maxPixelSize on its longer
// side, then to at most maxHeight high (0: no bound). None when it is no such file or cannot be read.
std::optional<Frames> frames(const QString& path, int maxPixelSize, int maxHeight, int keep);
// The same on a file already opened.
std::optional<Frames> frames(const PictureFile& file, int maxPixelSize, int maxHeight, int keep);

// What the decoder says of a file, for checks that name the cause: a picture (its stored size),
// one too large to show (the limits, or over the budget where it cannot be reduced), a file in no
// format the app reads, or a picture that cannot be decoded. The picture is decoded whole, at most
// maxPixelSize on its longer side coming back.
struct Verdict {
    enum class Kind { picture, tooLarge, notAPicture, unreadable };
    Kind kind = Kind::unreadable;
    QSize stored;
};
Verdict check(const QString& path, int maxPixelSize = 64);

// The app's check of a package's picture when the package is installed
// (TarvelKit::setPackagePictureCheck): the file decoded whole in a decoder, which measures it. Its
// size as decoded when it is a picture of at most TarvelKit::packagePictureBudget pixels (the
// install holds its shape to it), else the sentence naming it by `inside`: "Its picture
// look/still.png is too large to show.", "… is not a picture TarvelPet can show.", "… could not be
// read."
TarvelKit::PackagePictureAnswer packagePicture(const QString& path, const QString& inside);

// Gives the framework that check, for every install from now on.
void checkPackagePicturesInDecoder();

// GrabCut's mask of a picture, run in a decoder that loads the media module: the subject found on
// the working copy (RGB888 at most a few hundred pixels a side), the mask (Format_Grayscale8) at
// `full` size; null when nothing is found, or the decoder ran out of time or memory.
QImage foregroundMask(const QImage& working, QSize full, int iterations, int borderDivisor, int insetDivisor);

// How many pictures from outside were handed to a decoder from the main thread (each also logged
// with qCritical); the app's pages and ledge wait for pictures elsewhere, so this stays 0.
qint64 mainThreadDecodes();

// The image in the form Raster hands out: RGBA premultiplied 8-bit, sRGB when it carries a colour
// space. The image itself (shared, no copy) when it already is; a null image stays null. An image
// handed over by move is converted in place when the formats allow it.
QImage normalized(QImage image);

// The image redrawn at exactly max(1, width) × max(1, height) pixels with smooth interpolation.
// The input itself when it is null or the size is beyond the limits.
QImage resized(const QImage& image, int width, int height);

// The image made smaller so that its longer side is at most longestSide; the input itself (the
// same shared image, equal cacheKey) when it needs no reduction. Sides are truncated toward zero.
QImage downscaled(const QImage& image, int longestSide);

// The image as PNG bytes. Throws RasterError(unencodable) when the encoder refuses it.
QByteArray pngData(const QImage& image);

// Writes the image as a PNG file: makes the folder chain, encodes, then replaces `path`
// atomically. The destination is untouched unless the whole file was written. Throws
// RasterError(unencodable), or TarvelKit::FileError for the file system's failures.
void writePNG(const QImage& image, const QString& path);

// The pixel box (top-left origin) of the pixels whose alpha is above `threshold`; none when there
// is none or the image is null. An image without alpha is opaque everywhere.
std::optional<QRect> opaqueBounds(const QImage& image, int threshold);

} // namespace Raster
