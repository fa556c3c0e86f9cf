#pragma once

// Pictures made in the test, byte by byte, for the cases a picture reader must survive: any PNG
// (size, depth, colour type, interlacing, chunks before and after the image data, every CRC right
// unless spoiled afterwards) with all-zero pixels, which compress to almost nothing even at
// 12,000 × 10,000, and GIFs of any size whose images hold no pixels. Nothing is committed.

#include "HugePicture.h"

#include <QByteArray>
#include <QSize>
#include <QtEndian>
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

} // namespace HostilePictures
