#pragma once

// Pictures made in the test, byte by byte, for the cases a picture reader must survive: any PNG
// (size, depth, colour type, interlacing, chunks before and after the image data, every CRC right
// unless spoiled afterwards) with all-zero pixels, which compress to almost nothing even at
// 12,000 × 10,000, GIFs of any size whose images hold no pixels or one colour each, a JPEG
// whose components are scanned one by one, and animated WebPs at the limits. Nothing is committed.

#include "HugePicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <QSize>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace HostilePictures {

struct Png {
    QSize size;
    int depth = 8;      // bits a sample
    int colour = 6;     // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;
    bool palette = true; // a PLTE chunk, for colour type 3
    std::vector<std::pair<QByteArray, QByteArray>> before; // chunks (type, data) before the image data
};

inline int channels(int colour)
{
    switch (colour) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    default:
        return 4;
    }
}

// The bytes of the filtered rows before compression: one filter byte a row, in each of the
// seven passes of an interlaced picture.
inline qint64 rawBytes(const Png& spec)
{
    const auto rows = [&](qint64 width, qint64 height) {
        if (width <= 0 || height <= 0)
            return qint64(0);
        return height * (1 + (width * channels(spec.colour) * spec.depth + 7) / 8);
    };
    const qint64 w = spec.size.width(), h = spec.size.height();
    if (!spec.interlaced)
        return rows(w, h);
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto& p : passes)
        total += rows((w - p[0] + p[2] - 1) / p[2], (h - p[1] + p[3] - 1) / p[3]);
    return total;
}

inline QByteArray header(QSize size, int depth, int colour, bool interlaced)
{
    QByteArray data(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), data.data());
    qToBigEndian<quint32>(quint32(size.height()), data.data() + 4);
    data[8] = char(depth);
    data[9] = char(colour);
    data[12] = char(interlaced ? 1 : 0);
    return data;
}

inline QByteArray signature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

// The image data of an all-zero picture (a zlib stream, as PNG keeps it).
inline QByteArray zeroData(const Png& spec)
{
    return qCompress(QByteArray(rawBytes(spec), '\0'), 9).mid(4);
}

inline QByteArray png(const Png& spec)
{
    QByteArray out = signature();
    HugePicture::chunk(out, "IHDR", header(spec.size, spec.depth, spec.colour, spec.interlaced));
    if (spec.colour == 3 && spec.palette)
        HugePicture::chunk(out, "PLTE", QByteArray("\x00\x00\x00\xff\x00\x00", 6));
    for (const auto& [type, data] : spec.before)
        HugePicture::chunk(out, type.constData(), data);
    HugePicture::chunk(out, "IDAT", zeroData(spec));
    HugePicture::chunk(out, "IEND", {});
    return out;
}

// A valid 16-bit RGBA PNG of 12000 × 10000: red rising from left to right, green at a quarter, blue
// at a half; opaque in its first and last 100 columns, half transparent between them; a band of
// 100 rows (the first whole, the others "up" differences: nothing) repeated down the picture.
inline QByteArray deepPicture()
{
    const QSize size(12000, 10000);
    constexpr int bandRows = 100;
    const qsizetype stride = 1 + qsizetype(size.width()) * 8;
    QByteArray band(stride * bandRows, '\0');
    for (int y = 1; y < bandRows; ++y)
        band[stride * y] = char(2);
    uchar* first = reinterpret_cast<uchar*>(band.data() + 1);
    for (int x = 0; x < size.width(); ++x) {
        qToBigEndian<quint16>(quint16(qint64(x) * 65535 / (size.width() - 1)), first + 8 * x);
        qToBigEndian<quint16>(0x4000, first + 8 * x + 2);
        qToBigEndian<quint16>(0x8000, first + 8 * x + 4);
        qToBigEndian<quint16>(x < 100 || x >= size.width() - 100 ? 0xffff : 0x8000, first + 8 * x + 6);
    }
    QByteArray out = signature();
    HugePicture::chunk(out, "IHDR", header(size, 16, 6, false));
    HugePicture::chunk(out, "IDAT", HugePicture::repeatedStream(band, size.height() / bandRows));
    HugePicture::chunk(out, "IEND", {});
    return out;
}

// The data of a compressed text chunk (zTXt, or iTXt when `international`) whose text inflates to
// `zeros` zero bytes (a multiple of 64 KiB).
inline QByteArray compressedText(bool international, qint64 zeros)
{
    QByteArray data = QByteArray("Comment", 7) + '\0';
    data += international ? QByteArray("\x01\x00\x00\x00", 4) : QByteArray(1, '\0');
    return data + HugePicture::repeatedStream(QByteArray(1 << 16, '\0'), zeros >> 16);
}

