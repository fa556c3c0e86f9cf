#pragma once

// Bounded reading of pictures that come from anyone: a picture's size is read from its header and
// checked before a single pixel is decoded, and anything that fails a check is no picture at all.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QIODevice;
class QImageReader;

namespace Raster {

// The longest side and the most pixels a picture may have.
inline constexpr int maxSide = 16384;
inline constexpr qint64 maxPixels = 120'000'000;

// Qt's own ceiling on one decoded image, in MiB: the largest picture the limits allow at four
// bytes a pixel. Set once, process-wide, by every opening below.
inline constexpr int allocationLimitMiB = int((maxPixels * 4 + (1 << 20) - 1) >> 20);

// Raises Qt's decoding allocation limit to allocationLimitMiB (idempotent, thread-safe).
void raiseAllocationLimit();

// Whether the reader's picture may be decoded, from its header only: both sides at least 1, the
// longer at most maxSide, width × height at most maxPixels. False when the size cannot be read.
bool isWithinLimits(QImageReader& reader);

// The first picture of a file (or device), decoded only after isWithinLimits holds; a null image
// when the file cannot be opened, is too large or does not decode. Safe on any thread.
QImage read(const QString& path);
QImage read(QIODevice* device);

// The picture's size from its header (no decoding); none when it cannot be read.
std::optional<QSize> headerSize(const QString& path);

// A thumbnail at most maxPixelSize on its longer side (never enlarged), with the picture's stored
// orientation applied, after the same checks; a null image on any failure.
QImage thumbnail(const QString& path, int maxPixelSize);
QImage thumbnail(QIODevice* device, int maxPixelSize);

// The pixel box (top-left origin) of the pixels whose alpha is above `threshold`; none when there
// is none or the image is null.
std::optional<QRect> opaqueBounds(const QImage& image, int threshold);

} // namespace Raster
