#pragma once

// Which tiles a row of equal tiles shows. A row that has room for all its tiles shows them all;
// one that has not shows as many as fit, keeps the selected tile among them, and gives its last
// slot to a "More" tile that unfolds the row into a wrapped block of every tile (with a "Show
// Fewer" link to fold it again). A slot is a tile plus 14 points, the width of the More tile's
// caption.
//
// The arithmetic is in the namespace `tileRow` (pure, over item indices). `TileRowFolding` is the
// QML side of it: the view DSTileRow.qml sets the number of items, the selected index, the tile
// metrics and the width it measured, and reads what to show. It never changes the selection, and
// `expanded` changes only when the view asks. Main thread.

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace tileRow {

inline constexpr double captionExtra = 14; // a slot is this much wider than a tile

// How many slots fit into `available`: (available + spacing) / (tileWidth + 14 + spacing),
// truncated, at least 1. A width that is not finite counts as no width.
int capacity(double available, double tileWidth, double spacing);

// The indices of the items a folded row shows, in order: the first max(capacity − 1, 1) items,
// with the selected item in place of the last of them when it is not among them. `selected` is
// the selected item's index, or −1 when nothing is selected or the selection is not an item.
std::vector<int> collapsedItems(int count, int selected, int capacity);

} // namespace tileRow

class TileRowFolding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs, set by the view.
    // The number of items.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    // The selected item's index; −1 for none (also for a selection that is not among the items).
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY changed)
    Q_PROPERTY(double tileWidth READ tileWidth WRITE setTileWidth NOTIFY changed)
    // Gap between neighbouring tiles, folded or wrapped.
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY changed)
    // The width the row was last measured at; 0 until the first measurement.
    Q_PROPERTY(double available READ available WRITE setAvailable NOTIFY changed)
    // Whether the row is unfolded; false at first. Changed by the More tile and the link.
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)

    // Outputs.
    Q_PROPERTY(int capacity READ capacity NOTIFY changed)
    // true: every tile in a wrapped block; false: the folded row and the More tile.
    Q_PROPERTY(bool wrapped READ wrapped NOTIFY changed)
    // The indices of the tiles of the folded row (the More tile not counted).
    Q_PROPERTY(QList<int> shownIndices READ shownIndices NOTIFY changed)
    // The number the More tile shows after "+": the items the folded row leaves out.
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    // Whether the "Show Fewer" link is shown: unfolded while not every tile fits in one row.
    Q_PROPERTY(bool showsFewer READ showsFewer NOTIFY changed)
public:
    using QObject::QObject;

    int count() const { return m_count; }
    void setCount(int count);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    double tileWidth() const { return m_tileWidth; }
    void setTileWidth(double width);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    double available() const { return m_available; }
    void setAvailable(double available);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    int capacity() const;
    bool wrapped() const;
    QList<int> shownIndices() const;
    int hiddenCount() const;
    bool showsFewer() const;

signals:
    void changed();

private:
    template <typename T>
    void assign(T& field, T value);

    int m_count = 0;
    int m_selected = -1;
    double m_tileWidth = 0;
    double m_spacing = 0;
    double m_available = 0;
    bool m_expanded = false;
};
