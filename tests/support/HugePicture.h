#pragma once

// A PNG far larger decoded than on disk, written row by row and never held whole: 10,000 × 10,000
// grey pixels are 100 MB decoded and about 100 KB of file. With Qt's image allocation limit set
// below its decoded size, only a reading that decodes it small (a bounded thumbnail) succeeds.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <zlib.h>

namespace HugePicture {

namespace detail {

inline void chunk(QFile& file, const char* type, const QByteArray& data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    file.write(length, 4);
    QByteArray body = QByteArray(type, 4) + data;
    file.write(body);
    char crc[4];
    qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
    file.write(crc, 4);
}

} // namespace detail

// Writes a grey PNG of width × height pixels at `path`; false when it cannot.
inline bool writePng(const QString& path, quint32 width, quint32 height)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits per sample; colour type 0 (grey), no interlace
    detail::chunk(file, "IHDR", header);

    z_stream stream {};
    if (::deflateInit(&stream, 1) != Z_OK)
        return false;
    QByteArray row(int(width) + 1, char(128));
    row[0] = 0; // no filter
    QByteArray compressed;
    char out[65536];
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            ::deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out, int(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    ::deflateEnd(&stream);
    detail::chunk(file, "IDAT", compressed);
    detail::chunk(file, "IEND", QByteArray());
    return file.error() == QFileDevice::NoError;
}

} // namespace HugePicture
