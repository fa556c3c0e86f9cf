#pragma once

// What a picture file says of itself in its first bytes, read by hand, without a decoder: its
// format, its size in pixels and whether it can be read a row at a time. PNG, JPEG, GIF and WebP
// are known; anything else is no picture here. Nothing is decoded and nothing is allocated by the
// picture's size, so it is safe on any file from anywhere: a header that lies or is cut short
// gives no answer, never a crash.
//
// The framework uses it to keep packages' pictures within a budget when they are installed
// (checkPackagePictures); the app's picture reader uses it to choose how a picture may be decoded.
// Stateless; safe on any thread.

#include "Export.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class QIODevice;
class QByteArray;

namespace TarvelKit {

struct TARVELKIT_EXPORT PictureHeader {
    enum class Format { png, jpeg, gif, webp };

    Format format = Format::png;
    qint64 width = 0;  // at least 1
    qint64 height = 0; // at least 1
    // The stored picture is not in top-to-bottom rows: an interlaced PNG, a progressive JPEG or an
    // interlaced GIF image. Such a picture is decoded whole before any of it is usable.
    bool interlaced = false;
    // More than one image: an animated PNG (acTL before the image data), a GIF with a second
    // image, a WebP with its animation flag.
    bool animated = false;
    // 16 bits a channel (PNG).
    bool deep = false;

    qint64 pixels() const { return width * height; }

    // The header of the bytes from the device's current position on; the position is left
    // where the reading stopped. None for anything that is not one of the four formats with a
    // readable, non-zero size.
    static std::optional<PictureHeader> read(QIODevice& device);
    static std::optional<PictureHeader> read(const QByteArray& bytes);
    // The header of a regular file (a link to one is followed); none for anything else.
    static std::optional<PictureHeader> readFile(const QString& path);
};

// The most pixels a picture in a package may have: 4096 × 4096, 64 MiB decoded at 4 bytes a
// pixel. A package is drawn from its pictures at every start, on every ledge; a larger picture
// is refused when the package is installed.
inline constexpr qint64 packagePictureBudget = 16'777'216;

// Every regular file under `folder` (links are not followed) that is a picture by its header
// must have at most packagePictureBudget pixels. Throws PackageError `archiveFailed` for the first
// one (by its path inside the folder) that has more, its detail "the picture look/still.png
// (12000 × 10000 pixels) is larger than a piece may have".
TARVELKIT_EXPORT void checkPackagePictures(const QString& folder);

} // namespace TarvelKit
