// Reads arbitrary bytes as a picture, the way every picture from outside is read: the header
// reader alone, then Raster's decoding from bytes and from a file, whole and reduced. Besides
// crashes and sanitizer reports (fuzz/run also stops on any single allocation over the budget at
// 16-bit depth, -malloc_limit_mb), these are findings: an exception that is not Raster's own, a
// header with a size below 1, the two ways of reading a header disagreeing, and a decoded image
// over the budget or larger than asked for.
#include "FuzzSupport.h"
#include "PictureHeader.h"
#include "Raster.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstdint>
#include <exception>

namespace {

void checkImage(const QImage& image, int maxPixelSize, const char* route)
{
    if (image.isNull())
        return;
    if (qint64(image.width()) * image.height() > Raster::budgetPixels)
        fuzzFinding(route, QStringLiteral("an image over the budget: %1 × %2").arg(image.width()).arg(image.height()));
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        fuzzFinding(route, QStringLiteral("larger than asked: %1 × %2").arg(image.width()).arg(image.height()));
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        fuzzFinding(route, QStringLiteral("format %1").arg(int(image.format())));
}

template<typename Decode>
void decode(Decode run, int maxPixelSize, const char* route)
{
    try {
        checkImage(run(), maxPixelSize, route);
    } catch (const RasterError&) {
    } catch (const std::exception& e) {
        fuzzFinding(route, QString::fromUtf8(e.what()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's image plugins are found through an application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using TarvelKit::PictureHeader;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<PictureHeader> header = PictureHeader::read(bytes);
    if (header && (header->width < 1 || header->height < 1))
        fuzzFinding("header with no size");
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const std::optional<PictureHeader> again = PictureHeader::read(buffer);
        if (bool(again) != bool(header)
            || (header && (again->width != header->width || again->height != header->height || again->format != header->format)))
            fuzzFinding("the header reads differently from a device");
    }

    decode([&] { return Raster::thumbnail(bytes, 64); }, 64, "thumbnail of bytes");
    decode([&] {
        QBuffer buffer;
        buffer.setData(bytes);
        return Raster::read(&buffer);
    }, 0, "whole from a device");

    const QString file = fuzzScratch() + QStringLiteral("/picture");
    fuzzWrite(file, bytes);
    decode([&] { return Raster::image(file, 300); }, 300, "reduced from a file");
    if (PictureHeader::readFile(file).has_value() != header.has_value())
        fuzzFinding("the header reads differently from a file");
    return 0;
}
