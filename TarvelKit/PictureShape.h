#pragma once

// Whether the ledge can show a picture of a given shape. A piece's still sets the box it stands in
// (its height is the piece's height, its width follows the still), and the frames of its clips
// are drawn in that box or in the box they were cut from. A picture far longer than it is wide,
// or one of whose sides ends up a few pixels across at the piece's height, shows as nothing but a
// line: installing refuses it, with the sentence that names the rule.
//
// Reads picture headers only (PictureHeader); safe on any thread.

#include "Export.h"

#include <QString>
#include <QtGlobal>
#include <optional>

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

// Throws PackageError `pictureRefused` for the first still or clip frame of the package whose
// shape the ledge cannot show: the still (by its header) and the box of each trimmed clip at the
// piece's height; each frame of a clip drawn in the whole box by its proportion. A picture whose
// header is not read by hand, or that is missing, is left to the picture checks.
TARVELKIT_EXPORT void checkPackageShapes(const ObjectPackage& package);

} // namespace TarvelKit
