/*
 * Lays pet pictures out on one fixed canvas, measures the row they stand on and cuts the stage
 * back out at a requested height. The record starts in missingBasePlate, which measures the ground
 * on a freshly placed still and encodes what make derives from it; placeBasePlate then stores that
 * result, and crop later depends on the same numbers through cutSize. The picture functions leave
 * their input untouched and answer trouble with a null or unchanged picture, while the base plate
 * functions throw.
 */
#include "PetCanvas.h"

#include "pictures/Bitmap.h"
#include "GenerationFiles.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <QColorSpace>
#include <Error.h>
#include <Files.h>
#include <GenerationProfile.h>
#include <Numbers.h>
#include <ObjectPackage.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <cerrno>
#include <cmath>

using namespace TarvelKit;

namespace {

// These are written out as numbers, so a change to PetCanvas::width or height needs all three
// worked out again.
constexpr double stageX = 361.76;     // 0.19 of the canvas width
constexpr double stageWidth = 1180.48; // 0.62 of the canvas width
constexpr double fullHeight = 979.2;   // 0.9 of the canvas height

QImage blankPicture(int w, int h)
{
    // A new QImage has undefined pixels, so the fill below is needed before anything is blended
    // onto it. The image is null when it cannot be allocated, and callers test for that.
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return image;
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(Qt::transparent);
    return image;
}

// The picture drawn at `target` into a fresh transparent picture of `size`, smoothly scaled.
QImage drawnInto(QSize size, const QImage& picture, const QRectF& target)
{
    QImage out = blankPicture(size.width(), size.height());
    if (out.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, Raster::normalized(picture));
    // Ended here so that the painter lets go of the image before it is returned.
    painter.end();
    return out;
}

} // namespace

PetCanvas PetCanvas::make(double ground)
{
    // The top is taken from the clipped bottom, so a low ground moves the stage up without
    // shortening it: ground 1000 gives bottom 1088 and top 108.8, still 979.2 high. A high ground
    // does shorten it: ground 800 gives bottom 897.92 and top 0, so the stage is only 897.92 high.
    const double bottom = std::min(ground + fullHeight * 0.1, double(height));
    const double top = std::max(bottom - fullHeight, 0.0);
    return PetCanvas{QRectF(stageX, top, stageWidth, bottom - top), ground};
}

std::optional<QSize> PetCanvas::cutSize(int h) const
{
    // Finiteness is tested first because a NaN height would pass the `<= 0` test below. The ground
    // plays no part in the width, but a bad one still condemns the whole record.
    const double values[] = {stage.x(), stage.y(), stage.width(), stage.height(), ground};
    for (double v : values)
        if (!std::isfinite(v))
            return std::nullopt;
    if (h < 1 || stage.height() <= 0)
        return std::nullopt;
    // A full stage cut 256 high gives 1180.48 / 979.2 × 256 = 308.6, so 309 wide. The range is
    // checked while the value is still a double, since converting an oversized one to int is
    // undefined; the negated test also refuses NaN.
    const double w = std::round(stage.width() / stage.height() * h);
    if (!(w >= 1 && w <= widestCut))
        return std::nullopt;
    return QSize(int(w), h);
}

QImage PetCanvas::crop(const QImage& picture, int h) const
{
    const auto size = cutSize(h);
    if (!size || picture.isNull())
        return {};
    // Outward to whole pixels, then inside the picture.
    const double left = std::floor(stage.left()), top = std::floor(stage.top());
    // A stage from x 361.76 to 1542.24 becomes columns 361 up to 1543, 1182 pixels wide.
    const double right = std::ceil(stage.left() + stage.width()), bottom = std::ceil(stage.top() + stage.height());
    const double x0 = std::max(left, 0.0), y0 = std::max(top, 0.0);
    const double x1 = std::min(right, double(picture.width())), y1 = std::min(bottom, double(picture.height()));
    if (!(x1 > x0 && y1 > y0))
        return {};
    // The int conversions cannot overflow, because all four edges now lie within the picture.
    const QImage cut = picture.copy(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)));
    if (cut.isNull())
        return {};
    // The final size comes from the exact stage, not from the rounded cut, so cuts from one record
    // at one height match in size even when the picture's edge trimmed them.
    return Raster::resized(Raster::normalized(cut), size->width(), size->height());
}

