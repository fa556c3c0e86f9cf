#include "PictureDecoder.h"

#include "MediaEngine.h"

#include <QBuffer>
#include <QColorSpace>
#include <QIODevice>
#include <QRect>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <new>
#include <optional>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace PictureDecoder {

namespace {

using DecoderProtocol::budgetPixels;
using DecoderProtocol::Kind;
using DecoderProtocol::maxPixels;
using DecoderProtocol::maxSide;
using DecoderProtocol::Outcome;
using DecoderProtocol::Request;
using PictureSniff::Format;

std::atomic<qint64> decoded{0};

// Qt's own ceiling on one decoded image, in MiB: the budget at 8 bytes a pixel (a 16-bit picture as
// Qt decodes it).
constexpr int allocationLimitMiB = int((budgetPixels * 8) >> 20);

// The most bytes a HEIF container may have: libheif reads it whole.
constexpr qint64 maxHeifBytes = 64 * 1024 * 1024;

Result refusal(Outcome outcome, QSize stored = {})
{
    Result result;
    result.outcome = outcome;
    result.stored = stored;
    return result;
}

bool isWithinLimits(QSize size)
{
    const qint64 width = size.width(), height = size.height();
    return width >= 1 && height >= 1 && std::max(width, height) <= maxSide && width * height <= maxPixels;
}

bool isWithinBudget(QSize size)
{
    return qint64(size.width()) * size.height() <= budgetPixels;
}

quint32 bigEndian32(const QByteArray& bytes, int at)
{
    return (quint32(uchar(bytes[at])) << 24) | (quint32(uchar(bytes[at + 1])) << 16) | (quint32(uchar(bytes[at + 2])) << 8)
           | quint32(uchar(bytes[at + 3]));
}

// The image as decoding hands it out: RGBA premultiplied 8-bit, sRGB when it carries a colour space.
QImage normalized(QImage out)
{
    if (out.isNull())
        return out;
    const QColorSpace space = out.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // Deep pictures are converted before they lose their depth. Qt 6.4 converts premultiplied
        // 16-bit pictures wrongly (it multiplies by alpha twice): the conversion runs unpremultiplied.
        out.convertTo(out.depth() > 32 ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        out.convertToColorSpace(QColorSpace::SRgb);
    }
    if (out.format() != QImage::Format_RGBA8888_Premultiplied)
        out.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return out;
}

// Brings a decoded picture down to at most maxPixelSize on its longer side (never up).
QImage fitted(QImage image, int maxPixelSize)
{
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The size a request comes out at: the stored size brought down to maxPixelSize on its longer
// side, then to the budget. Sides are truncated toward zero, at least 1.
QSize targetSize(QSize stored, int maxPixelSize)
{
    double scale = 1;
    const int longer = std::max(stored.width(), stored.height());
    if (maxPixelSize > 0 && longer > maxPixelSize)
        scale = double(maxPixelSize) / double(longer);
    const double pixels = double(stored.width()) * double(stored.height()) * scale * scale;
    if (pixels > double(budgetPixels))
        scale *= std::sqrt(double(budgetPixels) / pixels);
    QSize out(std::max(1, int(stored.width() * scale)), std::max(1, int(stored.height() * scale)));
    // Truncation keeps the product within the budget; rounding error at the edge is taken off.
    while (qint64(out.width()) * out.height() > budgetPixels && out.width() > 1)
        out.setWidth(out.width() - 1);
    return out;
}

// ---- what the file says of itself -------------------------------------------------------------

struct Layout {
    QSize header;         // the size in the file's own header (a GIF's screen); invalid when unknown
    bool rows = false;    // stored top to bottom, a row at a time (PNG not interlaced)
    bool deep = false;    // 16 bits a channel (PNG)
    bool scalable = false; // a JPEG libjpeg decodes at a smaller scale without holding the whole picture
};

// A JPEG is decoded at a smaller scale holding only a band of rows when it is sequential and its
// first scan carries every component (interleaved); a progressive JPEG or one with a scan per
// component keeps every coefficient of the whole picture while it is read.
bool isScalableJPEG(QIODevice& input)
{
    if (!input.seek(2))
        return false;
    int components = 0;
    bool sequential = false;
    for (int segment = 0; segment < 4096; ++segment) {
        QByteArray marker = input.read(2);
        while (marker.size() == 2 && uchar(marker[0]) == 0xff && uchar(marker[1]) == 0xff)
            marker = marker.mid(1) + input.read(1);
        if (marker.size() < 2 || uchar(marker[0]) != 0xff)
            return false;
        const uchar code = uchar(marker[1]);
        if (code == 0xd8 || (code >= 0xd0 && code <= 0xd7) || code == 0x01)
            continue;
        const QByteArray length = input.read(2);
        if (length.size() < 2)
            return false;
        const int size = (uchar(length[0]) << 8) | uchar(length[1]);
        if (size < 2)
            return false;
        if (code == 0xda) {
            const QByteArray count = input.read(1);
            return sequential && count.size() == 1 && components > 0 && int(uchar(count[0])) == components;
        }
        if (code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc) {
            const QByteArray frame = input.read(6);
            if (frame.size() < 6)
                return false;
            // Baseline and extended sequential, Huffman-coded.
            sequential = code == 0xc0 || code == 0xc1;
            components = uchar(frame[5]);
            if (!input.seek(input.pos() + size - 2 - 6))
                return false;
            continue;
        }
        if (!input.seek(input.pos() + size - 2))
            return false;
    }
    return false;
}

Layout layoutOf(Format format, QIODevice& input)
{
    Layout layout;
    const QByteArray head = input.peek(32);
    if (format == Format::png && head.size() >= 29 && head.mid(12, 4) == "IHDR") {
        layout.header = QSize(int(std::min<quint32>(bigEndian32(head, 16), maxSide + 1)),
                              int(std::min<quint32>(bigEndian32(head, 20), maxSide + 1)));
        layout.deep = uchar(head[24]) == 16;
        layout.rows = uchar(head[28]) == 0;
    } else if (format == Format::gif && head.size() >= 10) {
        layout.header = QSize(uchar(head[6]) | (uchar(head[7]) << 8), uchar(head[8]) | (uchar(head[9]) << 8));
    } else if (format == Format::jpeg) {
        layout.scalable = isScalableJPEG(input);
        input.seek(0);
    }
    return layout;
}

// Whether a PNG's image data is no more than its rows could need, compressed and inflated. Deflate
// never makes data much longer than it was, so compressed data past the rows' own size (with room
// for its framing and for interlaced passes) can only inflate to more than the picture holds; and
// data that inflates past the rows is an inflate bomb, however short it is, whose excess the PNG
// reader would inflate to its end after the last row. The data is inflated here, counted and
// thrown away, and that stops as soon as it passes the rows' size: a bomb behind a picture of any
// size ends within the rows' own length. What cannot be walked or inflated is left to the reader
// to refuse.
bool imageDataFits(QIODevice& input)
{
    const QByteArray head = input.peek(33);
    if (head.size() < 29 || head.mid(12, 4) != "IHDR")
        return true;
    const qint64 width = bigEndian32(head, 16);
    const qint64 height = bigEndian32(head, 20);
    const int depth = uchar(head[24]);
    int channels = 0;
    switch (uchar(head[25])) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return true;
    }
    if (width < 1 || height < 1 || width > maxSide || height > maxSide || depth < 1 || depth > 16)
        return true;
    const qint64 rowBytes = (width * channels * depth + 7) / 8;
    // Interlaced passes add a filter byte and at most a partial byte to each of their rows.
    const qint64 rows = height * (1 + rowBytes) + 14 * height + 16;
    const qint64 allowed = rows + rows / 16 + 1024;

    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return true;
    std::vector<Bytef> out(size_t(1) << 16);
    std::vector<char> in(size_t(1) << 16);
    qint64 inflated = 0;
    bool inflating = true;

    const qint64 start = input.pos();
    qint64 data = 0;
    bool fits = true;
    if (input.seek(start + 8)) {
        for (int chunks = 0; fits && chunks < (1 << 20); ++chunks) {
            char bytes[8];
            if (input.read(bytes, 8) != 8)
                break;
            const qint64 length = bigEndian32(QByteArray::fromRawData(bytes, 8), 0);
            const QByteArray type(bytes + 4, 4);
            if (type == "IEND")
                break;
            const qint64 at = input.pos();
            if (type == "IDAT") {
                data += length;
                if (data > allowed) {
                    fits = false;
                    break;
                }
                for (qint64 left = length; inflating && left > 0;) {
                    const qint64 got = input.read(in.data(), std::min<qint64>(left, qint64(in.size())));
                    if (got <= 0) {
                        inflating = false;
                        break;
                    }
                    left -= got;
                    z.next_in = reinterpret_cast<Bytef*>(in.data());
                    z.avail_in = uInt(got);
                    while (inflating && z.avail_in > 0) {
                        z.next_out = out.data();
                        z.avail_out = uInt(out.size());
                        const int status = inflate(&z, Z_NO_FLUSH);
                        inflated += qint64(out.size() - z.avail_out);
                        if (inflated > rows) {
                            fits = false;
                            inflating = false;
                        } else if (status != Z_OK) {
                            // The stream's end, or data the reader will refuse itself.
                            inflating = false;
                        }
                    }
                }
                if (!fits)
                    break;
            }
            if (!input.seek(at + length + 4))
                break;
        }
    }
    inflateEnd(&z);
    input.seek(start);
    return fits;
}

const char* qtFormat(Format format)
{
    switch (format) {
    case Format::png:
        return "png";
    case Format::jpeg:
        return "jpeg";
    case Format::gif:
        return "gif";
    case Format::webp:
        return "webp";
    case Format::heif:
    case Format::none:
        break;
    }
    return "";
}

// ---- PNG row by row -----------------------------------------------------------------------------

// A PNG read at `target` (no larger than stored) as it is read: row by row, each averaged into the
// reduced picture (premultiplied), so that only one row of the stored picture is ever held; also
// at the stored size, for a 16-bit picture Qt would hold at 8 bytes a pixel. Interlaced PNGs, which
// need the whole picture for their passes, are not read here (null), nor is anything libpng refuses.
// (libpng reports failures by longjmp: everything that outlives it is made before the setjmp, so
// GCC's warning about locals it might clobber does not apply to what is read after it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclobbered"
QImage reducedPNG(QIODevice* device, QSize stored, QSize target)
{
    // Failures end the reading (longjmp below) without a word on the console; warnings are dropped.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    const int width = std::clamp(target.width(), 1, stored.width());
    const int height = std::clamp(target.height(), 1, stored.height());
    std::vector<png_byte> row(static_cast<size_t>(stored.width()) * 4);
    std::vector<quint32> sums(static_cast<size_t>(width) * 4);
    std::vector<quint32> counts(static_cast<size_t>(width));
    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    volatile bool whole = false;
    if (info && !out.isNull() && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, device, [](png_structp p, png_bytep data, png_size_t length) {
            auto* from = static_cast<QIODevice*>(png_get_io_ptr(p));
            if (from->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
                png_error(p, "cut short");
        });
        png_set_user_limits(png, maxSide, maxSide);
        // Text and other ancillary chunks are held whole by libpng: none may be larger than this.
        png_set_chunk_malloc_max(png, 1024 * 1024);
        png_read_info(png, info);
        if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE && int(png_get_image_width(png, info)) == stored.width()
            && int(png_get_image_height(png, info)) == stored.height()) {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
            png_read_update_info(png, info);
            if (png_get_rowbytes(png, info) == row.size()) {
                int target = 0;
                const auto flush = [&] {
                    auto* line = out.scanLine(target);
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 4; ++c)
                            line[x * 4 + c] = uchar(counts[size_t(x)] ? (sums[size_t(x) * 4 + c] + counts[size_t(x)] / 2) / counts[size_t(x)] : 0);
                    std::fill(sums.begin(), sums.end(), 0);
                    std::fill(counts.begin(), counts.end(), 0);
                };
                for (int y = 0; y < stored.height(); ++y) {
                    png_read_row(png, row.data(), nullptr);
                    const int ty = std::min(height - 1, int(qint64(y) * height / stored.height()));
                    if (ty != target) {
                        flush();
                        target = ty;
                    }
                    for (int x = 0; x < stored.width(); ++x) {
                        const png_byte* p = row.data() + size_t(x) * 4;
                        const int tx = std::min(width - 1, int(qint64(x) * width / stored.width()));
                        const quint32 a = p[3];
                        quint32* s = sums.data() + size_t(tx) * 4;
                        s[0] += (p[0] * a + 127) / 255;
                        s[1] += (p[1] * a + 127) / 255;
                        s[2] += (p[2] * a + 127) / 255;
                        s[3] += a;
                        ++counts[size_t(tx)];
                    }
                }
                flush();
                whole = true;
            }
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!whole)
        return {};
    return out;
}
#pragma GCC diagnostic pop

