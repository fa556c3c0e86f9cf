#pragma once

// The canvas every picture of a generated pet is laid out on: 1904 × 1088 pixels, the pet fitted
// into a 1024 × 768 box at x 440. A pet's `PetCanvas` records two measures taken once when its look
// is drawn: the stage, the part of the canvas from which stills and clip frames are cut, and the
// ground, the row the pet stands on. Move videos show the canvas with a 27-pixel chroma-green strip
// on each side (1958 × 1088).
//
// Chroma green (0, 177, 64) and magenta (255, 0, 255) are plain sRGB bytes: no colour matching.
// Keying does not depend on their exact values.
//
// Plain functions without state; any thread.

#include <JSONCoding.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <optional>

class Shelf;

namespace TarvelKit {
struct ObjectID;
struct ObjectPackage;
struct GenerationProfile;
} // namespace TarvelKit

struct PetCanvas {
    static constexpr int width = 1904;
    static constexpr int height = 1088;
    static constexpr int boxLeft = 440;
    static constexpr int boxWidth = 1024;
    static constexpr int boxHeight = 768;
    static constexpr int defaultTop = 208;
    static constexpr int stillHeight = 640;
    static constexpr int clipFrameHeight = 256;
    static constexpr int videoWidth = 1958;
    static constexpr int videoMargin = 27;
    // The widest picture a record may ask for (Raster's longest side).
    static constexpr int widestCut = 16384;

    static QColor chromaGreen() { return QColor(0, 177, 64); }
    static QColor magenta() { return QColor(255, 0, 255); }

    QRectF stage; // canvas pixels, top-left origin
    double ground = 0;

    // The record for a ground row: the stage is 0.62 of the canvas wide from x 361.76 and reaches
    // a tenth of its full height (979.2) below the ground, kept inside the canvas.
    static PetCanvas make(double ground);

    // A cut of the stage `h` pixels high is round(stage width / stage height × h) wide. None for
    // a damaged record: a value that is not finite, a stage height of 0 or less, or a width
    // outside 1 … widestCut.
    std::optional<QSize> cutSize(int h) const;
    // The clip frame size: cutSize(256).
    std::optional<QSize> frameSize() const { return cutSize(clipFrameHeight); }

    // The stage of a canvas picture, rounded outward to whole pixels and kept inside the picture,
    // stretched to cutSize(h). A null image when there is nothing to cut or the record is damaged.
    QImage crop(const QImage& picture, int h) const;

    bool operator==(const PetCanvas& other) const { return stage == other.stage && ground == other.ground; }

    // JSON: {"stage": [[x, y], [width, height]], "ground": g}; both keys required, others ignored.
    static PetCanvas decode(const TarvelKit::JSONDecoder& d);
    TarvelKit::JSONValue encode() const;
};

// A picture fitted into the 1024 × 768 box and placed on a transparent canvas at x 440. With a
// ground, the box's top puts the picture's lowest content row (alpha above 128, the default count
// of pixels) on it; without one, or when the picture has no such row, the top is 208. Null for a
// null picture.
QImage canvasPicture(const QImage& picture, std::optional<double> ground);

// The picture with a magenta square standing on the pet's ground line, right of its opaque box by
// 2 % of the box width plus `offset` sides; the side is 0.3 of the pet's height. The picture
// unchanged when it has no opaque box or no content bottom.
QImage markedWithMagenta(const QImage& picture, double offset);

// A video frame: 1958 × 1088, opaque, chroma green, with the picture stretched over x 27 … 1931.
// Null for a null picture.
QImage onChromaGreen(const QImage& picture);

// The picture moved right by round(opaque box width × fraction) pixels; what passes the right
// edge is lost. The picture itself when the fraction is missing, not above 0, or the picture has
// no opaque box.
QImage shifted(const QImage& picture, std::optional<double> fraction);

// The three files of a pet's base plate, made and encoded but not written: the base pose's plate
// and canvas picture as PNG bytes, and the canvas record as JSON.
struct BasePlate {
    QByteArray plate;
    QByteArray canvas;
    QByteArray record;
};

// The base plate the package still lacks: none when the plate, the canvas picture and a record
// that decodes are all there; else all three made again from the look's still. Reads only; throws
// RasterError(unreadable) when the still path is unusable, the still has no solid row or a picture
// cannot be made, and the errors of reading the still. For a worker thread (it decodes the still).
std::optional<BasePlate> missingBasePlate(const TarvelKit::ObjectPackage& package,
                                          const TarvelKit::GenerationProfile& profile);
// Writes the three files into the installed pet `pet` (each atomically, folders made on the way)
// through the Shelf's one door as the person's write (Shelf::changePackage): the door hands it the
// pet as it is now, and refuses a pet the person may not change (AnotherAccountsPet) before
// anything is written. False, with nothing written, when the Shelf holds no such pet; throws the
// file system's errors. The forge makes the plate of a pet it teaches this way.
bool placeBasePlate(Shelf& shelf, const TarvelKit::ObjectID& pet, const BasePlate& plate,
                    const TarvelKit::GenerationProfile& profile);