PetCanvas PetCanvas::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    const auto stage = k.required<std::vector<std::vector<double>>>("stage");
    // The shape is checked before any element is indexed. The numbers themselves are not judged
    // here; cutSize refuses unusable ones when a cut is asked for.
    if (stage.size() != 2 || stage[0].size() != 2 || stage[1].size() != 2)
        k.at("stage").dataCorrupted(QStringLiteral("a rectangle is [[x, y], [width, height]]"));
    return PetCanvas{QRectF(stage[0][0], stage[0][1], stage[1][0], stage[1][1]), k.required<double>("ground")};
}

JSONValue PetCanvas::encode() const
{
    JSONValue::Object o;
    o["stage"] = JSONValue::Array{JSONValue::Array{stage.x(), stage.y()}, JSONValue::Array{stage.width(), stage.height()}};
    o["ground"] = ground;
    return o;
}

QImage canvasPicture(const QImage& picture, std::optional<double> ground)
{
    if (picture.isNull())
        return {};
    const QImage fitted = aspectFit(picture, PetCanvas::boxWidth, PetCanvas::boxHeight);
    double top = PetCanvas::defaultTop;
    if (ground) {
        // The content bottom is a row within the fitted picture, so subtracting it from the canvas
        // ground gives the box's top: ground 900 and bottom 700 give 200.
        if (const auto bitmap = Bitmap::from(fitted))
            if (const auto bottom = bitmap->contentBottom(128))
                top = *ground - *bottom;
    }
    return drawnInto(QSize(PetCanvas::width, PetCanvas::height), fitted,
                     QRectF(PetCanvas::boxLeft, top, PetCanvas::boxWidth, PetCanvas::boxHeight));
}

QImage markedWithMagenta(const QImage& picture, double offset)
{
    const auto bitmap = Bitmap::from(picture);
    if (!bitmap)
        return picture;
    // The box counts fainter pixels (threshold 16) than the ground row does (128), so soft edges
    // widen the box without lowering the ground.
    const auto box = bitmap->opaqueBounds(16);
    const auto bottom = bitmap->contentBottom(128);
    if (!box || !bottom)
        return picture;
    QImage out = Raster::normalized(picture).copy();
    if (out.isNull())
        return picture;
    // With a box at x 600, y 208, 500 wide, and bottom 908, the side is 210. An offset of 0.5 then
    // puts the square at x 600 + 500 + 10 + 105 = 1215, covering rows 698 to 908.
    const qint64 side = nearestInt64((*bottom - box->y()) * 0.3);
    const qint64 x = box->x() + box->width() + nearestInt64(box->width() * 0.02) + nearestInt64(offset * side);
    QPainter painter(&out);
    painter.fillRect(QRectF(x, *bottom - side, side, side), PetCanvas::magenta());
    painter.end();
    return out;
}

QImage onChromaGreen(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // This format carries no alpha, so the green fill shows wherever the picture is transparent.
    QImage out(PetCanvas::videoWidth, PetCanvas::height, QImage::Format_RGBX8888);
    if (out.isNull())
        return out;
    out.setColorSpace(QColorSpace::SRgb);
    out.fill(PetCanvas::chromaGreen());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(PetCanvas::videoMargin, 0, PetCanvas::width, PetCanvas::height), Raster::normalized(picture));
    painter.end();
    return out;
}