// `count` compressed text chunks of 960 KiB of zeros each (just within what a reader keeps of
// one), zTXt and iTXt in turn: about a kilobyte each in the file.
inline std::vector<std::pair<QByteArray, QByteArray>> textBomb(int count)
{
    std::vector<std::pair<QByteArray, QByteArray>> chunks;
    for (int i = 0; i < count; ++i)
        chunks.emplace_back(i % 2 ? QByteArrayLiteral("iTXt") : QByteArrayLiteral("zTXt"), compressedText(i % 2 != 0, 15 << 16));
    return chunks;
}

// The animation control chunk of an APNG of `frames` frames playing for ever.
inline std::pair<QByteArray, QByteArray> animationControl(quint32 frames)
{
    QByteArray data(8, '\0');
    qToBigEndian<quint32>(frames, data.data());
    return {QByteArrayLiteral("acTL"), data};
}

// A GIF with a logical screen of `size` and `images` images that each cover it and hold no pixels
// (a clear code and the end code alone); the first may be interlaced.
inline QByteArray gif(QSize size, int images, bool interlaced = false)
{
    QByteArray out("GIF89a");
    const auto little16 = [&out](int value) {
        out += char(value & 0xff);
        out += char((value >> 8) & 0xff);
    };
    little16(size.width());
    little16(size.height());
    out += char(0x80); // a global colour table of two colours
    out += char(0);
    out += char(0);
    out += QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < images; ++i) {
        out += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 100 ms a frame
        out += char(0x2c);
        little16(0);
        little16(0);
        little16(size.width());
        little16(size.height());
        out += char(interlaced && i == 0 ? 0x40 : 0);
        out += char(2);                                   // LZW minimum code size
        out += QByteArray("\x01\x2c\x00", 3);            // clear (4) and end (5) in 3-bit codes
    }
    out += char(0x3b);
    return out;
}

// A GIF of one `size` image (as gif() makes it) followed by a comment in one-byte sub-blocks up to
// about `bytes` bytes: a reader that walks every block to the trailer walks bytes ÷ 2 of them.
inline QByteArray subBlockGif(QSize size, qint64 bytes)
{
    QByteArray out = gif(size, 1);
    out.chop(1); // the trailer comes after the comment
    out += QByteArray("\x21\xfe", 2);
    const qint64 blocks = std::max<qint64>(0, (bytes - out.size() - 2) / 2);
    out += QByteArray("\x01.", 2).repeated(blocks);
    out += char(0);
    out += char(0x3b);
    return out;
}

// One image of a GIF: its rectangle on the screen, filled with one colour index of the global
// table, and what becomes of it once shown (GIF disposal: 1 kept, 2 back to the background).
struct GifFrame {
    QRect rect;
    int index = 1;
    int disposal = 1;
    int transparent = -1;                 // the transparent index, none when negative
    std::function<int(QPoint)> pixels = {}; // each pixel's index (within the rect), else `index` everywhere
    qint64 coded = -1;                      // the pixels its data codes, from the first; all when negative
    QByteArray lzw = {};                    // its LZW codes as lzwCodes() makes them, in place of the above
};

// The LZW codes of an image of `size` (each pixel's index from `pixels`, 0 to 3), as an encoder
// writes them: minimum code size 2, the table grown string by string up to its 4096 entries, then
// cleared. A picture that is mostly one index takes a few kilobytes even at 4096 × 4096.
inline QByteArray lzwCodes(QSize size, const std::function<int(QPoint)>& pixels)
{
    constexpr int clear = 4, end = 5;
    // The table as a tree: the code of a string followed by each of the four indexes.
    std::vector<std::array<qint16, 4>> next(4096);
    const auto reset = [&] {
        for (auto& entry : next)
            entry.fill(-1);
    };
    QByteArray data;
    quint32 bits = 0;
    int held = 0, codeSize = 3, nextCode = end + 1;
    const auto put = [&](int code) {
        bits |= quint32(code) << held;
        held += codeSize;
        while (held >= 8) {
            data += char(bits & 0xff);
            bits >>= 8;
            held -= 8;
        }
    };
    reset();
    put(clear);
    int current = -1;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int index = pixels(QPoint(x, y)) & 3;
            if (current < 0) {
                current = index;
                continue;
            }
            const qint16 longer = next[size_t(current)][size_t(index)];
            if (longer >= 0) {
                current = longer;
                continue;
            }
            put(current);
            if (nextCode < 4096) {
                next[size_t(current)][size_t(index)] = qint16(nextCode);
                // The decoder widens its codes once the code it made last needs the next width.
                if (nextCode++ == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            } else {
                put(clear);
                reset();
                codeSize = 3;
                nextCode = end + 1;
            }
            current = index;
        }
    if (current >= 0)
        put(current);
    put(end);
    if (held > 0)
        data += char(bits & 0xff);
    return data;
}

