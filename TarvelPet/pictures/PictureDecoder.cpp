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
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <png.h>
#include <vector>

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

// The work a request's header announces, when it takes more CPU than the request was given (its
// `cpuSeconds`; a request that tells none is never answered so): the app is told what it is, rows
// and pixels, and asks again with what it is worth. Nothing is decoded before.
std::optional<Result> needsMoreTime(const Request& request, QSize stored, qint64 rows, qint64 pixels)
{
    if (request.cpuSeconds <= 0 || (request.kind != Kind::picture && request.kind != Kind::frames))
        return std::nullopt;
    if (DecoderProtocol::cpuSecondsFor(rows, pixels, request.cpuSeconds) <= request.cpuSeconds)
        return std::nullopt;
    Result result = refusal(Outcome::moreTime, stored);
    result.rowBytes = rows;
    result.pixels = pixels;
    return result;
}

qint64 pixelsOf(QSize size)
{
    return qint64(std::max(0, size.width())) * std::max(0, size.height());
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
    } else if (format == Format::gif && head.size() >= 10) {
        layout.header = QSize(uchar(head[6]) | (uchar(head[7]) << 8), uchar(head[8]) | (uchar(head[9]) << 8));
    } else if (format == Format::jpeg) {
        layout.scalable = isScalableJPEG(input);
        input.seek(0);
    }
    return layout;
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

// ---- PNG, inflated once -------------------------------------------------------------------------

// What a PNG's header says: its size, bit depth, colour type and interlacing.
struct PngHeader {
    QSize size;
    int depth = 0;
    int channels = 0;
    bool interlaced = false;

    // The bytes of a row of the whole picture, its filter byte left out.
    qint64 rowBytes() const { return (qint64(size.width()) * channels * depth + 7) / 8; }
};

std::optional<PngHeader> pngHeader(QIODevice& input)
{
    const QByteArray head = input.peek(29);
    if (head.size() < 29 || head.mid(12, 4) != "IHDR")
        return std::nullopt;
    PngHeader header;
    header.size = QSize(int(std::min<quint32>(bigEndian32(head, 16), maxSide + 1)),
                        int(std::min<quint32>(bigEndian32(head, 20), maxSide + 1)));
    header.depth = uchar(head[24]);
    switch (uchar(head[25])) {
    case 0:
    case 3:
        header.channels = 1;
        break;
    case 2:
        header.channels = 3;
        break;
    case 4:
        header.channels = 2;
        break;
    case 6:
        header.channels = 4;
        break;
    default:
        return std::nullopt;
    }
    if (header.depth < 1 || header.depth > 16)
        return std::nullopt;
    header.interlaced = uchar(head[28]) != 0;
    return header;
}

