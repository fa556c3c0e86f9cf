/*
 * Scans a grid of alpha cells to answer questions about the drawn part of a picture. The
 * constructor settles the grid's shape once, and the queries rely on it without further checks.
 * head, footprint and drop start from bounds and turn its fractions back into cells where they
 * need them; contains goes straight to the cells around a point.
 */
#include "Silhouette.h"

#include "Numbers.h"

#include <algorithm>
#include <cmath>

namespace TarvelKit {

namespace {

bool isWholeGrid(qint64 columns, qint64 rows, size_t count)
{
    if (columns <= 0 || rows <= 0)
        return false;
    // columns × rows == count, without overflowing.
    return quint64(columns) <= quint64(count) / quint64(rows) && quint64(columns) * quint64(rows) == count;
}

// The cells ⌊from × n⌋ … ⌊to × n⌋ cut to 0 … n − 1; none when that is empty or not a number.
std::optional<std::pair<qint64, qint64>> cellSpan(double from, double to, qint64 n)
{
    // std::max and std::min return a NaN given as their first argument, so this order carries it
    // on to the negated test, which yields none before any cast.
    const double first = std::max(std::floor(from * double(n)), 0.0);
    const double last = std::min(std::floor(to * double(n)), double(n - 1));
    if (!(first <= last))
        return std::nullopt;
    return std::make_pair(qint64(first), qint64(last));
}

} // namespace

Silhouette::Silhouette(qint64 columns, qint64 rows, std::vector<quint8> alpha)
{
    // isSolid does not check its index and results are divided by the grid's size, so the members
    // must describe a full grid of at least one cell.
    if (isWholeGrid(columns, rows, alpha.size())) {
        m_columns = columns;
        m_rows = rows;
        m_alpha = std::move(alpha);
    } else {
        m_columns = 1;
        m_rows = 1;
        m_alpha = {0};
    }
}

std::optional<QRectF> Silhouette::bounds() const
{
    // The limits start inside out so the first solid cell sets all four; right stays -1 if there
    // is none.
    qint64 left = m_columns, right = -1, top = m_rows, bottom = -1;
    for (qint64 row = 0; row < m_rows; ++row)
        for (qint64 column = 0; column < m_columns; ++column)
            if (isSolid(row, column)) {
                left = std::min(left, column);
                right = std::max(right, column);
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
    if (right < 0)
        return std::nullopt;
    const double c = double(m_columns);
    const double r = double(m_rows);
    // The + 1 takes in the last cell whole: columns 2 to 4 of 10 give x 0.2 and width 0.3.
    return QRectF(double(left) / c, double(top) / r, double(right - left + 1) / c, double(bottom - top + 1) / r);
}

std::optional<QPointF> Silhouette::head() const
{
    const auto b = bounds();
    if (!b)
        return std::nullopt;
    const double c = double(m_columns);
    // Both come from the grid itself, so they lie within 0 … columns.
    const qint64 end = nearestInt64(b->right() * c);
    // Solid columns 0 to 6 of 10 give end 7 and start ⌊4.2⌋ = 4, so columns 4 to 6 are searched.
    qint64 start = truncatedInt64(std::floor((b->right() - b->width() * 0.4) * c));
    start = std::max<qint64>(start, 0);
    if (start > end - 1)
        start = end - 1;
    for (qint64 row = 0; row < m_rows; ++row) {
        qint64 sum = 0;
        qint64 count = 0;
        for (qint64 column = start; column < end; ++column)
            if (isSolid(row, column)) {
                sum += column;
                ++count;
            }
        if (count > 0)
            return QPointF((double(sum) / double(count) + 0.5) / c, double(row) / double(m_rows));
    }
    return std::nullopt;
}

std::optional<ClosedRange> Silhouette::footprint(double band) const
{
    const auto b = bounds();
    if (!b)
        return std::nullopt;
    const qint64 bottom = nearestInt64(b->bottom() * double(m_rows)) - 1;
    // `band` comes from the caller: settle the row count in floating point before it becomes an
    // integer, so no value (not a number, infinite, huge) can overflow.
    const double wanted = std::round(band * b->height() * double(m_rows));
    // With band 0.25 and a drawing 8 rows high, depth is 2 and the loop takes three rows, the
    // lowest one included.
    const qint64 depth = wanted >= 2 ? qint64(std::min(wanted, double(m_rows))) : 1;
    qint64 smallest = m_columns, largest = -1;
    for (qint64 row = std::max<qint64>(bottom - depth, 0); row <= bottom; ++row)
        for (qint64 column = 0; column < m_columns; ++column)
            if (isSolid(row, column)) {
                smallest = std::min(smallest, column);
                largest = std::max(largest, column);
            }
    if (largest < 0)
        return std::nullopt;
    return ClosedRange{double(smallest) / double(m_columns), double(largest + 1) / double(m_columns)};
}

double Silhouette::drop(double toGround, double slack) const
{
    const auto b = bounds();
    if (!b)
        return 0;
    const double gap = toGround - b->bottom();
    return gap > slack ? gap : 0;
}

bool Silhouette::contains(const QPointF& point, const QSizeF& tolerance) const
{
    // Of 8 columns, x 0.5 with tolerance 0.125 covers 3 to 5. A point off the picture can still
    // hit if its tolerance reaches in.
    const auto across = cellSpan(point.x() - tolerance.width(), point.x() + tolerance.width(), m_columns);
    const auto down = cellSpan(point.y() - tolerance.height(), point.y() + tolerance.height(), m_rows);
    if (!across || !down)
        return false;
    for (qint64 row = down->first; row <= down->second; ++row)
        for (qint64 column = across->first; column <= across->second; ++column)
            if (isSolid(row, column))
                return true;
    return false;
}

} // namespace TarvelKit
