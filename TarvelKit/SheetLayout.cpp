/*
 * Places frames on a sheet in two ways: an even grid, where one column count decides both the
 * positions and the sheet size, and rows filled greedily in the given order.
 */
#include "SheetLayout.h"

#include <algorithm>

namespace TarvelKit::SheetLayout {

qint64 columns(qint64 count)
{
    return count < 2 ? 1 : std::min<qint64>(count, 8);
}

std::vector<FrameRect> frames(qint64 count, qint64 width, qint64 height)
{
    std::vector<FrameRect> out;
    if (count <= 0)
        return out;
    const qint64 c = columns(count);
    out.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        out.emplace_back(width * (i % c), height * (i / c), width, height);
    return out;
}

FrameSize size(qint64 count, qint64 width, qint64 height)
{
    const qint64 c = columns(count);
    // Ten frames make 8 columns and 2 rows.
    qint64 rows = count > 0 ? count / c + (count % c != 0 ? 1 : 0) : 0; // ⌈count / c⌉
    if (rows < 2)
        rows = 1;
    return FrameSize(width * c, height * rows);
}

Packed pack(const std::vector<FrameSize>& sizes, qint64 width)
{
    Packed out;
    qint64 x = 0;
    qint64 y = 0;
    qint64 rowHeight = 0;
    qint64 sheetWidth = 1;
    out.frames.reserve(sizes.size());
    for (const auto& s : sizes) {
        // x already holds the gap after the last frame. At width 10, frames of 4 and 5 share a row
        // (5 + 5), while 4 and 6 do not.
        if (x > 0 && x + s.width > width) {
            y += rowHeight + 1;
            x = 0;
            rowHeight = 0;
        }
        out.frames.emplace_back(x, y, s.width, s.height);
        sheetWidth = std::max(sheetWidth, x + s.width);
        rowHeight = std::max(rowHeight, s.height);
        x += s.width + 1;
    }
    out.size = FrameSize(sheetWidth, std::max<qint64>(y + rowHeight, 1));
    return out;
}

} // namespace TarvelKit::SheetLayout