// Adam7: where each pass's pixels stand (the first row and column, and the steps between them).
constexpr int passRow[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int passRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
constexpr int passColumn[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int passColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

// How many rows of how many pixels a pass holds of a picture of `size`.
QSize passSize(QSize size, int pass)
{
    const auto count = [](int length, int first, int step) { return length > first ? (length - first + step - 1) / step : 0; };
    return QSize(count(size.width(), passColumn[pass], passColumnStep[pass]), count(size.height(), passRow[pass], passRowStep[pass]));
}

// The bytes a PNG's rows inflate to (a filter byte a row, a row in each of an interlaced picture's
// passes, so a few more): the work its CPU allowance follows.
qint64 inflatedRows(const PngHeader& header)
{
    const qint64 height = header.size.height();
    const qint64 passes = header.interlaced ? 7 : 1;
    return height * (1 + header.rowBytes()) + passes * height;
}

// The longest a PNG's image data may be, compressed: the rows it inflates to (a filter byte and,
// interlaced, at most a partial byte more in each row of each pass), with room for deflate's own
// framing, which never makes data much longer than it was.
qint64 allowedImageData(const PngHeader& header)
{
    const qint64 height = header.size.height();
    const qint64 rows = height * (1 + header.rowBytes()) + 14 * height + 16;
    return rows + rows / 16 + 1024;
}

// Where the chunks of a PNG begin, told from its bytes as they are read: how many chunks, how much
// image data. A picture of more chunks than any picture needs is refused whatever they hold.
class ChunkWalk {
public:
    static constexpr qint64 mostChunks = qint64(1) << 20;

    explicit ChunkWalk(qint64 allowedData) : m_allowedData(allowedData) {}

    // Walks the next `size` bytes of the file; false once the file breaks a rule.
    bool walk(const char* data, qint64 size)
    {
        qint64 i = 0;
        while (i < size) {
            const qint64 at = m_walked + i;
            if (at < m_next) {
                i += std::min(size - i, m_next - at);
                continue;
            }
            m_head[m_held++] = data[i++];
            if (m_held < 8)
                continue;
            m_held = 0;
            const qint64 length = (quint32(uchar(m_head[0])) << 24) | (quint32(uchar(m_head[1])) << 16)
                                  | (quint32(uchar(m_head[2])) << 8) | quint32(uchar(m_head[3]));
            m_type = QByteArray(m_head + 4, 4);
            if (++m_chunks >= mostChunks) {
                m_walked += i;
                return false;
            }
            if (m_type == "IDAT") {
                m_data += length;
                if (m_data > m_allowedData) {
                    m_walked += i;
                    return false;
                }
            }
            // `at` is the header's last byte.
            m_next = at - 7 + 12 + length;
        }
        m_walked += size;
        return true;
    }

    // The type of the chunk last begun.
    const QByteArray& type() const { return m_type; }
    qint64 chunks() const { return m_chunks; }

private:
    const qint64 m_allowedData;
    qint64 m_walked = 0;
    qint64 m_next = 8; // after the signature
    char m_head[8] = {};
    int m_held = 0;
    qint64 m_chunks = 0;
    qint64 m_data = 0;
    QByteArray m_type;
};

// One PNG read as its bytes come (libpng's progressive reader): whole at its stored size, or
// reduced to `target` row by row (averaged, premultiplied), holding one row of the stored picture,
// or up to its image data alone. Text chunks (tEXt, zTXt, iTXt) are passed over unread: nothing
// here shows a picture's text, and a compressed one could inflate to a megabyte for each few bytes.
// The image data is inflated once, by libpng, into the rows: data that inflates past the last row
// is refused there (libpng stops inflating within a row of it), so a bomb behind a picture of any
// size costs no more than the picture's own rows. A walk of the chunks as they pass refuses more
// compressed data than the rows need and more chunks than any picture has.
struct PngReading {
    QSize stored;
    QSize target;
    bool whole = true; // else reduced, not interlaced
    bool interlaced = false;
    bool deep = false; // whole, 16 bits a channel: held as RGBA64
    QImage out;        // whole: RGBA8888 or RGBA64 unpremultiplied; reduced: RGBA8888 premultiplied
    QColorSpace space;
    std::vector<quint32> sums;
    std::vector<quint32> counts; // the stored columns each target column stands for
    std::vector<int> column; // the target column of each stored one
    int targetRow = 0;
    quint32 rowsSummed = 0;  // the stored rows in `sums`
    qint64 rows = 0;         // rows handed over, over every pass
    qint64 expectedRows = 0;
    bool excess = false;     // image data past the last row
    bool ended = false;
    bool headerOnly = false; // the reading ends once the chunks before the image data are read
    bool headerRead = false;

    bool complete() const { return expectedRows > 0 && rows == expectedRows; }

    void flush()
    {
        auto* line = out.scanLine(targetRow);
        const int width = out.width();
        for (int x = 0; x < width; ++x) {
            const quint32 n = counts[size_t(x)] * rowsSummed;
            for (int c = 0; c < 4; ++c)
                line[x * 4 + c] = uchar(n ? (sums[size_t(x) * 4 + c] + n / 2) / n : 0);
        }
        std::fill(sums.begin(), sums.end(), 0);
        rowsSummed = 0;
    }

    // v × a ÷ 255 for 8-bit v and a, rounded to the nearest, without a division.
    static quint32 premultiply(quint32 v, quint32 a)
    {
        const quint32 x = v * a + 128;
        return (x + (x >> 8)) >> 8;
    }

    static PngReading* of(png_structp png) { return static_cast<PngReading*>(png_get_progressive_ptr(png)); }

    static void info(png_structp png, png_infop info)
    {
        PngReading* r = of(png);
        if (int(png_get_image_width(png, info)) != r->stored.width() || int(png_get_image_height(png, info)) != r->stored.height())
            png_error(png, "not the size told");
        if (r->headerOnly) {
            r->headerRead = true;
            png_error(png, "read to the image data");
        }
        r->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        if (r->interlaced && !r->whole)
            png_error(png, "interlaced");
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        r->deep = r->whole && png_get_bit_depth(png, info) == 16;
        if (r->deep) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            png_set_swap(png);
#endif
            png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
        } else {
            png_set_strip_16(png);
            png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        }
        if (r->whole)
            r->space = colourSpaceOf(png, info);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != size_t(r->stored.width()) * (r->deep ? 8 : 4))
            png_error(png, "unexpected rows");
        for (int pass = 0; pass < (r->interlaced ? 7 : 1); ++pass) {
            const QSize part = r->interlaced ? passSize(r->stored, pass) : r->stored;
            if (!part.isEmpty())
                r->expectedRows += part.height();
        }
        if (r->whole) {
            r->out = QImage(r->stored, r->deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
            if (r->out.isNull())
                png_error(png, "no memory");
            r->out.fill(Qt::transparent);
        } else {
            const int width = r->target.width();
            r->out = QImage(r->target, QImage::Format_RGBA8888_Premultiplied);
            if (r->out.isNull())
                png_error(png, "no memory");
            r->sums.assign(size_t(width) * 4, 0);
            r->counts.assign(size_t(width), 0);
            r->column.resize(size_t(r->stored.width()));
            for (int x = 0; x < r->stored.width(); ++x) {
                r->column[size_t(x)] = std::min(width - 1, int(qint64(x) * width / r->stored.width()));
                ++r->counts[size_t(r->column[size_t(x)])];
            }
        }
    }

    // The colour space the file tells, as Qt's reader tells it: sRGB, an ICC profile, else a gamma
    // (with the primaries a cHRM chunk gives).
    static QColorSpace colourSpaceOf(png_structp png, png_infop info)
    {
        if (png_get_valid(png, info, PNG_INFO_sRGB))
            return QColorSpace::SRgb;
        if (png_get_valid(png, info, PNG_INFO_iCCP)) {
            png_charp name = nullptr;
            int compression = 0;
            png_bytep profile = nullptr;
            png_uint_32 length = 0;
            if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile)
                return QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), int(length)));
            return {};
        }
        double gamma = 0;
        if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA(png, info, &gamma) && gamma > 0) {
            double wx = 0, wy = 0, rx = 0, ry = 0, gx = 0, gy = 0, bx = 0, by = 0;
            if (png_get_valid(png, info, PNG_INFO_cHRM) && png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by)) {
                const QColorSpace space(QPointF(wx, wy), QPointF(rx, ry), QPointF(gx, gy), QPointF(bx, by),
                                        QColorSpace::TransferFunction::Gamma, float(1.0 / gamma));
                if (space.isValid())
                    return space;
            }
            return QColorSpace(QColorSpace::Primaries::SRgb, float(1.0 / gamma));
        }
        return {};
    }

    static void row(png_structp png, png_bytep data, png_uint_32 number, int pass)
    {
        PngReading* r = of(png);
        if (!data)
            return;
        if (r->rows >= r->expectedRows)
            png_error(png, "too many rows");
        ++r->rows;
        if (r->whole) {
            const int bytes = r->deep ? 8 : 4;
            if (!r->interlaced) {
                if (int(number) >= r->stored.height())
                    png_error(png, "no such row");
                std::memcpy(r->out.scanLine(int(number)), data, size_t(r->stored.width()) * size_t(bytes));
                return;
            }
            const QSize part = passSize(r->stored, pass);
            const int y = passRow[pass] + int(number) * passRowStep[pass];
            if (pass < 0 || pass > 6 || int(number) >= part.height() || y >= r->stored.height())
                png_error(png, "no such row");
            uchar* line = r->out.scanLine(y);
            for (int i = 0; i < part.width(); ++i)
                std::memcpy(line + size_t(passColumn[pass] + i * passColumnStep[pass]) * size_t(bytes), data + size_t(i) * size_t(bytes),
                            size_t(bytes));
            return;
        }
        const int height = r->target.height();
        const int ty = std::min(height - 1, int(qint64(number) * height / r->stored.height()));
        if (ty != r->targetRow) {
            r->flush();
            r->targetRow = ty;
        }
        const int width = r->stored.width();
        const int* column = r->column.data();
        quint32* sums = r->sums.data();
        for (int x = 0; x < width; ++x) {
            const png_byte* p = data + size_t(x) * 4;
            const quint32 a = p[3];
            quint32* s = sums + size_t(column[x]) * 4;
            if (a == 255) {
                s[0] += p[0];
                s[1] += p[1];
                s[2] += p[2];
            } else if (a != 0) {
                s[0] += premultiply(p[0], a);
                s[1] += premultiply(p[1], a);
                s[2] += premultiply(p[2], a);
            }
            s[3] += a;
        }
        ++r->rowsSummed;
    }

    static void end(png_structp png, png_infop) { of(png)->ended = true; }
};

