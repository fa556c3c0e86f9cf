#include "StageHitTest.h"

#include "life/Life.h"
#include "life/ObjectArt.h"
#include "stage/StageGeometry.h"
#include "stage/StageInteraction.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<StageTarget> pieceTarget(const StageHitPiece& piece, const QPointF& p)
{
    const QRectF& rect = piece.frame;
    const QRectF grown = rect.adjusted(-stageHitTolerance, -stageHitTolerance, stageHitTolerance, stageHitTolerance);
    if (!containsHalfOpen(grown, p))
        return std::nullopt;
    const double width = std::max(rect.width(), 1.0);
    const double height = std::max(rect.height(), 1.0);
    double nx = (p.x() - rect.left()) / width;
    const double ny = (p.y() - rect.top()) / height;
    if (piece.mirrored)
        nx = 1 - nx;
    const QPointF unit(nx, ny);

    if (piece.toolScreen && containsHalfOpen(*piece.toolScreen, unit)) {
        const QRectF& s = *piece.toolScreen;
        if (!piece.controls)
            return StageTarget::object(piece.id);
        const QPointF onScreen((nx - s.left()) / s.width(), (ny - s.top()) / s.height());
        const bool onControl = std::any_of(piece.controls->begin(), piece.controls->end(),
                                           [&](const QRectF& c) { return containsHalfOpen(c, onScreen); });
        return onControl ? StageTarget::screen(piece.id) : StageTarget::object(piece.id);
    }
    if (piece.silhouette
        && piece.silhouette->contains(unit, QSizeF(stageHitTolerance / width, stageHitTolerance / height)))
        return StageTarget::object(piece.id);
    return std::nullopt;
}

} // namespace

std::optional<StageTarget> stageTarget(const StageHitScene& scene, const QPointF& point)
{
    // The bubble views lie above every piece, so a shown alert takes the point wherever it is drawn.
    for (auto it = scene.alerts.rbegin(); it != scene.alerts.rend(); ++it)
        if (containsHalfOpen(it->frame, point))
            return StageTarget::bubble(it->owner);
    for (auto it = scene.pieces.rbegin(); it != scene.pieces.rend(); ++it)
        if (auto target = pieceTarget(*it, point))
            return target;
    return std::nullopt;
}

namespace {

// Points this close to an edge of a target are left out of the region: the hit test's own arithmetic
// may put them on either side.
constexpr double edgeSlack = 1e-9;

// The pixel runs of each row of a window, gathered from closed stage intervals.
class PixelRows {
public:
    PixelRows(QPointF origin, double ratio, QSize pixels)
        : m_origin(origin), m_ratio(ratio), m_pixels(pixels), m_rows(size_t(std::max(pixels.height(), 0)))
    {
    }

    // The pixels whose points lie in [x0, x1] × [y0, y1] (stage coordinates), less the slack.
    void add(double x0, double x1, double y0, double y1)
    {
        const auto [from, to] = span(x0, x1, m_origin.x(), m_pixels.width());
        const auto [top, bottom] = span(y0, y1, m_origin.y(), m_pixels.height());
        if (from >= to)
            return;
        for (int j = top; j < bottom; ++j)
            m_rows[size_t(j)].emplace_back(from, to);
    }

    std::vector<QRect> bands()
    {
        for (auto& row : m_rows) {
            std::sort(row.begin(), row.end());
            std::vector<std::pair<int, int>> merged;
            for (const auto& run : row) {
                if (!merged.empty() && run.first <= merged.back().second)
                    merged.back().second = std::max(merged.back().second, run.second);
                else
                    merged.push_back(run);
            }
            row.swap(merged);
        }
        std::vector<QRect> result;
        const int height = int(m_rows.size());
        for (int y = 0; y < height;) {
            int end = y + 1;
            while (end < height && m_rows[size_t(end)] == m_rows[size_t(y)])
                ++end;
            for (const auto& [from, to] : m_rows[size_t(y)])
                result.emplace_back(from, y, to - from, end - y);
            y = end;
        }
        return result;
    }

private:
    // The pixels i with a ≤ i / ratio − offset ≤ b, within 0 … limit; empty as from ≥ to.
    std::pair<int, int> span(double a, double b, double offset, int limit) const
    {
        const double from = std::ceil((a + offset + edgeSlack) * m_ratio);
        const double to = std::floor((b + offset - edgeSlack) * m_ratio) + 1;
        if (!(from < to)) // also not a number
            return {0, 0};
        return {int(std::clamp(from, 0.0, double(limit))), int(std::clamp(to, 0.0, double(limit)))};
    }

