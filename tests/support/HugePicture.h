#pragma once

// A picture at the largest size the app decodes (Raster::maxPixels), written as a small PNG: two
// palette colours at one bit a pixel, index 0 fully transparent and index 1 opaque red. Every row
// outside `opaque` is transparent, every row inside has the opaque columns of `opaque`. A
// 12,000 × 10,000 picture takes about 15 MB before compression and some tens of kB after. Decoded
// whole it is a 480 MB image.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QtEndian>
#include <array>
#include <zlib.h>

namespace HugePicture {

inline quint32 crc32Of(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32Of(body), crc.data());
    png += length + body + crc;
}

// A zlib stream of `blocks` copies of `raw`: `raw` deflated once on its own (a full flush leaves
// nothing for later blocks to refer back to) and repeated, then the end and the Adler-32 of it all.
inline QByteArray repeatedStream(const QByteArray& raw, qint64 blocks)
{
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray block(qsizetype(deflateBound(&z, uLong(raw.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.truncate(qsizetype(block.size() - z.avail_out));
    deflateEnd(&z);

    const uLong one = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size()));
    uLong check = adler32(0, nullptr, 0);
    QByteArray out("\x78\x01", 2);
    out.reserve(qsizetype(block.size() * blocks + 16));
    for (qint64 i = 0; i < blocks; ++i) {
        out += block;
        check = adler32_combine(check, one, z_off_t(raw.size()));
    }
    out += QByteArray("\x01\x00\x00\xff\xff", 5); // the last block: stored, empty
    QByteArray tail(4, '\0');
    qToBigEndian<quint32>(quint32(check), tail.data());
    return out + tail;
}

inline QByteArray png(QSize size, QRect opaque)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 1; // bit depth
    header[9] = 3; // palette
    chunk(png, "IHDR", header);
    chunk(png, "PLTE", QByteArray("\x00\x00\x00\xff\x00\x00", 6));
    chunk(png, "tRNS", QByteArray("\x00\xff", 2));

    const int rowBytes = (size.width() + 7) / 8;
    QByteArray clear(1 + rowBytes, '\0');
    QByteArray inked = clear;
    for (int x = opaque.left(); x <= opaque.right(); ++x)
        inked[1 + x / 8] = char(quint8(inked[1 + x / 8]) | (0x80 >> (x % 8)));
    QByteArray raw;
    raw.reserve(qsizetype(clear.size()) * size.height());
    for (int y = 0; y < size.height(); ++y)
        raw += (y >= opaque.top() && y <= opaque.bottom()) ? inked : clear;
    // qCompress writes a zlib stream after four bytes of its own (the length).
    chunk(png, "IDAT", qCompress(raw, 9).mid(4));
    chunk(png, "IEND", {});
    return png;
}

} // namespace HugePicture
