#include "Cutout.h"

#include "Raster.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <opencv2/imgproc.hpp>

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
    if (width < smallestSide || height < smallestSide)
        return {};

    const cv::Mat colours(height, width, CV_8UC3, working.bits(), size_t(working.bytesPerLine()));
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
    const int insetX = width / insetDivisor, insetY = height / insetDivisor;
    mask(cv::Rect(insetX, insetY, width - 2 * insetX, height - 2 * insetY)).setTo(cv::GC_PR_FGD);
    const int border = std::max(1, std::min(width, height) / borderDivisor);
    mask.rowRange(0, border).setTo(cv::GC_BGD);
    mask.rowRange(height - border, height).setTo(cv::GC_BGD);
    mask.colRange(0, border).setTo(cv::GC_BGD);
    mask.colRange(width - border, width).setTo(cv::GC_BGD);

    cv::Mat background, foreground;
    cv::grabCut(colours, mask, cv::Rect(), background, foreground, iterations, cv::GC_INIT_WITH_MASK);

    cv::Mat subject = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
    cv::Mat labels, stats, centroids;
    const int pieces = cv::connectedComponentsWithStats(subject, labels, stats, centroids, 8, CV_32S);
    if (pieces < 2)
        return {};
    int largest = 1;
    for (int i = 2; i < pieces; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
            largest = i;
    subject = labels == largest;

    // Back to the picture's size; the edge is softened over about one working pixel, inside the
    // subject's outline (the outer half of the blur is dropped), so no rim of backdrop shows.
    QImage result(picture.size(), QImage::Format_Grayscale8);
    if (result.isNull())
        return {};
    cv::Mat full(result.height(), result.width(), CV_8UC1, result.bits(), size_t(result.bytesPerLine()));
    cv::resize(subject, full, full.size(), 0, 0, cv::INTER_LINEAR);
    const double sigma = std::max(1.0, double(picture.width()) / width);
    cv::GaussianBlur(full, full, cv::Size(), sigma);
    full.convertTo(full, -1, 2.0, -255.0);
    return result;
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
    const QImage picture = Raster::read(path);
    if (picture.isNull())
        return false;
    const auto visible = opaqueBounds(picture);
    if (!visible)
        return false;
    return visible->width() < picture.width() - 2 || visible->height() < picture.height() - 2;
}

} // namespace Cutout
