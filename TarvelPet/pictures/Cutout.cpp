#include "Cutout.h"

#include "Raster.h"

#include <QColorSpace>
#include <QCoreApplication>

QString CutoutError::describe() const
{
    return QStringLiteral("Couldn't find anything to cut out.");
}

QString CutoutError::message() const
{
    return QCoreApplication::translate("Cutout", "Couldn't find anything to cut out.");
}

namespace {

// The band of the working copy that is certainly background, and the inset of the centred
// rectangle that is probably the subject, as fractions of the shorter side and of each side.
constexpr int borderDivisor = 64;
constexpr int insetDivisor = 8;

// Below this many pixels on a side GrabCut has too little to learn from.
constexpr int smallestSide = 16;

// A working copy whose every channel stays this close to its mean (standard deviation, in 8-bit
// levels) is one colour: nothing stands out of it, and GrabCut, whose graph then has the same
// weight on every edge, can take tens of seconds to say so.
constexpr double plainSpread = 2.0;

bool isPlain(const QImage& rgb)
{
    double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = line[x * 3 + c];
                sum[c] += v;
                squares[c] += v * v;
            }
    }
    const double n = double(rgb.width()) * rgb.height();
    for (int c = 0; c < 3; ++c) {
        const double mean = sum[c] / n;
        if (squares[c] / n - mean * mean > plainSpread * plainSpread)
            return false;
    }
    return true;
}

[[noreturn]] void nothingFound()
{
    throw CutoutError(CutoutError::Kind::nothingFound);
}

} // namespace

QImage GrabCutSegmenter::foregroundMask(const QImage& picture) const
{
    if (picture.isNull())
        return {};
    QImage working = picture;
    if (std::max(picture.width(), picture.height()) > workingSide)
        working = picture.scaled(workingSide, workingSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    working = working.convertToFormat(QImage::Format_RGB888);
    const int width = working.width(), height = working.height();
    if (width < smallestSide || height < smallestSide || isPlain(working))
        return {};

    // GrabCut runs in a picture decoder, under its memory and CPU limits and the deadline: a
    // picture it cannot settle on ends there, as nothing found.
    return Raster::foregroundMask(working, picture.size(), iterations, borderDivisor, insetDivisor);
}

namespace Cutout {

const Segmenter& defaultSegmenter()
{
    static const GrabCutSegmenter segmenter;
    return segmenter;
}

QImage cut(const QImage& image, const Segmenter& segmenter)
{
    QImage picture = Raster::normalized(image);
    if (picture.isNull())
        nothingFound();
    QImage mask = segmenter.foregroundMask(picture);
    if (mask.isNull() || mask.size() != picture.size())
        nothingFound();
    if (mask.format() != QImage::Format_Grayscale8)
        mask.convertTo(QImage::Format_Grayscale8);

    qint64 covered = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            covered += m[x] >= 128;
    }
    const double coverage = double(covered) / (double(mask.width()) * mask.height());
    if (coverage < minimumCoverage || coverage > maximumCoverage)
        nothingFound();

    picture.detach();
    for (int y = 0; y < picture.height(); ++y) {
        uchar* p = picture.scanLine(y);
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x, p += 4) {
            const unsigned keep = m[x];
            for (int channel = 0; channel < 4; ++channel)
                p[channel] = uchar((p[channel] * keep + 127) / 255);
        }
    }
    if (!picture.colorSpace().isValid())
        picture.setColorSpace(QColorSpace::SRgb);
    return picture;
}

std::optional<QRect> opaqueBounds(const QImage& image)
{
    return Raster::opaqueBounds(image, 16);
}

bool hasTransparentMargins(const QString& path)
{
    try {
        return hasTransparentMargins(Raster::image(path, marginCheckSide));
    } catch (const RasterError&) {
        return false;
    }
}

bool hasTransparentMargins(const QImage& picture)
{
    if (picture.isNull())
        return false;
    const auto visible = opaqueBounds(picture);
    if (!visible)
        return false;
    return visible->width() < picture.width() - 2 || visible->height() < picture.height() - 2;
}

} // namespace Cutout