// ---- the routes ---------------------------------------------------------------------------------

Result decodeHeif(const Request& request, QIODevice& input)
{
    media::Engine* engine = media::isLoaded() ? media::engine() : nullptr;
    if (!engine)
        return refusal(Outcome::failed);
    if (input.size() > maxHeifBytes)
        return refusal(Outcome::tooLarge);
    const std::unique_ptr<media::HeifPicture> picture = engine->openHeif({}, input.readAll(), maxSide);
    if (!picture)
        return refusal(Outcome::unreadable);
    const QSize stored = picture->size();
    if (!isWithinLimits(stored) || !isWithinBudget(stored))
        return refusal(stored.isValid() ? Outcome::tooLarge : Outcome::unreadable, stored);
    Result result;
    result.outcome = Outcome::picture;
    result.stored = stored;
    if (request.kind == Kind::size)
        return result;
    // libheif decodes the whole picture.
    QImage image = picture->decode(maxSide, maxPixels);
    if (image.isNull())
        return refusal(Outcome::unreadable, stored);
    result.images.push_back(normalized(fitted(std::move(image), request.maxPixelSize)));
    return result;
}

Result decodeStill(const Request& request, QIODevice& input, Format format)
{
    const Layout layout = layoutOf(format, input);
    if (format == Format::png && request.kind != Kind::size && !imageDataFits(input))
        return refusal(Outcome::unreadable, layout.header);
    QImageReader reader(&input, qtFormat(format));
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(request.applyOrientation != 0);
    QSize stored = reader.size();
    if (!stored.isValid())
        return refusal(Outcome::unreadable);
    // The budget holds for the larger of what the decoder and the header say.
    const QSize held = layout.header.isValid() ? stored.expandedTo(layout.header) : stored;
    // Past the limits no picture is read at all, whatever its format could do.
    if (!isWithinLimits(held))
        return refusal(Outcome::unreadable, held);
    Result result;
    result.outcome = Outcome::picture;
    result.stored = held;
    if (request.kind == Kind::size)
        return result;

    // What Qt holds when it decodes the whole picture: 16-bit PNGs at 8 bytes a pixel.
    const qint64 wholeBytes = qint64(held.width()) * held.height() * (layout.deep ? 8 : 4);
    const bool wholeFits = wholeBytes <= budgetPixels * 4;
    const QSize target = targetSize(stored, request.maxPixelSize);
    const bool smaller = target != stored;

    if (format == Format::png && layout.rows && (smaller || !wholeFits)) {
        const qint64 at = input.pos();
        if (input.seek(0)) {
            QImage reduced = reducedPNG(&input, stored, target);
            if (!reduced.isNull()) {
                result.images.push_back(normalized(std::move(reduced)));
                return result;
            }
        }
        input.seek(at);
        // What libpng refused is not handed to Qt whole.
        if (!wholeFits)
            return refusal(Outcome::unreadable, held);
    }
    if (format == Format::jpeg && smaller && layout.scalable && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Decoded at 1/2, 1/4 or 1/8 of its size, whichever is the first within the budget. The
        // scaled size is in the stored orientation; the picture is turned afterwards.
        int denominator = 1;
        while (denominator < 8
               && qint64((stored.width() + denominator - 1) / denominator) * ((stored.height() + denominator - 1) / denominator)
                      > budgetPixels)
            denominator *= 2;
        QSize scaled = target;
        if (denominator > 1)
            scaled = scaled.boundedTo(QSize(std::max(1, stored.width() / denominator), std::max(1, stored.height() / denominator)));
        reader.setScaledSize(scaled);
    } else if (!wholeFits) {
        // Every other way decodes the whole picture first.
        return refusal(Outcome::tooLarge, held);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return refusal(Outcome::unreadable, held);
    result.images.push_back(normalized(fitted(std::move(image), std::max(target.width(), target.height()))));
    return result;
}

// ---- GIF frames disposed to the background --------------------------------------------------------

// What a GIF says of each of its images: where it is drawn, what becomes of it after it was shown
// (1 kept, 2 back to the background, 3 back to what was there before) and whether it has a
// transparent index, and where its pixels are.
struct GifImage {
    QRect rect;
    int disposal = 0;
    bool transparent = false;
    int transparentIndex = 0;
    bool interlaced = false;
    qint64 data = -1; // where its LZW data begins (the minimum code size)
};
struct GifLayout {
    std::vector<GifImage> images;
};

// Walks the blocks of a GIF up to `most` images (the stream is left where it was).
GifLayout gifLayoutOf(QIODevice& input, int most)
{
    GifLayout layout;
    const qint64 start = input.pos();
    const auto byte = [&input]() -> int {
        char c = 0;
        return input.getChar(&c) ? int(uchar(c)) : -1;
    };
    const auto skipBlocks = [&]() {
        for (int size = byte(); size > 0; size = byte())
            if (!input.seek(input.pos() + size))
                return false;
        return true;
    };
    const QByteArray screen = input.read(13);
    if (screen.size() == 13) {
        const int flags = uchar(screen[10]);
        const int tableBytes = (flags & 0x80) ? 3 * (1 << ((flags & 7) + 1)) : 0;
        GifImage next;
        const bool tableRead = input.seek(input.pos() + tableBytes);
        while (tableRead && int(layout.images.size()) < most) {
            const int kind = byte();
            if (kind == 0x21) {
                const int label = byte();
                if (label == 0xf9) {
                    const QByteArray control = input.read(5);
                    if (control.size() < 5)
                        break;
                    next.disposal = (uchar(control[1]) >> 2) & 7;
                    next.transparent = uchar(control[1]) & 1;
                    next.transparentIndex = uchar(control[4]);
                    if (uchar(control[0]) != 4 && !input.seek(input.pos() - 5 + 1 + uchar(control[0])))
                        break;
                }
                if (!skipBlocks())
                    break;
                continue;
            }
            if (kind != 0x2c)
                break;
            const QByteArray descriptor = input.read(9);
            if (descriptor.size() < 9)
                break;
            const auto little = [&descriptor](int at) { return uchar(descriptor[at]) | (uchar(descriptor[at + 1]) << 8); };
            next.rect = QRect(little(0), little(2), little(4), little(6));
            const int local = uchar(descriptor[8]);
            next.interlaced = local & 0x40;
            if ((local & 0x80) && !input.seek(input.pos() + 3 * (1 << ((local & 7) + 1))))
                break;
            next.data = input.pos();
            if (byte() < 0 || !skipBlocks())
                break;
            layout.images.push_back(next);
            next = GifImage();
        }
    }
    input.seek(start);
    return layout;
}

// Which pixels of an image's part on the screen (`shown`: its rectangle clipped to the screen) are
// drawn: its colour indexes, LZW-decoded from the data as Qt decodes them, rows in their place when
// interlaced; a pixel is drawn unless its index is the image's transparent one. Only the shown part
// is held, row by row in `shown`: what an image's rectangle says past the screen is decoded to find
// the rows on it and passed over, and decoding stops once every shown pixel has come. Pixels the
// data never reaches (cut short, or spoiled) are not drawn, as Qt leaves them. The stream is left
// where it was.
std::vector<uchar> gifDrawn(QIODevice& input, const GifImage& image, const QRect& shown)
{
    const int width = image.rect.width(), height = image.rect.height();
    std::vector<uchar> drawn(size_t(std::max(0, shown.width())) * size_t(std::max(0, shown.height())), 0);
    if (drawn.empty() || width <= 0 || height <= 0 || image.data < 0)
        return drawn;
    const qint64 start = input.pos();
    // The order rows come in: interlaced, every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (image.interlaced) {
        for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = first; y < height; y += step)
                rows.push_back(y);
    } else {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    }
    // The shown part in the image's own pixels.
    const QRect own = shown.translated(-image.rect.topLeft());
    char c = 0;
    if (input.seek(image.data) && input.getChar(&c) && uchar(c) >= 2 && uchar(c) <= 8) {
        const int minimum = uchar(c);
        const int clear = 1 << minimum, end = clear + 1;
        std::vector<quint16> prefix(4096, 0);
        std::vector<uchar> suffix(4096, 0);
        std::vector<uchar> stack(4097, 0);
        int size = minimum + 1, next = clear + 2, old = -1, first = 0;
        quint32 bits = 0;
        int held = 0;
        size_t placed = 0, row = 0;
        int column = 0;
        const size_t pixels = drawn.size();
        // Whether the row being decoded is on the screen, and where it goes.
        uchar* line = nullptr;
        const auto rowStarts = [&] {
            line = nullptr;
            if (row < rows.size() && rows[row] >= own.top() && rows[row] <= own.bottom())
                line = drawn.data() + size_t(rows[row] - own.top()) * size_t(own.width());
        };
        rowStarts();
        const auto put = [&](int index) {
            if (row >= rows.size())
                return;
            if (line && column >= own.left() && column <= own.right()) {
                line[column - own.left()] = !image.transparent || index != image.transparentIndex;
                ++placed;
            }
            if (++column == width) {
                column = 0;
                ++row;
                rowStarts();
            }
        };
        QByteArray block;
        qsizetype at = 0;
        bool ended = false;
        while (!ended && placed < pixels && row < rows.size()) {
            while (held < size) {
                if (at >= block.size()) {
                    char length = 0;
                    if (!input.getChar(&length) || uchar(length) == 0) {
                        ended = true;
                        break;
                    }
                    block = input.read(uchar(length));
                    at = 0;
                    if (block.isEmpty()) {
                        ended = true;
                        break;
                    }
                }
                bits |= quint32(uchar(block[at++])) << held;
                held += 8;
            }
            if (ended)
                break;
            int code = int(bits & ((1u << size) - 1));
            bits >>= size;
            held -= size;
            if (code == clear) {
                size = minimum + 1;
                next = clear + 2;
                old = -1;
                continue;
            }
            if (code == end)
                break;
            if (old < 0) {
                put(code);
                old = first = code;
                continue;
            }
            // A code past the table is taken as the one about to be made, as Qt takes it.
            const int in = code;
            int depth = 0;
            if (code >= next) {
                stack[size_t(depth++)] = uchar(first);
                code = old;
            }
            while (code > end && code < 4096 && depth < 4096) {
                stack[size_t(depth++)] = suffix[size_t(code)];
                code = prefix[size_t(code)];
            }
            first = code;
            stack[size_t(depth++)] = uchar(code);
            if (next < 4096) {
                prefix[size_t(next)] = quint16(old);
                suffix[size_t(next)] = uchar(first);
                ++next;
                if (next == (1 << size) && size < 12)
                    ++size;
            }
            while (depth > 0 && placed < pixels)
                put(stack[size_t(--depth)]);
            old = in;
        }
    }
    input.seek(start);
    return drawn;
}