// A GIF of `screen` whose global table holds `colours` (four at most; index `background` is the
// background colour) and whose images are `frames`, 100 ms each.
// The pixels are coded as LZW clear codes and literals, so no table is ever built.
inline QByteArray framesGif(QSize screen, const std::vector<QRgb>& colours, int background,
                            const std::vector<GifFrame>& frames)
{
    QByteArray out("GIF89a");
    const auto little16 = [&out](int value) {
        out += char(value & 0xff);
        out += char((value >> 8) & 0xff);
    };
    little16(screen.width());
    little16(screen.height());
    out += char(0x81); // a global table of four colours
    out += char(background);
    out += char(0);
    for (int i = 0; i < 4; ++i) {
        const QRgb c = i < int(colours.size()) ? colours[size_t(i)] : 0;
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    for (const GifFrame& frame : frames) {
        out += QByteArray("\x21\xf9\x04", 3);
        out += char(frame.disposal << 2 | (frame.transparent >= 0 ? 1 : 0));
        out += QByteArray("\x0a\x00", 2);
        out += char(std::max(0, frame.transparent));
        out += char(0);
        out += char(0x2c);
        little16(frame.rect.x());
        little16(frame.rect.y());
        little16(frame.rect.width());
        little16(frame.rect.height());
        out += char(0);
        out += char(2); // LZW minimum code size: clear is 4, end is 5, codes of 3 bits
        QByteArray data = frame.lzw;
        quint32 bits = 0;
        int held = 0;
        const auto put = [&](int code) {
            bits |= quint32(code) << held;
            held += 3;
            while (held >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                held -= 8;
            }
        };
        const qint64 all = qint64(frame.rect.width()) * frame.rect.height();
        if (frame.lzw.isEmpty()) {
            for (qint64 n = 0; n < (frame.coded < 0 ? all : std::min(all, frame.coded)); ++n) {
                put(4);
                put(frame.pixels ? frame.pixels(QPoint(int(n % frame.rect.width()), int(n / frame.rect.width()))) : frame.index);
            }
            put(5);
            if (held > 0)
                data += char(bits & 0xff);
        }
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out += char(block.size());
            out += block;
        }
        out += char(0);
    }
    out += char(0x3b);
    return out;
}

// What common tools write for a ball moving on a transparent ground: `frames` images that fill a
// `screen`, each a blue disc (index 1) of radius 6 on the transparent index 0, the disc moving 4
// pixels right each frame, disposed to the background; the background index is the ball's blue.
inline QByteArray ballGif(QSize screen, int frames)
{
    std::vector<GifFrame> images;
    for (int i = 0; i < frames; ++i)
        images.push_back({QRect(QPoint(0, 0), screen), 0, 2, 0, [i, screen](QPoint at) {
                              const QPoint d = at - QPoint((8 + 4 * i) % std::max(1, screen.width()), screen.height() / 2);
                              return d.x() * d.x() + d.y() * d.y() <= 36 ? 1 : 0;
                          }});
    return framesGif(screen, {qRgb(255, 255, 255), qRgb(20, 40, 220)}, 1, images);
}

// `frames` frames of 4096 × 4096 as an encoder writes them (a few kilobytes each): a blue disc of
// radius 300 on the transparent index 0, at one of three places in turn, each frame disposed to
// the background; the background index is the disc's blue.
inline QByteArray largeBallGif(int frames)
{
    const QSize screen(4096, 4096);
    std::vector<QByteArray> codes;
    for (int i = 0; i < 3; ++i)
        codes.push_back(lzwCodes(screen, [i](QPoint at) {
            const QPoint d = at - QPoint(1000 + 1000 * i, 2048);
            return d.x() * d.x() + d.y() * d.y() <= 300 * 300 ? 1 : 0;
        }));
    std::vector<GifFrame> images;
    for (int i = 0; i < frames; ++i) {
        GifFrame image{QRect(QPoint(0, 0), screen), 0, 2, 0};
        image.lzw = codes[size_t(i % 3)];
        images.push_back(std::move(image));
    }
    return framesGif(screen, {qRgb(255, 255, 255), qRgb(20, 40, 220)}, 1, images);
}

