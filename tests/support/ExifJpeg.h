#pragma once

#include <QByteArray>
#include <QtGlobal>

// The JPEG with an EXIF block right after its start marker holding one tag: orientation (1–8, as
// a camera writes it for a photo taken turned).
inline QByteArray withExifOrientation(QByteArray jpeg, quint16 orientation)
{
    QByteArray exif("Exif\0\0", 6);
    exif.append("II*\0", 4);                    // little-endian TIFF header
    exif.append("\x08\0\0\0", 4);               // first IFD at offset 8
    exif.append("\x01\0", 2);                   // one entry
    exif.append("\x12\x01\x03\0\x01\0\0\0", 8); // tag 0x0112, SHORT, count 1
    exif.append(char(orientation & 0xFF));
    exif.append(char(orientation >> 8));
    exif.append("\0\0", 2);
    exif.append("\0\0\0\0", 4); // no next IFD
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((exif.size() + 2) >> 8));
    segment.append(char((exif.size() + 2) & 0xFF));
    segment.append(exif);
    jpeg.insert(2, segment);
    return jpeg;
}
