#pragma once

// Whether the ledge can show a picture of a given shape. A piece's still sets the box it stands in
// (its height is the piece's height, its width follows the still), and the frames of its clips
// are drawn in that box or in the box they were cut from. A picture far longer than it is wide,
// or one of whose sides ends up a few pixels across at the piece's height, shows as nothing but a
// line: installing refuses it, with the sentence that names the rule.
//
// Reads no picture itself: the sizes come from the install's picture check (checkPackagePictures),
// which has them measured by the app's decoder, or by the header readers where no decoder is
// given. Safe on any thread.

#include "Export.h"
#include "Look.h"
#include "PictureHeader.h"

#include <QSize>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <set>

namespace TarvelKit {

class ObjectPackage;

// The most one side of a still or a frame may be longer than the other.
inline constexpr qint64 mostPictureAspect = 32;
// The fewest pixels a side of a still, or of the box a clip's frames were cut from, may take
// on a reference ledge.
inline constexpr double fewestPictureSidePixels = 4;
// The pixels one unit of a piece's height takes on that reference ledge: a piece one unit tall
// stands one and a half dock heights high on the resting 84-pixel dock.
inline constexpr double referenceUnitPixels = 126;

// The sentence refusing a picture of `width` × `height` pixels (`inside`: its path inside the
// package) drawn `heightUnits` of a piece's height tall; none when the ledge can show it. Without
// a height only the proportion counts. "Its picture look/still.png is too thin to show: one side
// is more than 32 times the other."
TARVELKIT_EXPORT std::optional<QString> pictureShapeRefusal(qint64 width, qint64 height,
                                                            std::optional<double> heightUnits, const QString& inside);

// The pictures a package shows whatever they are named, by path inside the package: its still, its
// pose pictures and the sheets of its clips. The install has each of them measured
// (checkPackagePictures).
TARVELKIT_EXPORT std::set<QString> shapedPictures(const ObjectPackage& package);

// Whether a frame lies wholly inside a sheet of `sheet` pixels.
TARVELKIT_EXPORT bool frameInside(const FrameRect& frame, QSize sheet);

// Throws PackageError `pictureRefused` for the first picture or clip frame of the package the
// ledge cannot show: the still at its measured size and the box of each trimmed clip at the
// piece's height; each pose picture, and each frame of a clip drawn in the whole box, by its
// proportion. A frame that does not lie wholly inside its sheet, as measured, is refused with a
// sentence naming its clip ("Its clip walk has a frame reaching past its picture look/sheet.png,
// which is 256 × 64 pixels."). `sizes` are the sizes checkPackagePictures measured; a picture it
// did not measure (missing, or no picture) is left to the picture checks.
TARVELKIT_EXPORT void checkPackageShapes(const ObjectPackage& package, const PackagePictureSizes& sizes);

} // namespace TarvelKit