// A PNG read from the start of `input` (see PngReading): whole at `stored`, else at `target` row by
// row; null when it cannot be read or breaks a rule. (libpng reports failures by longjmp: everything
// that outlives it is made before the setjmp, so GCC's warning about locals it might clobber does
// not apply to what is read after it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclobbered"
QImage readPNG(QIODevice& input, const PngHeader& header, QSize target, bool whole, bool headerOnly = false)
{
    PngReading reading;
    reading.headerOnly = headerOnly;
    reading.stored = header.size;
    reading.target = QSize(std::clamp(target.width(), 1, header.size.width()), std::clamp(target.height(), 1, header.size.height()));
    reading.whole = whole;
    ChunkWalk walk(allowedImageData(header));
    std::vector<char> block(size_t(1) << 16);
    // Failures end the reading (longjmp below) without a word on the console. Of the warnings, one
    // matters: image data inflating past the last row, where libpng stops inflating.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp p, png_const_charp message) {
            if (std::strncmp(message, "Extra compressed data", 21) == 0)
                PngReading::of(p)->excess = true;
        });
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    volatile bool read = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_progressive_read_fn(png, &reading, &PngReading::info, &PngReading::row, &PngReading::end);
        static constexpr png_byte text[] = "tEXt\0zTXt\0iTXt";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, text, 3);
        png_set_user_limits(png, maxSide, maxSide);
        // Text and other ancillary chunks are held whole by libpng: none may be larger than this.
        png_set_chunk_malloc_max(png, 1024 * 1024);
        if (input.seek(0)) {
            bool fits = true;
            for (;;) {
                const qint64 got = input.read(block.data(), qint64(block.size()));
                if (got <= 0)
                    break;
                fits = walk.walk(block.data(), got);
                if (!fits)
                    break;
                png_process_data(png, info, reinterpret_cast<png_bytep>(block.data()), size_t(got));
                // Done once every row is in and the image data has ended; the rest of the file
                // (ancillary chunks, an animation's frames) is not this picture.
                if (reading.excess || reading.ended || (reading.complete() && walk.type() != "IDAT"))
                    break;
            }
            read = fits && !reading.excess && reading.complete();
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (reading.headerOnly)
        return reading.headerRead ? QImage(1, 1, QImage::Format_RGBA8888) : QImage();
    if (!read)
        return {};
    if (!reading.whole)
        reading.flush();
    if (reading.space.isValid())
        reading.out.setColorSpace(reading.space);
    return std::move(reading.out);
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
    // libheif decodes the whole picture: one whose pixels take longer than the request was given
    // asks for their worth first.
    if (std::optional<Result> more = needsMoreTime(request, stored, 0, pixelsOf(stored)))
        return *std::move(more);
    QImage image = picture->decode(maxSide, maxPixels);
    if (image.isNull())
        return refusal(Outcome::unreadable, stored);
    result.images.push_back(normalized(fitted(std::move(image), request.maxPixelSize)));
    return result;
}