// Qt composes a GIF's frames filling what a frame disposed to the background with the background
// colour, opaque, and what a transparent index leaves with whatever was there; a frame is shown
// over nothing there, as everywhere nothing was drawn yet. This follows the images over Qt's
// frames: `cleared` marks the pixels that show no image, and those become transparent in the frame
// handed out. What an image draws is told by its own indexes, never by colour: a drawn pixel of the
// background's colour is drawn.
class GifBackground {
public:
    GifBackground(GifLayout layout, QSize screen, QIODevice& input)
        : m_layout(std::move(layout)), m_screen(screen), m_input(input),
          m_cleared(size_t(screen.width()) * size_t(screen.height()), 1), m_clearedCount(qint64(screen.width()) * screen.height())
    {
    }

    // Whether any frame of such a GIF shows a pixel no image covers: not when its first image
    // fills the screen opaquely and none is disposed of (the frames are then Qt's as they are).
    static bool matters(const GifLayout& layout, QSize screen)
    {
        if (layout.images.empty())
            return false;
        const GifImage& first = layout.images.front();
        if (first.transparent || !first.rect.contains(QRect(QPoint(0, 0), screen)))
            return true;
        return std::any_of(layout.images.begin(), layout.images.end(),
                           [](const GifImage& image) { return image.disposal == 2 || image.disposal == 3; });
    }