// `images` images of 65535 × 64 on a 64 × 64 screen, each with the transparent index 0 everywhere
// but a blue dash (index 1) at the start of its first row, disposed to the background; their data
// codes every pixel of their rectangle (a few kilobytes each, as an encoder writes them).
inline QByteArray wideImagesGif(int images)
{
    const QByteArray codes = lzwCodes(QSize(65535, 64), [](QPoint at) { return at.y() == 0 && at.x() < 6 ? 1 : 0; });
    std::vector<GifFrame> frames;
    for (int i = 0; i < images; ++i) {
        GifFrame image{QRect(0, 0, 65535, 64), 0, 2, 0};
        image.lzw = codes;
        frames.push_back(std::move(image));
    }
    return framesGif(QSize(64, 64), {qRgb(255, 255, 255), qRgb(20, 40, 220)}, 1, frames);
}

// A baseline JPEG of three components, each in a scan of its own (not interleaved): every block
// is zero (one-code Huffman tables, so the data is zero bytes).
inline QByteArray separateScansJpeg(QSize size)
{
    const auto segment = [](quint8 marker, const QByteArray& body) {
        QByteArray out("\xff", 1);
        out += char(marker);
        QByteArray length(2, '\0');
        qToBigEndian<quint16>(quint16(body.size() + 2), length.data());
        return out + length + body;
    };
    QByteArray out("\xff\xd8", 2);
    out += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame(6, '\0');
    frame[0] = 8;
    qToBigEndian<quint16>(quint16(size.height()), frame.data() + 1);
    qToBigEndian<quint16>(quint16(size.width()), frame.data() + 3);
    frame[5] = 3;
    for (char id = 1; id <= 3; ++id)
        frame += QByteArray(1, id) + QByteArray("\x11\x00", 2);
    out += segment(0xc0, frame);
    // DC table 0 and AC table 0: one code of one bit each (DC difference 0; end of block).
    QByteArray one(16, '\0');
    one[0] = 1;
    out += segment(0xc4, QByteArray(1, '\x00') + one + QByteArray(1, '\0'));
    out += segment(0xc4, QByteArray(1, '\x10') + one + QByteArray(1, '\0'));
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    for (char id = 1; id <= 3; ++id) {
        out += segment(0xda, QByteArray(1, '\1') + QByteArray(1, id) + QByteArray("\x00\x00\x3f\x00", 4));
        out += QByteArray(qsizetype((blocks * 2 + 7) / 8), '\0');
    }
    return out + QByteArray("\xff\xd9", 2);
}

// An animated WebP of `frames` frames, each `size` (the canvas) and the same picture: transparent
// rings and bands of colour that change along every row, written by Qt's encoder at `quality`
// (100: lossless, the slowest to decode), shown 100 ms each, every frame blended over the one
// before. A few hundred kilobytes a frame at 4096 × 4096.
inline QByteArray animatedWebP(QSize size, int frames, int quality = 100)
{
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int ring = ((x - size.width() / 2) * (x - size.width() / 2) + (y - size.height() / 2) * (y - size.height() / 2)) >> 12;
            line[x] = qRgba((x * 7 + ring) & 0xff, (y * 5 + x / 3) & 0xff, (ring * 3) & 0xff, (ring & 8) ? 0 : 255);
        }
    }
    QByteArray still;
    {
        QBuffer buffer(&still);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(quality);
        writer.write(picture);
    }
    const auto little24 = [](quint32 v) {
        return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff);
    };
    const auto riffChunk = [](const char* type, const QByteArray& body) {
        QByteArray length(4, '\0');
        qToLittleEndian<quint32>(quint32(body.size()), length.data());
        QByteArray out = QByteArray(type, 4) + length + body;
        if (body.size() % 2)
            out += '\0';
        return out;
    };
    // The still's image chunks (its VP8L, or its ALPH and VP8), without its VP8X.
    QByteArray image;
    for (qsizetype at = 12; at + 8 <= still.size();) {
        const QByteArray type = still.mid(at, 4);
        const qsizetype length = qFromLittleEndian<quint32>(still.constData() + at + 4);
        if (type != "VP8X")
            image += still.mid(at, 8 + length + (length % 2));
        at += 8 + length + (length % 2);
    }
    QByteArray body("WEBP");
    body += riffChunk("VP8X", QByteArray(1, '\x12') + QByteArray(3, '\0') + little24(quint32(size.width() - 1))
                                  + little24(quint32(size.height() - 1)));
    body += riffChunk("ANIM", QByteArray(4, '\0') + QByteArray(2, '\0'));
    const QByteArray frame = riffChunk("ANMF", little24(0) + little24(0) + little24(quint32(size.width() - 1))
                                                   + little24(quint32(size.height() - 1)) + little24(100) + QByteArray(1, '\0')
                                                   + image);
    for (int i = 0; i < frames; ++i)
        body += frame;
    QByteArray length(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), length.data());
    return "RIFF" + length + body;
}

} // namespace HostilePictures
