/*
 * Works out which tiles of a row stay visible when they do not fit its width. The free functions
 * do the arithmetic; the object holds the inputs, and its getters compute from them on every call,
 * so there is no cached result to keep in step. The setters go through assign, which announces a
 * change of any input with the one changed signal.
 */
#include "TileRowFolding.h"

#include <algorithm>
#include <cmath>

namespace tileRow {

int capacity(double available, double tileWidth, double spacing)
{
    const double width = std::isfinite(available) ? available : 0;
    // n tiles need n widths but only n - 1 gaps, so one gap is added to the space before dividing.
    // If a tile with its extra takes 90, the spacing is 10 and 390 is available, 400 / 100 gives
    // 4.
    const double fitting = (width + spacing) / (tileWidth + captionExtra + spacing);
    if (!(fitting >= 1)) // also NaN
        return 1;
    // The cap keeps the conversion to int in range when the divisor is tiny or zero.
    return int(std::min(std::floor(fitting), 1e6));
}

std::vector<int> collapsedItems(int count, int selected, int capacity)
{
    // One place is left free, but at least one item is shown if there are any. With count 10,
    // capacity 4 and selected 7, taken is 3 and the list 0, 1, 2 becomes 0, 1, 7. A selection of
    // -1 or past the end changes nothing.
    const int taken = std::min(std::max(capacity - 1, 1), std::max(count, 0));
    std::vector<int> shown;
    for (int index = 0; index < taken; ++index)
        shown.push_back(index);
    if (selected >= taken && selected < count && !shown.empty())
        shown.back() = selected;
    return shown;
}

} // namespace tileRow

template <typename T>
void TileRowFolding::assign(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void TileRowFolding::setCount(int count) { assign(m_count, std::max(count, 0)); }
void TileRowFolding::setSelectedIndex(int index) { assign(m_selected, index); }
void TileRowFolding::setTileWidth(double width) { assign(m_tileWidth, width); }
void TileRowFolding::setSpacing(double spacing) { assign(m_spacing, spacing); }
void TileRowFolding::setAvailable(double available) { assign(m_available, available); }
void TileRowFolding::setExpanded(bool expanded) { assign(m_expanded, expanded); }

int TileRowFolding::capacity() const { return tileRow::capacity(m_available, m_tileWidth, m_spacing); }

bool TileRowFolding::wrapped() const { return m_expanded || capacity() >= m_count; }

QList<int> TileRowFolding::shownIndices() const
{
    // Describes the folded row whatever wrapped() says: with 4 tiles and capacity 4 it lists
    // three, although wrapped() is true.
    const std::vector<int> shown = tileRow::collapsedItems(m_count, m_selected, capacity());
    return QList<int>(shown.begin(), shown.end());
}

int TileRowFolding::hiddenCount() const
{
    return m_count - int(tileRow::collapsedItems(m_count, m_selected, capacity()).size());
}

// True only when folding the row again would hide something.
bool TileRowFolding::showsFewer() const { return m_expanded && capacity() < m_count; }

#include "moc_TileRowFolding.cpp"
