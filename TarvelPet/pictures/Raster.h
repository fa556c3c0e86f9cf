#pragma once

// Raster: the one place where picture files and picture bytes become images and images become PNG
// files. Pictures come from anyone (drops, downloads, packages), so a picture's size is read from
// its header and checked against the limits before a single pixel is decoded; every picture that
// cannot be loaded is the same failure, RasterError::unreadable.
//
// A picture file is opened only when it is a regular file (a link to one is followed), and the
// opening never waits: a pipe or a device under a picture's name is unreadable at once.
//
// Every picture from outside is decoded here and nowhere else (a check in the test suite reads
// the sources for other decoders). Beside the limits, no decoding holds more than budgetPixels
// pixels: a picture over the budget is reduced while it is read where its format allows it (a
// plain PNG row by row, a sequential JPEG at a smaller scale) and refused with
// RasterError(tooLarge) where it does not (interlaced PNG, progressive JPEG, GIF, WebP, HEIF): those
// are decoded whole or not at all.
//
// Stateless and synchronous: every function may run on any thread at the same time.
// Images that come out of Raster are 8 bits a channel, RGBA premultiplied (QImage's
// Format_RGBA8888_Premultiplied), converted to sRGB when the picture carries a colour space;
// 16-bit and floating-point pictures are brought down to that too.
// HEIC/HEIF pictures, which Qt cannot read, are measured and decoded through libheif.

#include <Error.h>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QIODevice;
class QFile;
class QImageReader;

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
inline constexpr int maxSide = 16384;
inline constexpr qint64 maxPixels = 120'000'000;

// The most pixels one decoding holds: 4096 × 4096, 64 MiB at 4 bytes a pixel. What comes out is
// never larger; a picture stored larger is reduced while it is read, or refused.
inline constexpr qint64 budgetPixels = 16'777'216;

// Qt's own ceiling on one decoded image, in MiB: the budget at 8 bytes a pixel (a 16-bit picture
// as Qt decodes it). It also holds for pictures Qt decodes outside Raster (a QML Image).
inline constexpr int allocationLimitMiB = int((budgetPixels * 8) >> 20);

// Sets Qt's decoding allocation limit to allocationLimitMiB (idempotent, thread-safe).
void raiseAllocationLimit();

// Decodings begun on the application's main thread since the process began (every decoding of a
// file, bytes or an animation frame counts): none is expected, views get their pictures from
// workers. Read by tests and benchmarks. Thread-safe.
int mainThreadDecodes();

// Whether a picture of this size may be decoded: both sides at least 1, the longer at most
// maxSide, width × height at most maxPixels.
bool isWithinLimits(QSize size);

// The same, for the picture a reader is about to read, from its header only (for HEIC/HEIF from
// libheif's image handle). False when the size cannot be read.
bool isWithinLimits(QImageReader& reader);

// Whether a file's first bytes (12 or more) open a HEIF container of a brand libheif reads or knows.
// Only those pictures are handed to libheif, in the media module (pictures/MediaEngine.h).
bool isHeifHeader(const QByteArray& head);

// The picture's size from its header (no decoding), the orientation not applied; none when it
// cannot be read.
std::optional<QSize> headerSize(const QString& path);

// Opens a picture file for reading as every picture route does: a regular file only (a link is
// followed), opened without waiting, so that a pipe or a device under a picture's name is refused
// at once instead of holding the caller for ever. False when it is no regular file or cannot be
// opened.
bool openRegularFile(QFile& file, const QString& path);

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

// The images of an animated GIF or WebP file, one at a time, each at the picture's full size
// (later images are drawn over earlier ones). Opens only a regular file in one of those formats
// whose size is within the limits and the budget; isOpen() is false otherwise.
class Animation {
public:
    explicit Animation(const QString& path);
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    bool isOpen() const { return m_reader != nullptr; }
    // The number of images the file announces.
    int count() const;
    // The next image; false when it could not be decoded.
    bool read(QImage* frame);
    // Whether another image may follow.
    bool canRead() const;
    // The delay after the image last read, in milliseconds; 0 or less when the file gives none.
    int nextImageDelay() const;

private:
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QImageReader> m_reader;
};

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