    // Frame `index` as Qt composed it, with what shows no image made transparent. Nothing is
    // copied while no pixel shows none (a picture whose images cover it).
    QImage frame(QImage composed, int index)
    {
        if (index >= int(m_layout.images.size()) || composed.size() != m_screen)
            return composed;
        const GifImage& image = m_layout.images[size_t(index)];
        const QRect drawn = image.rect.intersected(QRect(QPoint(0, 0), m_screen));
        std::vector<uchar> before;
        if (image.disposal == 3)
            before = m_cleared;
        const qint64 clearedBefore = m_clearedCount;
        const int width = m_screen.width();
        if (m_clearedCount > 0 && !drawn.isEmpty()) {
            // Where the image has a transparent index, its own indexes tell which pixels it draws:
            // those of its part on the screen, charged to the frames' budget.
            std::vector<uchar> own;
            if (image.transparent) {
                own = gifDrawn(m_input, image, drawn);
                m_indexes += qint64(own.size());
            }
            for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
                const uchar* ownRow = own.empty() ? nullptr : own.data() + size_t(y - drawn.top()) * size_t(drawn.width());
                for (int x = drawn.left(); x <= drawn.right(); ++x) {
                    uchar& cleared = m_cleared[size_t(y) * size_t(width) + size_t(x)];
                    if (!cleared || (image.transparent && !(ownRow && ownRow[x - drawn.left()])))
                        continue;
                    cleared = 0;
                    --m_clearedCount;
                }
            }
        }
        if (m_clearedCount > 0) {
            if (composed.format() != QImage::Format_ARGB32 && composed.format() != QImage::Format_ARGB32_Premultiplied)
                composed.convertTo(QImage::Format_ARGB32);
            for (int y = 0; y < m_screen.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(composed.scanLine(y));
                const uchar* cleared = m_cleared.data() + size_t(y) * size_t(width);
                for (int x = 0; x < width; ++x)
                    if (cleared[x])
                        line[x] = 0;
            }
        }
        // Disposed to the background: the image's own rectangle shows nothing again.
        if (image.disposal == 2) {
            for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
                uchar* row = m_cleared.data() + size_t(y) * size_t(width);
                for (int x = drawn.left(); x <= drawn.right(); ++x)
                    if (!row[x]) {
                        row[x] = 1;
                        ++m_clearedCount;
                    }
            }
        } else if (image.disposal == 3) {
            m_cleared = std::move(before);
            m_clearedCount = clearedBefore;
        }
        return composed;
    }

    // The colour indexes decoded here so far, besides Qt's frames.
    qint64 indexes() const { return m_indexes; }