QImage shifted(const QImage& picture, std::optional<double> fraction)
{
    // Written as a negated comparison so that NaN also returns the picture unchanged.
    if (!fraction || !(*fraction > 0))
        return picture;
    const auto bitmap = Bitmap::from(picture);
    if (!bitmap)
        return picture;
    const auto box = bitmap->opaqueBounds(16);
    if (!box)
        return picture;
    // A whole number of pixels at an unchanged size, so the move does not blur the picture: a box
    // 500 wide and a fraction of 0.1 give 50.
    const qint64 dx = nearestInt64(box->width() * *fraction);
    const QImage out = drawnInto(picture.size(), picture, QRectF(dx, 0, picture.width(), picture.height()));
    return out.isNull() ? picture : out;
}

std::optional<BasePlate> missingBasePlate(const ObjectPackage& package, const GenerationProfile& profile)
{
    const QString base = profile.basePose.id;
    const QString root = package.root();
    const QString platePath = root + u'/' + GenerationFiles::plate(base);
    const QString canvasPath = root + u'/' + GenerationFiles::canvasPicture(base);
    const QString recordPath = root + u'/' + GenerationFiles::canvasRecord;

    const auto isFile = [](const QString& path) { return QFileInfo(path).isFile(); };
    if (isFile(platePath) && isFile(canvasPath) && isFile(recordPath)) {
        try {
            // Decoded only as a test, and the value is dropped. The two pictures are checked for
            // presence alone, not for being readable.
            decodeJSON<PetCanvas>(readFileWithin(recordPath));
            return std::nullopt;
        } catch (const Error&) {
            // An undecodable record is rebuilt like a missing one.
        }
    }

    const auto stillPath = package.url(package.manifest.look.still);
    if (!stillPath)
        throw RasterError(RasterError::Kind::unreadable);
    const QImage still = Raster::image(*stillPath);

    const QImage plate = aspectFit(still, PetCanvas::boxWidth, PetCanvas::boxHeight);
    const QImage placed = drawnInto(QSize(PetCanvas::width, PetCanvas::height), plate,
                                    QRectF(PetCanvas::boxLeft, PetCanvas::defaultTop, PetCanvas::boxWidth, PetCanvas::boxHeight));
    // Measured on the placed canvas rather than on the plate, because canvasPicture and the record
    // both expect the ground in canvas rows.
    const auto bitmap = Bitmap::from(placed);
    if (!bitmap)
        throw RasterError(RasterError::Kind::unreadable);
    const auto ground = bitmap->contentBottom(128);
    if (!ground)
        throw RasterError(RasterError::Kind::unreadable);
    const QImage canvas = canvasPicture(plate, double(*ground));
    if (canvas.isNull())
        throw RasterError(RasterError::Kind::unreadable);

    // The record takes the same ground that positioned the canvas picture; the two must keep
    // agreeing, or the stage would be cut around the wrong row.
    return BasePlate{Raster::pngData(plate), Raster::pngData(canvas),
                     encodeJSON(PetCanvas::make(*ground), JSONFormat::compact())};
}

namespace {

void writeBasePlate(const BasePlate& plate, const ObjectPackage& package, const GenerationProfile& profile)
{
    const QString base = profile.basePose.id;
    const QString root = package.root();
    const auto write = [](const QString& path, const QByteArray& bytes) {
        const QString folder = QFileInfo(path).absolutePath();
        // mkpath tells only success or failure, so a general I/O error code is reported. A folder
        // that already exists counts as success.
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("create folder"), folder, EIO);
        writeFileAtomically(path, bytes);
    };
    // Each file is replaced atomically, but the three are not written as one step. With the record
    // last, a first write that fails midway leaves no record, and missingBasePlate makes the set
    // again.
    write(root + u'/' + GenerationFiles::plate(base), plate.plate);
    write(root + u'/' + GenerationFiles::canvasPicture(base), plate.canvas);
    write(root + u'/' + GenerationFiles::canvasRecord, plate.record);
}

} // namespace

bool placeBasePlate(Shelf& shelf, const ObjectID& pet, const BasePlate& plate, const GenerationProfile& profile)
{
    return shelf.changePackage(
        pet, [&plate, &profile](ObjectPackage& current) { writeBasePlate(plate, current, profile); },
        PackageWriter::person);
}
