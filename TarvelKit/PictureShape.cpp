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
    const Look& look = package.manifest.look;
    std::set<QString> out{look.still};
    for (const auto& [pose, path] : look.poses)
        out.insert(path);
    for (const auto& [name, clip] : look.clips)
        out.insert(clip.sheet);
    return out;
}

bool frameInside(const FrameRect& frame, QSize sheet)
{
    // Written so that no sum can overflow, whatever the manifest says.
    return frame.x >= 0 && frame.y >= 0 && frame.width >= 1 && frame.height >= 1 && frame.x < sheet.width()
           && frame.y < sheet.height() && frame.width <= sheet.width() - frame.x && frame.height <= sheet.height() - frame.y;
}

void checkPackageShapes(const ObjectPackage& package, const PackagePictureSizes& sizes)
{
    const auto& manifest = package.manifest;
    const double height = manifest.size.height;
    if (const auto still = sizes.find(manifest.look.still); still != sizes.end())
        if (auto refusal = pictureShapeRefusal(still->second.width(), still->second.height(), height, manifest.look.still))
            throw PackageError::pictureRefused(*refusal);
    // A pose picture is drawn in the box the still sets, as a whole frame is: only its proportion
    // counts.
    for (const auto& [pose, path] : manifest.look.poses)
        if (const auto picture = sizes.find(path); picture != sizes.end())
            if (auto refusal = pictureShapeRefusal(picture->second.width(), picture->second.height(), std::nullopt, path))
                throw PackageError::pictureRefused(*refusal);
    for (const auto& [name, clip] : manifest.look.clips) {
        // Every frame is cut from its sheet at exactly its four numbers: one reaching past the
        // sheet asks the drawing for pixels the sheet does not hold.
        if (const auto sheet = sizes.find(clip.sheet); sheet != sizes.end())
            for (const FrameRect& frame : clip.frames)
                if (!frameInside(frame, sheet->second))
                    throw PackageError::pictureRefused(
                        QStringLiteral("Its clip %1 has a frame reaching past its picture %2, which is %3 × %4 pixels.")
                            .arg(name, clip.sheet)
                            .arg(sheet->second.width())
                            .arg(sheet->second.height()));
        if (clip.box && clip.places) {
            // Trimmed frames stand in the box they were cut from, as tall as the piece: the box must
            // show. The trimmed frames may be anything down to a pixel (a frame with nothing drawn
            // keeps one).
            if (const auto rule = brokenRule(clip.box->width, clip.box->height, height))
                throw PackageError::pictureRefused(
                    QStringLiteral("Its picture %1 has frames too thin to show: %2.").arg(clip.sheet, *rule));
            continue;
        }
        // Whole frames are stretched over the still's box: only their proportion counts.
        for (const FrameRect& frame : clip.frames)
            if (const auto rule = brokenRule(frame.width, frame.height, std::nullopt))
                throw PackageError::pictureRefused(
                    QStringLiteral("Its picture %1 has a frame too thin to show: %2.").arg(clip.sheet, *rule));
    }
}

} // namespace TarvelKit
