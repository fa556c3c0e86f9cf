/*
 * Decodes pictures and thumbnails, reads header sizes and finds the opaque part of a decoded
 * image. The path and device overloads only build the reader; one shared helper per kind of result
 * then checks the limits and decodes, so a new way in should go through those helpers. A full read
 * keeps the stored orientation, while a thumbnail applies it.
 */
#include "Raster.h"

#include <QFile>
#include <QImageReader>
#include <mutex>

namespace Raster {

void raiseAllocationLimit()
{
    static std::once_flag once;
    // 120,000,000 pixels at four bytes are 480,000,000 bytes, which round up to 458 MiB.
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMiB); });
}

bool isWithinLimits(QImageReader& reader)
{
    const QSize size = reader.size();
    if (!size.isValid())
        return false;
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width < 1 || height < 1)
        return false;
    if (std::max(width, height) > maxSide)
        return false;
    // At the full side of 16384 a picture may be 7324 high (119,996,416 pixels) but not 7325
    // (120,012,800).
    return width * height <= maxPixels;
}

namespace {

QImage readChecked(QImageReader& reader)
{
    raiseAllocationLimit();
    if (!isWithinLimits(reader))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

QImage read(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return readChecked(reader);
}

QImage read(QIODevice* device)
{
    QImageReader reader(device);
    reader.setAutoTransform(false);
    return readChecked(reader);
}

// The limits are not applied here, so the size returned may be one that read() refuses.
std::optional<QSize> headerSize(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

namespace {

QImage thumbnailFrom(QImageReader& reader, int maxPixelSize)
{
    reader.setAutoTransform(true);
    if (!isWithinLimits(reader) || maxPixelSize < 1)
        return {};
    // Scaling the stored picture keeps its longer side the longer one whatever the orientation,
    // and lets formats that can decode at a smaller size (JPEG) skip the full picture.
    const QSize stored = reader.size();
    const int longer = std::max(stored.width(), stored.height());
    if (longer > maxPixelSize) {
        // 4000 × 3000 at 256 gives a scale of 0.064 and so 256 × 192. A thin 16000 × 10 would
        // round to a height of 0, hence the floor of 1.
        const double scale = double(maxPixelSize) / double(longer);
        reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                   std::max(1, int(std::lround(stored.height() * scale)))));
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

QImage thumbnail(const QString& path, int maxPixelSize)
{
    raiseAllocationLimit();
    QImageReader reader(path);
    return thumbnailFrom(reader, maxPixelSize);
}

QImage thumbnail(QIODevice* device, int maxPixelSize)
{
    raiseAllocationLimit();
    QImageReader reader(device);
    return thumbnailFrom(reader, maxPixelSize);
}

std::optional<QRect> opaqueBounds(const QImage& image, int threshold)
{
    if (image.isNull())
        return std::nullopt;
    // Without an alpha channel each pixel counts as alpha 255, which is above any threshold under
    // 255.
    if (!image.hasAlphaChannel())
        return threshold < 255 ? std::optional<QRect>(image.rect()) : std::nullopt;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The box starts inside out, so the first pixel found sets all four edges and a right edge
    // still at -1 means none was found.
    int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace Raster
