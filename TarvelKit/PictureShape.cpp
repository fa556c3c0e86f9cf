#include "PictureShape.h"

#include "ObjectPackage.h"
#include "PictureHeader.h"

#include <algorithm>

namespace TarvelKit {

namespace {

// The rule a picture of `width` × `height` pixels drawn `heightUnits` tall breaks, as the end of
// the sentence that refuses it; none when it breaks none.
std::optional<QString> brokenRule(qint64 width, qint64 height, std::optional<double> heightUnits)
{
    const qint64 shorter = std::min(width, height), longer = std::max(width, height);
    if (shorter < 1 || longer > shorter * mostPictureAspect)
        return QStringLiteral("one side is more than %1 times the other").arg(mostPictureAspect);
    if (heightUnits) {
        // Drawn `heightUnits` tall, its width following its proportion.
        const double tall = *heightUnits * referenceUnitPixels;
        const double wide = tall * double(width) / double(height);
        if (std::min(tall, wide) < fewestPictureSidePixels)
            return QStringLiteral("a side would be under %1 pixels at the piece's size").arg(fewestPictureSidePixels);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> pictureShapeRefusal(qint64 width, qint64 height, std::optional<double> heightUnits,
                                           const QString& inside)
{
    if (const auto rule = brokenRule(width, height, heightUnits))
        return QStringLiteral("Its picture %1 is too thin to show: %2.").arg(inside, *rule);
    return std::nullopt;
}

std::set<QString> shapedPictures(const ObjectPackage& package)
{
    std::set<QString> out{package.manifest.look.still};
    for (const auto& [name, clip] : package.manifest.look.clips)
        out.insert(clip.sheet);
    return out;
}

void checkPackageShapes(const ObjectPackage& package, const PackagePictureSizes& sizes)
{
    const auto& manifest = package.manifest;
    const double height = manifest.size.height;
    if (const auto still = sizes.find(manifest.look.still); still != sizes.end())
        if (auto refusal = pictureShapeRefusal(still->second.width(), still->second.height(), height, manifest.look.still))
            throw PackageError::pictureRefused(*refusal);
    for (const auto& [name, clip] : manifest.look.clips) {
        if (clip.box && clip.places) {
            // Trimmed frames stand in the box they were cut from, as tall as the piece: the box must
            // show. The trimmed frames may be anything down to a pixel (a frame with nothing drawn
            // keeps one).
            if (const auto rule = brokenRule(clip.box->width, clip.box->height, height))
                throw PackageError::pictureRefused(
                    QStringLiteral("Its picture %1 has frames too thin to show: %2.").arg(clip.sheet, *rule));
            continue;
        }
        // Whole frames are stretched over the still's box: only their proportion counts, as they
        // are cut from the sheet. A frame wholly outside it shows nothing at all.
        const auto sheet = sizes.find(clip.sheet);
        for (const FrameRect& frame : clip.frames) {
            qint64 width = frame.width, tall = frame.height;
            if (sheet != sizes.end()) {
                const qint64 sheetWidth = sheet->second.width(), sheetHeight = sheet->second.height();
                if (frame.x >= sheetWidth || frame.y >= sheetHeight)
                    continue;
                width = std::min(width, sheetWidth - frame.x);
                tall = std::min(tall, sheetHeight - frame.y);
            }
            if (const auto rule = brokenRule(width, tall, std::nullopt))
                throw PackageError::pictureRefused(
                    QStringLiteral("Its picture %1 has a frame too thin to show: %2.").arg(clip.sheet, *rule));
        }
    }
}

} // namespace TarvelKit