    QPointF m_origin;
    double m_ratio;
    QSize m_pixels;
    std::vector<std::vector<std::pair<int, int>>> m_rows;
};

// A piece's points that hit it: within its frame grown by the tolerance, on its tool screen or within
// the tolerance of a solid cell of its silhouette.
void addPiece(PixelRows& rows, const StageHitPiece& piece)
{
    const QRectF& rect = piece.frame;
    const double t = stageHitTolerance;
    const double gx0 = rect.left() - t, gx1 = rect.right() + t, gy0 = rect.top() - t, gy1 = rect.bottom() + t;
    const double width = std::max(rect.width(), 1.0), height = std::max(rect.height(), 1.0);
    // Unit x from … to on the picture, as a stage interval (mirrored pictures read right to left).
    const auto across = [&](double from, double to) {
        return piece.mirrored ? std::pair(rect.left() + width * (1 - to), rect.left() + width * (1 - from))
                              : std::pair(rect.left() + width * from, rect.left() + width * to);
    };
    const auto add = [&](std::pair<double, double> x, double y0, double y1) {
        rows.add(std::max(x.first, gx0), std::min(x.second, gx1), std::max(y0, gy0), std::min(y1, gy1));
    };
    if (piece.toolScreen) {
        const QRectF& s = *piece.toolScreen;
        add(across(s.left(), s.right()), rect.top() + height * s.top(), rect.top() + height * s.bottom());
    }
    if (!piece.silhouette)
        return;
    const TarvelKit::Silhouette& silhouette = *piece.silhouette;
    const qint64 columns = silhouette.columns(), lines = silhouette.rows();
    const double tx = t / width, ty = t / height;
    for (qint64 row = 0; row < lines; ++row) {
        const double y0 = rect.top() + height * (double(row) / double(lines) - ty);
        const double y1 = rect.top() + height * (double(row + 1) / double(lines) + ty);
        for (qint64 column = 0; column < columns;) {
            if (silhouette.alpha()[size_t(row * columns + column)] < TarvelKit::Silhouette::solid) {
                ++column;
                continue;
            }
            qint64 end = column + 1;
            while (end < columns && silhouette.alpha()[size_t(row * columns + end)] >= TarvelKit::Silhouette::solid)
                ++end;
            add(across(double(column) / double(columns) - tx, double(end) / double(columns) + tx), y0, y1);
            column = end;
        }
    }
}

} // namespace

std::vector<QRect> stageHitRegion(const StageHitScene& scene, QPointF origin, double ratio, QSize pixels)
{
    PixelRows rows(origin, ratio > 0 ? ratio : 1, pixels);
    for (const StageHitBubble& bubble : scene.alerts)
        rows.add(bubble.frame.left(), bubble.frame.right(), bubble.frame.top(), bubble.frame.bottom());
    for (const StageHitPiece& piece : scene.pieces)
        addPiece(rows, piece);
    return rows.bands();
}

StageHitPiece stageHitPiece(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life* life,
                            const StageGeometry& geometry, const StageInteraction& interaction,
                            std::optional<int> window)
{
    std::optional<Life::Moment> moment;
    if (life)
        moment = life->currentMoment();
    double x = moment ? moment->x : instance.placement.x;
    if (const auto& carry = interaction.carry(); carry && carry->id == instance.id())
        x = carry->x;

    StageHitPiece piece;
    piece.id = instance.id();
    piece.frame = geometry.pieceFrame(instance, package, ObjectArt::aspectRatio(package), x, 0.5);
    piece.mirrored = (moment && moment->facingLeft) != instance.placement.flipped;
    piece.silhouette = ObjectArt::silhouette(package, moment ? moment->frame : std::nullopt);
    piece.toolScreen = ObjectArt::toolScreen(package);
    if (piece.toolScreen && window) {
        QList<QRectF> controls;
        if (const auto byWindow = interaction.toolControls.constFind(instance.id());
            byWindow != interaction.toolControls.constEnd())
            controls = byWindow->value(*window);
        piece.controls = std::move(controls);
    }
    return piece;
}
