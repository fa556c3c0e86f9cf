#pragma once

// What a picture file says of itself in its first bytes, read by hand, without a decoder: its
// format, its size in pixels and whether it can be read a row at a time. PNG, JPEG, GIF and WebP
// are known; anything else is no picture here. Nothing is decoded and nothing is allocated by the
// picture's size, so it is safe on any file from anywhere: a header that lies or is cut short
// gives no answer, never a crash. Nor is it ever long: a header is read in at most a few thousand
// small reads and skips from the start of the file, so the walks that look past the first header
// (a GIF's later images, a PNG's chunks before its pixels, a JPEG's markers) stop there, however
// long the file is; a GIF image that widens the picture further on is the decoder's to find.
//
// The framework uses it to keep packages' pictures within a budget when they are installed
// (checkPackagePictures), and to measure them where the app gives it no decoder; the app's picture
// reader uses it to choose how a picture may be decoded.
// Stateless; safe on any thread.

#include "Export.h"

#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <set>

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

// What the app's decoder says of one picture of a package when the package is installed (the
// framework decodes no picture): the sentence that refuses it ("Its picture look/still.png is too
// large to show."), none when it may be installed; and its size as decoded, empty when it has none.
struct TARVELKIT_EXPORT PackagePictureAnswer {
    std::optional<QString> refusal;
    QSize size;
};

// How the app has a picture of a package decoded and measured, given the file's path and its path
// inside the package.
using PackagePictureCheck = std::function<PackagePictureAnswer(const QString& path, const QString& inside)>;

// Sets the check for every later install (thread-safe: installs stage on worker threads, and the
// check is called on theirs). An empty one leaves the pictures to the header readers.
TARVELKIT_EXPORT void setPackagePictureCheck(PackagePictureCheck check);

// Whether a file's name says it is a picture (png, jpg, gif, webp, heic, svg, bmp, ico, tiff and
// their kin), whatever it holds.
TARVELKIT_EXPORT bool hasPictureName(const QString& path);

// The sizes of a package's pictures, by path inside the package folder ("look/still.png"): as the
// app's check measured them, or, without one, as their headers say.
using PackagePictureSizes = std::map<QString, QSize>;

// Every regular file under `folder` (links are not followed) that is a picture by its header
// must have at most packagePictureBudget pixels: the header is a fast first answer. Then every
// file that is a picture by its header or its name, and every file of `drawn` (paths inside the
// folder: the pictures the package shows, whatever they are named), goes through the app's check
// (setPackagePictureCheck), which decodes and measures it. Without a check the headers measure
// alone, and a file that begins as a picture the app reads (PNG, JPEG, GIF, WebP, HEIF and its ISO
// kin) but whose header they cannot read is refused: what nothing measured does not go in.
// Throws PackageError `pictureRefused` for the first one refused (by its path inside the folder),
// its detail the sentence that says why: "Its picture look/still.png is too large to show.", "Its
// picture look/still.png is not a picture TarvelPet can show.", "Its picture look/still.heic could
// not be read." Returns the sizes measured.
TARVELKIT_EXPORT PackagePictureSizes checkPackagePictures(const QString& folder, const std::set<QString>& drawn = {});

} // namespace TarvelKit