private:
    GifLayout m_layout;
    QSize m_screen;
    QIODevice& m_input;
    std::vector<uchar> m_cleared;
    qint64 m_clearedCount = 0;
    qint64 m_indexes = 0;
};

// A frame brought down to the request: at most maxPixelSize on its longer side, then at most
// maxHeight high.
QImage framed(const QImage& frame, const Request& request)
{
    QImage out = normalized(fitted(frame, request.maxPixelSize));
    if (request.maxHeight > 0 && out.height() > request.maxHeight) {
        const int width = std::max(1, int(std::lround(double(out.width()) * request.maxHeight / out.height())));
        out = normalized(out.scaled(width, request.maxHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return out;
}

Result decodeFrames(const Request& request, QIODevice& input, Format format)
{
    if (format != Format::gif && format != Format::webp)
        return refusal(Outcome::unreadable);
    const Layout layout = layoutOf(format, input);
    // Walked before Qt reads the stream, which it does from where it stands.
    GifLayout gifLayout = format == Format::gif ? gifLayoutOf(input, DecoderProtocol::maxFrames) : GifLayout();
    QImageReader reader(&input, qtFormat(format));
    reader.setAutoDetectImageFormat(false);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return refusal(Outcome::unreadable);
    // Every frame is composited at the picture's whole size: the larger of the decoder's and the
    // header's must be within the limits and the budget.
    const QSize held = layout.header.isValid() ? stored.expandedTo(layout.header) : stored;
    if (!isWithinLimits(held) || !isWithinBudget(held))
        return refusal(Outcome::tooLarge, held);

    const int announced = reader.imageCount();
    const int count = std::clamp(announced > 0 ? announced : DecoderProtocol::maxFrames, 1, DecoderProtocol::maxFrames);
    std::optional<GifBackground> background;
    const int keep = std::clamp(request.keep, 1, DecoderProtocol::maxKept);
    const int step = std::max(1, (count + keep - 1) / keep);
    Result result;
    result.outcome = Outcome::picture;
    result.stored = held;
    qint64 pixels = 0;
    for (int i = 0; i < count && reader.canRead(); ++i) {
        QImage frame;
        if (!reader.read(&frame) || frame.isNull() || !isWithinLimits(frame.size()) || !isWithinBudget(frame.size()))
            break;
        pixels += qint64(frame.width()) * frame.height();
        if (format == Format::gif && i == 0 && GifBackground::matters(gifLayout, frame.size()))
            background.emplace(std::move(gifLayout), frame.size(), input);
        if (background) {
            const qint64 before = background->indexes();
            frame = background->frame(std::move(frame), i);
            pixels += background->indexes() - before;
        }
        result.delays.push_back(std::max(0, reader.nextImageDelay()));
        if (i % step == 0 && int(result.images.size()) < keep) {
            QImage out = framed(frame, request);
            if (!result.images.empty() && out.size() != result.images.front().size())
                out = normalized(out.scaled(result.images.front().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            result.images.push_back(std::move(out));
            result.kept.push_back(i);
        }
        if (pixels >= DecoderProtocol::maxFramePixels)
            break;
    }
    result.count = int(result.delays.size());
    if (result.images.empty())
        return refusal(Outcome::unreadable, held);
    return result;
}

Result cut(const Request& request, QIODevice& input)
{
    const QSize working(request.workingWidth, request.workingHeight);
    const QSize full(request.fullWidth, request.fullHeight);
    if (working.isEmpty() || working.width() > 4096 || working.height() > 4096 || !isWithinLimits(full)
        || !isWithinBudget(full))
        return refusal(Outcome::tooLarge);
    media::Engine* engine = media::isLoaded() ? media::engine() : nullptr;
    if (!engine)
        return refusal(Outcome::failed);
    QImage rgb(working, QImage::Format_RGB888);
    const qint64 row = qint64(working.width()) * 3;
    for (int y = 0; y < working.height(); ++y)
        if (input.read(reinterpret_cast<char*>(rgb.scanLine(y)), row) != row)
            return refusal(Outcome::unreadable);
    Result result;
    result.outcome = Outcome::picture;
    result.stored = full;
    QImage mask = engine->grabCut(rgb, full, request.iterations, request.borderDivisor, request.insetDivisor);
    if (!mask.isNull()) {
        if (mask.format() != QImage::Format_Grayscale8)
            mask.convertTo(QImage::Format_Grayscale8);
        result.images.push_back(std::move(mask));
    }
    return result;
}

Result run(const Request& request, QIODevice& input)
{
    if (request.magic != DecoderProtocol::magic)
        return refusal(Outcome::failed);
    if (!input.isOpen() && !input.open(QIODevice::ReadOnly))
        return refusal(Outcome::unreadable);
    if (input.isSequential() || !input.seek(0))
        return refusal(Outcome::unreadable);
    if (request.kind == Kind::cut)
        return cut(request, input);
    const Format format = PictureSniff::format(input.peek(16));
    if (format == Format::none)
        return refusal(Outcome::notAPicture);
    if (format == Format::heif)
        return request.kind == Kind::frames ? refusal(Outcome::unreadable) : decodeHeif(request, input);
    if (request.kind == Kind::frames)
        return decodeFrames(request, input, format);
    return decodeStill(request, input, format);
}

} // namespace

Result decode(const Request& request, QIODevice& input)
{
    ++decoded;
    QImageReader::setAllocationLimit(allocationLimitMiB);
    try {
        return run(request, input);
    } catch (const std::bad_alloc&) {
        return refusal(Outcome::tooLarge);
    }
}

void loadDecoders(bool media)
{
    QImageReader::setAllocationLimit(allocationLimitMiB);
    // Qt loads an image plug-in the first time its format is read: each is made to read a picture
    // it wrote (GIF, which Qt cannot write, is built into Qt).
    QImage tiny(2, 2, QImage::Format_RGBA8888);
    tiny.fill(Qt::red);
    for (const char* format : {"png", "jpeg", "webp"}) {
        QByteArray bytes;
        {
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QImageWriter writer(&out, format);
            writer.write(tiny);
        }
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in, format);
        reader.setAutoDetectImageFormat(false);
        QImage read;
        reader.read(&read);
        normalized(read);
    }
    {
        // A one-pixel GIF.
        static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x00\x00\x00\x00\x00"
                                  "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b";
        QByteArray bytes(gif, sizeof gif - 1);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in, "gif");
        QImage read;
        reader.read(&read);
    }
    // Colour space conversion tables are made on first use.
    QImage tagged(2, 2, QImage::Format_ARGB32);
    tagged.fill(Qt::blue);
    tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    normalized(tagged);
    if (media) {
        if (media::Engine* engine = media::engine()) {
            // OpenCV sets up its threads and tables on its first call.
            QImage rgb(32, 32, QImage::Format_RGB888);
            rgb.fill(Qt::white);
            for (int y = 8; y < 24; ++y)
                for (int x = 8; x < 24; ++x)
                    rgb.setPixelColor(x, y, Qt::black);
            engine->grabCut(rgb, QSize(32, 32), 1, 16, 8);
        }
    }
}

qint64 decodes()
{
    return decoded.load();
}

} // namespace PictureDecoder
