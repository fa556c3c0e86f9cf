#pragma once

// The drawn part of a picture, from a coarse grid of alpha values: where the drawing is, where its
// head is, how wide its feet are, how far it must drop to stand on the ground, and whether a point
// hits it. Every position is in unit coordinates: fractions of the picture, x from 0 at the left to
// 1 at the right, y from 0 at the top to 1 at the bottom.

#include "Export.h"
#include "Numbers.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace TarvelKit {

class TARVELKIT_EXPORT Silhouette {
public:
    // A cell is solid from this alpha on (127 is not solid).
    static constexpr quint8 solid = 128;

    // `columns` × `rows` alpha values, row by row, row 0 at the top. A grid that breaks this shape
    // (no columns or rows, or a count of values other than columns × rows) stands for a picture
    // with nothing drawn: a 1 × 1 transparent grid.
    Silhouette(qint64 columns, qint64 rows, std::vector<quint8> alpha);

    qint64 columns() const { return m_columns; }
    qint64 rows() const { return m_rows; }
    const std::vector<quint8>& alpha() const { return m_alpha; }

    // The smallest rectangle of cells holding every solid cell; none when nothing is solid.
    std::optional<QRectF> bounds() const;

    // Near the top of the right-hand 40 % of the drawing: the mean column (cell centres) of the
    // first row from the top that has solid cells there, at that row's top edge.
    std::optional<QPointF> head() const;

    // The horizontal extent of the solid cells in the lowest rows of the drawing: the lowest solid
    // row and `band` × the drawing's height in rows above it (at least one row above).
    std::optional<ClosedRange> footprint(double band) const;

    // How far to move the picture down so the drawing stands on `toGround`: the whole gap between
    // the drawing's bottom and `toGround` when it is more than `slack`, else 0 (also with nothing
    // drawn). With a slack of 0 or more a figure is never moved up.
    double drop(double toGround, double slack) const;

    // Whether a solid cell lies in the block of cells within `tolerance` of `point`.
    bool contains(const QPointF& point, const QSizeF& tolerance = QSizeF(0, 0)) const;

    bool operator==(const Silhouette&) const = default;

private:
    bool isSolid(qint64 row, qint64 column) const { return m_alpha[size_t(row * m_columns + column)] >= solid; }

    qint64 m_columns;
    qint64 m_rows;
    std::vector<quint8> m_alpha;
};

} // namespace TarvelKit
