// Reads arbitrary bytes as a picture, the way every picture from outside is read: the header
// reader alone, then the picture decoder's own decoding (PictureDecoder, what tarvelpet-decoder
// runs for the app) for each kind of request: the size, the whole picture, a reduced one, the
// frames of an animation. The decoder process bounds memory and CPU time itself; here fuzz/run
// stands in for those limits (an allocation over 512 MiB fails as it does there, and -timeout ends
// an input that runs on). Besides crashes and sanitizer reports, these are findings: an exception,
// a header with a size below 1, the two ways of reading a header disagreeing, and a decoded image
// over the budget, larger than asked for or not in the form the app takes.
#include "FuzzSupport.h"
#include "PictureDecoder.h"
#include "PictureHeader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstdint>
#include <exception>

namespace {

using DecoderProtocol::Kind;

void checkImages(const PictureDecoder::Result& result, int maxPixelSize, const char* route)
{
    for (const QImage& image : result.images) {
        if (image.isNull()) {
            fuzzFinding(route, QStringLiteral("a null image handed back"));
            continue;
        }
        if (qint64(image.width()) * image.height() > DecoderProtocol::budgetPixels)
            fuzzFinding(route, QStringLiteral("an image over the budget: %1 × %2").arg(image.width()).arg(image.height()));
        if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
            fuzzFinding(route, QStringLiteral("larger than asked: %1 × %2").arg(image.width()).arg(image.height()));
        if (image.format() != QImage::Format_RGBA8888_Premultiplied)
            fuzzFinding(route, QStringLiteral("format %1").arg(int(image.format())));
    }
    if (result.images.size() > size_t(DecoderProtocol::maxKept) || result.count > DecoderProtocol::maxFrames)
        fuzzFinding(route, QStringLiteral("more frames than allowed"));
}

void decode(const QByteArray& bytes, Kind kind, int maxPixelSize, const char* route)
{
    DecoderProtocol::Request request;
    request.kind = kind;
    request.maxPixelSize = maxPixelSize;
    request.applyOrientation = 1;
    request.keep = 8;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        checkImages(PictureDecoder::decode(request, buffer), maxPixelSize, route);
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
    PictureDecoder::loadDecoders(false);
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

    decode(bytes, Kind::size, 0, "size");
    decode(bytes, Kind::picture, 64, "reduced");
    decode(bytes, Kind::picture, 0, "whole");
    decode(bytes, Kind::frames, 64, "frames");

    const QString file = fuzzScratch() + QStringLiteral("/picture");
    fuzzWrite(file, bytes);
    if (PictureHeader::readFile(file).has_value() != header.has_value())
        fuzzFinding("the header reads differently from a file");
    return 0;
}
