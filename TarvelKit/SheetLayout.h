#pragma once

// Where the frames of a clip go on a sprite sheet: equal frames in a grid at most 8 across, or
// frames of different sizes packed in rows with one pixel between neighbours and between rows.

#include "Look.h"

#include <vector>

namespace TarvelKit {

namespace SheetLayout {

// Frames of a packed sheet and the sheet's size.
struct Packed {
    std::vector<FrameRect> frames;
    FrameSize size;

    bool operator==(const Packed&) const = default;
};

// 1 below two frames, else the count, at most 8.
TARVELKIT_EXPORT qint64 columns(qint64 count);

// Frame i at (width × (i mod c), height × ⌊i / c⌋), filled row by row from the top left. No frames
// for a count of 0 or less.
TARVELKIT_EXPORT std::vector<FrameRect> frames(qint64 count, qint64 width, qint64 height);

// The grid's size; always at least one row, so 0 frames still give one.
TARVELKIT_EXPORT FrameSize size(qint64 count, qint64 width, qint64 height);

// Left to right in rows no wider than `width`, a new row only when a frame would cross the right
// edge of a row that already has one; a wider frame sits alone and widens the sheet. The sheet is
// at least 1 × 1.
TARVELKIT_EXPORT Packed pack(const std::vector<FrameSize>& sizes, qint64 width);

} // namespace SheetLayout

} // namespace TarvelKit