// A PNG, read by libpng alone (see PngReading): its header is checked against every limit before
// anything is inflated; a plain picture is read row by row when it comes out smaller or would not
// fit whole, an interlaced one only whole. Its size alone is read up to its image data.
Result decodePNG(const Request& request, QIODevice& input)
{
    const std::optional<PngHeader> header = pngHeader(input);
    if (!header)
        return refusal(Outcome::unreadable);
    const QSize stored = header->size;
    // Past the limits no picture is read at all.
    if (!isWithinLimits(stored))
        return refusal(Outcome::unreadable, stored);
    if (request.kind == Kind::size) {
        if (readPNG(input, *header, stored, true, true).isNull())
            return refusal(Outcome::unreadable);
        Result result;
        result.outcome = Outcome::picture;
        result.stored = stored;
        return result;
    }
    // What the whole picture holds: 16-bit pictures at 8 bytes a pixel.
    const qint64 wholeBytes = qint64(stored.width()) * stored.height() * (header->depth == 16 ? 8 : 4);
    const bool wholeFits = wholeBytes <= budgetPixels * 4;
    const QSize target = targetSize(stored, request.maxPixelSize);
    const bool smaller = target != stored;
    const bool reduced = !header->interlaced && (smaller || !wholeFits);
    // An interlaced picture needs the whole of it for its passes.
    if (!reduced && !wholeFits)
        return refusal(Outcome::tooLarge, stored);
    // Rows that take longer to inflate than the request was given: the app is told what they are,
    // and asks again with their worth. Nothing is inflated.
    if (std::optional<Result> more = needsMoreTime(request, stored, inflatedRows(*header), 0))
        return *std::move(more);
    QImage image = readPNG(input, *header, reduced ? target : stored, !reduced);
    if (image.isNull())
        return refusal(Outcome::unreadable, stored);
    Result result;
    result.outcome = Outcome::picture;
    result.stored = stored;
    result.images.push_back(normalized(reduced ? std::move(image) : fitted(std::move(image), std::max(target.width(), target.height()))));
    return result;
}

Result decodeStill(const Request& request, QIODevice& input, Format format)
{
    if (format == Format::png)
        return decodePNG(request, input);
    const Layout layout = layoutOf(format, input);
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
    // Every pixel stored is decoded (a JPEG read at a smaller scale still decodes every block of
    // it): a picture whose pixels take longer than the request was given asks for their worth first.
    if (std::optional<Result> more = needsMoreTime(request, held, 0, pixelsOf(held)))
        return *std::move(more);

    const bool wholeFits = qint64(held.width()) * held.height() <= budgetPixels;
    const QSize target = targetSize(stored, request.maxPixelSize);
    const bool smaller = target != stored;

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
    int delay = 0;    // hundredths of a second it is shown (its graphic control's)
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
                    next.delay = uchar(control[2]) | (uchar(control[3]) << 8);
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
// where it was. `drawn` is where they go (its memory used again from one image to the next);
// `passed` counts the indexes decoded off the screen.
void gifDrawn(QIODevice& input, const GifImage& image, const QRect& shown, std::vector<uchar>& drawn, qint64& passed)
{
    passed = 0;
    const int width = image.rect.width(), height = image.rect.height();
    drawn.assign(size_t(std::max(0, shown.width())) * size_t(std::max(0, shown.height())), 0);
    if (drawn.empty() || width <= 0 || height <= 0 || image.data < 0)
        return;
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
            } else {
                ++passed;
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
    // copied while no pixel shows none (a picture whose images cover it), nor for a frame that is
    // not `wanted` (its pixels are left as Qt made them; what it leaves for the next is followed).
    QImage frame(QImage composed, int index, bool wanted)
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
            // those of its part on the screen. Charged to the frames' budget: that part for each
            // pass over it (its indexes set aside and decoded, what it draws marked, its pixels
            // cleared in the frame handed back and again as it is disposed of), and every index
            // decoded off the screen on the way to it twice (Qt's reading decodes them too).
            std::vector<uchar>& own = m_own;
            own.clear();
            if (image.transparent) {
                qint64 passed = 0;
                gifDrawn(m_input, image, drawn, own, passed);
                m_indexes += 5 * qint64(own.size()) + 2 * passed;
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
        if (wanted && m_clearedCount > 0) {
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
    std::vector<uchar> m_own; // the pixels the image being followed draws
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

    // A GIF's images are counted from its walk of the blocks: Qt counts them by decoding every one.
    const int announced = format == Format::gif ? int(gifLayout.images.size()) : reader.imageCount();
    const int count = std::clamp(announced > 0 ? announced : DecoderProtocol::maxFrames, 1, DecoderProtocol::maxFrames);
    // The frames are read until their pixels reach maxFramePixels: an animation whose frames take
    // longer than the request was given asks for their worth first.
    const qint64 work = std::min(count * pixelsOf(held), DecoderProtocol::maxFramePixels + pixelsOf(held));
    if (std::optional<Result> more = needsMoreTime(request, held, 0, work))
        return *std::move(more);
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
        const bool wanted = i % step == 0 && int(result.images.size()) < keep;
        if (background) {
            const qint64 before = background->indexes();
            frame = background->frame(std::move(frame), i, wanted);
            pixels += background->indexes() - before;
        }
        result.delays.push_back(std::max(0, reader.nextImageDelay()));
        if (wanted) {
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

// ---- what a file is ------------------------------------------------------------------------------

// An animated PNG's frames and their time, from its chunks' headers alone (acTL, then each fcTL's
// delay; nothing is inflated); none when it holds no acTL before its image data.
struct PngFrames {
    qint64 frames = 0;
    qint64 milliseconds = 0;
};
std::optional<PngFrames> pngFrames(QIODevice& input)
{
    if (!input.seek(8))
        return std::nullopt;
    std::optional<PngFrames> found;
    qint64 controls = 0;
    // Every chunk of a file is looked at once at most, and no more of them than one holds frames.
    for (int chunk = 0; chunk < 4 * DecoderProtocol::maxFrames + 4096; ++chunk) {
        const QByteArray head = input.read(8);
        if (head.size() < 8)
            break;
        const qint64 length = bigEndian32(head, 0);
        const QByteArray type = head.mid(4, 4);
        if (type == "IEND" || (type == "IDAT" && !found))
            break;
        if (type == "acTL" && length == 8 && !found) {
            const QByteArray body = input.peek(8);
            if (body.size() < 8)
                break;
            found = PngFrames{bigEndian32(body, 0), 0};
        } else if (type == "fcTL" && length == 26 && found) {
            const QByteArray body = input.peek(26);
            if (body.size() < 26)
                break;
            const int numerator = (uchar(body[20]) << 8) | uchar(body[21]);
            const int denominator = (uchar(body[22]) << 8) | uchar(body[23]);
            found->milliseconds += qint64(numerator) * 1000 / (denominator > 0 ? denominator : 100);
            if (++controls >= DecoderProtocol::maxFrames)
                break;
        }
        if (!input.seek(input.pos() + length + 4))
            break;
    }
    return found;
}

// A WebP's frames (ANMF chunks) and their durations, from its RIFF chunks' headers.
PngFrames webpFrames(QIODevice& input)
{
    PngFrames out;
    if (!input.seek(12))
        return out;
    for (int chunk = 0; chunk < 4 * DecoderProtocol::maxFrames + 64; ++chunk) {
        const QByteArray head = input.read(8);
        if (head.size() < 8)
            break;
        const qint64 length = qint64(uchar(head[4])) | (qint64(uchar(head[5])) << 8) | (qint64(uchar(head[6])) << 16)
                              | (qint64(uchar(head[7])) << 24);
        if (head.left(4) == "ANMF") {
            const QByteArray body = input.peek(16);
            if (body.size() < 16)
                break;
            out.milliseconds += uchar(body[12]) | (uchar(body[13]) << 8) | (uchar(body[14]) << 16);
            if (++out.frames >= DecoderProtocol::maxFrames)
                break;
        }
        if (!input.seek(input.pos() + length + (length & 1)))
            break;
    }
    return out;
}

// What the file is: its contents by its first bytes, its size as the decoder reads it (the larger
// of the decoder's and the header's, as every decoding measures it), its frames and their time,
// and what the ledge's shape rule says of it. Nothing is decoded; a HEIF is measured by libheif
// (in a decoder with the media module). A movie is left to the caller.
Result describe(const Request& request, QIODevice& input)
{
    using DecoderProtocol::Contents;
    Result result;
    auto& described = result.description;
    described.contents = PictureSniff::contents(input.peek(16));
    described.frames = 1;
    Result measured;
    const Format format = PictureSniff::format(input.peek(16));
    switch (described.contents) {
    case Contents::png: {
        const std::optional<PngHeader> header = pngHeader(input);
        if (!header)
            break;
        measured.outcome = Outcome::picture;
        measured.stored = header->size;
        described.interlaced = header->interlaced ? 1 : 0;
        if (const std::optional<PngFrames> frames = pngFrames(input); frames && frames->frames > 1) {
            described.frames = int(std::min<qint64>(frames->frames, std::numeric_limits<qint32>::max()));
            described.milliseconds = frames->milliseconds;
            described.moves = 1;
        }
        described.reducible = !header->interlaced && !described.moves ? 1 : 0;
        break;
    }
    case Contents::jpeg:
    case Contents::gif:
    case Contents::webp: {
        Request size = request;
        size.kind = Kind::size;
        input.seek(0);
        measured = decodeStill(size, input, format);
        if (described.contents == Contents::jpeg) {
            input.seek(0);
            described.reducible = layoutOf(format, input).scalable ? 1 : 0;
        } else if (described.contents == Contents::gif) {
            input.seek(0);
            const GifLayout layout = gifLayoutOf(input, DecoderProtocol::maxFrames);
            described.frames = std::max(1, int(layout.images.size()));
            for (const GifImage& image : layout.images)
                described.milliseconds += qint64(image.delay) * 10;
        } else {
            const PngFrames frames = webpFrames(input);
            described.frames = std::max<int>(1, int(frames.frames));
            described.milliseconds = frames.milliseconds;
        }
        described.moves = described.frames > 1 ? 1 : 0;
        break;
    }
    case Contents::heif: {
        Request size = request;
        size.kind = Kind::size;
        input.seek(0);
        measured = decodeHeif(size, input);
        break;
    }
    case Contents::movie:
        described.moves = 1;
        result.outcome = Outcome::picture;
        return result;
    case Contents::none:
    case Contents::otherPicture:
    case Contents::otherMovie:
        result.outcome = Outcome::notAPicture;
        return result;
    }
    input.seek(0);
    result.stored = measured.stored;
    if (measured.outcome == Outcome::failed) {
        result.outcome = Outcome::failed;
        return result;
    }
    if (!measured.stored.isValid() || measured.stored.isEmpty()) {
        result.outcome = Outcome::unreadable;
        result.stored = {};
        return result;
    }
    result.outcome = isWithinLimits(measured.stored) ? Outcome::picture : Outcome::tooLarge;
    const qint64 shorter = std::min(measured.stored.width(), measured.stored.height());
    const qint64 longer = std::max(measured.stored.width(), measured.stored.height());
    described.thin = shorter < 1 || longer > shorter * DecoderProtocol::mostAspect ? 1 : 0;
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
    if (request.kind == Kind::describe)
        return describe(request, input);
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

std::optional<Result> animatedPngNeedsMoreTime(const Request& request, QIODevice& input)
{
    if (request.kind != Kind::videoFrames || !request.video.apng || request.video.mode == DecoderProtocol::VideoMode::open
        || !input.seek(0))
        return std::nullopt;
    const std::optional<PngHeader> header = pngHeader(input);
    const std::optional<PngFrames> frames = header && isWithinLimits(header->size) ? pngFrames(input) : std::nullopt;
    input.seek(0);
    if (!frames || frames->frames < 1)
        return std::nullopt;
    // Every frame is composited at the picture's whole size, up to the reading's frames and its
    // pixels in all (where the reading stops, and a frame).
    qint64 count = std::min<qint64>(frames->frames, DecoderProtocol::maxFrames);
    if (request.video.maxFrames > 0)
        count = std::min(count, request.video.maxFrames);
    qint64 work = count * pixelsOf(header->size);
    if (request.video.maxAllPixels > 0)
        work = std::min(work, request.video.maxAllPixels + pixelsOf(header->size));
    Request asked = request;
    asked.kind = Kind::frames;
    return needsMoreTime(asked, header->size, 0, work);
}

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
