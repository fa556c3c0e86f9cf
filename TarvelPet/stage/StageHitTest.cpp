#include "StageHitTest.h"

#include "life/Life.h"
#include "life/ObjectArt.h"
#include "stage/StageGeometry.h"
#include "stage/StageInteraction.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <QHash>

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

// Pixel runs [from, to) of the window's rows, gathered from closed stage intervals.
class PixelRuns {
public:
    PixelRuns(QPointF origin, double ratio, QSize pixels, std::vector<StageHitRun>& out)
        : m_origin(origin), m_ratio(ratio), m_pixels(pixels), m_out(out)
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
            m_out.push_back({j, from, to});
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
    std::vector<StageHitRun>& m_out;
};

// Runs sorted by row, then by column: the runs of a row that touch or overlap joined.
void joinRuns(std::vector<StageHitRun>& runs)
{
    size_t kept = 0;
    for (const StageHitRun& run : runs) {
        if (kept > 0 && runs[kept - 1].row == run.row && run.from <= runs[kept - 1].to)
            runs[kept - 1].to = std::max(runs[kept - 1].to, run.to);
        else
            runs[kept++] = run;
    }
    runs.resize(kept);
}

// Sorted by row, then by column. A piece's runs lie on a few hundred rows and come out of its
// silhouette nearly in order: they are dealt out by row (a counting sort), and only each row's few
// runs are sorted by column.
void sortRuns(std::vector<StageHitRun>& runs)
{
    if (runs.size() < 2)
        return;
    const auto byRow = [](const StageHitRun& a, const StageHitRun& b) { return a.row < b.row; };
    const auto [low, high] = std::minmax_element(runs.begin(), runs.end(), byRow);
    const qint64 rows = qint64(high->row) - qint64(low->row) + 1;
    if (rows > qint64(runs.size()) * 4 + 4096) { // scattered far apart: a plain sort
        std::sort(runs.begin(), runs.end());
        return;
    }
    const int first = low->row;
    // Kept between calls: the region is worked out again and again while pieces move.
    static thread_local std::vector<size_t> starts;
    static thread_local std::vector<StageHitRun> dealt;
    starts.assign(size_t(rows) + 1, 0);
    for (const StageHitRun& run : runs)
        ++starts[size_t(run.row - first) + 1];
    for (size_t r = 1; r < starts.size(); ++r)
        starts[r] += starts[r - 1];
    dealt.resize(runs.size());
    for (const StageHitRun& run : runs)
        dealt[starts[size_t(run.row - first)]++] = run;
    // Each row's runs now end where the next row's begin.
    size_t begin = 0;
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
        const size_t end = starts[r];
        if (end - begin > 1)
            std::sort(dealt.begin() + std::ptrdiff_t(begin), dealt.begin() + std::ptrdiff_t(end));
        begin = end;
    }
    runs.swap(dealt);
}

// Sorted by row, then by column, with the runs of a row that touch or overlap joined.
void mergeRuns(std::vector<StageHitRun>& runs)
{
    sortRuns(runs);
    joinRuns(runs);
}

// Merged runs as YX-banded rectangles: rows next to each other with the same runs make one band.
std::vector<QRect> bandsOf(const std::vector<StageHitRun>& runs)
{
    std::vector<QRect> result;
    // [begin, end) of each row's runs, in row order.
    std::vector<std::pair<size_t, size_t>> rows;
    for (size_t i = 0; i < runs.size();) {
        size_t end = i + 1;
        while (end < runs.size() && runs[end].row == runs[i].row)
            ++end;
        rows.emplace_back(i, end);
        i = end;
    }
    const auto same = [&](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
        if (a.second - a.first != b.second - b.first)
            return false;
        for (size_t k = 0; k < a.second - a.first; ++k)
            if (runs[a.first + k].from != runs[b.first + k].from || runs[a.first + k].to != runs[b.first + k].to)
                return false;
        return true;
    };
    for (size_t r = 0; r < rows.size();) {
        size_t end = r + 1;
        while (end < rows.size() && runs[rows[end].first].row == runs[rows[end - 1].first].row + 1
               && same(rows[end], rows[r]))
            ++end;
        const int top = runs[rows[r].first].row;
        const int height = runs[rows[end - 1].first].row - top + 1;
        for (size_t k = rows[r].first; k < rows[r].second; ++k)
            result.emplace_back(runs[k].from, top, runs[k].to - runs[k].from, height);
        r = end;
    }
    return result;
}

// A piece's points that hit it: within its frame grown by the tolerance, on its tool screen or within
// the tolerance of a solid cell of its silhouette.
void addPiece(PixelRuns& rows, const StageHitPiece& piece)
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
    StageHitRegionCache cache;
    return cache.region(scene, origin, ratio, pixels);
}

namespace {

// What a piece's runs depend on, boiled down: equal pieces have equal keys.
size_t pieceKey(const StageHitPiece& piece)
{
    size_t seed = qHashMulti(0, piece.frame.x(), piece.frame.y(), piece.frame.width(), piece.frame.height(),
                             piece.mirrored);
    if (piece.silhouette) {
        const auto& alpha = piece.silhouette->alpha();
        seed = qHashMulti(seed, piece.silhouette->columns(), qHashBits(alpha.data(), alpha.size()));
    }
    return seed;
}

// The pixels both lists of runs hold (each sorted by row, then column, and joined).
std::vector<StageHitRun> commonRuns(const std::vector<StageHitRun>& a, const std::vector<StageHitRun>& b)
{
    std::vector<StageHitRun> out;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].row != b[j].row) {
            (a[i].row < b[j].row ? i : j)++;
            continue;
        }
        const int from = std::max(a[i].from, b[j].from), to = std::min(a[i].to, b[j].to);
        if (from < to)
            out.push_back({a[i].row, from, to});
        (a[i].to < b[j].to ? i : j)++;
    }
    return out;
}

qint64 pixelCount(const std::vector<StageHitRun>& runs)
{
    qint64 n = 0;
    for (const StageHitRun& run : runs)
        n += run.to - run.from;
    return n;
}

} // namespace

const std::vector<QRect>& StageHitRegionCache::region(const StageHitScene& scene, QPointF origin, double ratio,
                                                      QSize pixels)
{
    return build(scene, origin, ratio, pixels, std::nullopt);
}

const std::vector<QRect>& StageHitRegionCache::steadyRegion(const StageHitScene& scene, QPointF origin, double ratio,
                                                            QSize pixels, double now)
{
    return build(scene, origin, ratio, pixels, now);
}

const std::vector<StageHitRun>& StageHitRegionCache::steadyRuns(Recent& recent, const StageHitPiece& piece,
                                                                const std::shared_ptr<Kept>& kept, double now,
                                                                bool& changed)
{
    // After every call `runs` holds the pixels all of `seen`'s pictures take.
    const auto exact = [&]() -> const std::vector<StageHitRun>& {
        recent.seen.assign(1, {kept, now});
        changed = changed || recent.runs != kept->runs;
        recent.runs = kept->runs;
        return recent.runs;
    };
    // Tool screens and their controls change with the tool's page, not with an idle loop.
    if (recent.id != piece.id || recent.frame != piece.frame || recent.mirrored != piece.mirrored || piece.toolScreen) {
        recent.id = piece.id;
        recent.frame = piece.frame;
        recent.mirrored = piece.mirrored;
        recent.seen.clear();
        return exact();
    }
    const bool known = std::any_of(recent.seen.begin(), recent.seen.end(), [&](const auto& seen) { return seen.first == kept; });
    const size_t before = recent.seen.size();
    std::erase_if(recent.seen, [&](const auto& seen) { return seen.first != kept && seen.second < now - steadyMemory; });
    // The same pictures as last time (a loop going round): the same runs.
    if (known && recent.seen.size() == before) {
        for (auto& seen : recent.seen)
            if (seen.first == kept)
                seen.second = now;
        return recent.runs;
    }
    std::erase_if(recent.seen, [&](const auto& seen) { return seen.first == kept; });
    recent.seen.emplace_back(kept, now);
    if (recent.seen.size() == 1)
        return exact();
    std::vector<StageHitRun> common = kept->runs;
    for (const auto& [picture, at] : recent.seen)
        if (picture != kept)
            common = commonRuns(common, picture->runs);
    if (double(pixelCount(common)) < steadyShare * double(pixelCount(kept->runs)))
        return exact(); // pictures this different are given as they are
    changed = changed || recent.runs != common;
    recent.runs = std::move(common);
    return recent.runs;
}

const std::vector<QRect>& StageHitRegionCache::build(const StageHitScene& scene, QPointF origin, double ratio,
                                                     QSize pixels, std::optional<double> now)
{
    if (!(ratio > 0))
        ratio = 1;
    if (!m_valid || origin != m_origin || ratio != m_ratio || pixels != m_pixels || m_steady != now.has_value()) {
        // Every run lies elsewhere in the window now.
        m_kept.clear();
        m_shown.clear();
        m_recent.clear();
        m_valid = false;
    }
    m_steady = now.has_value();
    m_origin = origin;
    m_ratio = ratio;
    m_pixels = pixels;
    ++m_stamp;

    // Each piece's runs, from the pictures seen before where it is drawn as it was then (an idle
    // loop shows the same few frames over and over), else worked out now.
    std::vector<std::shared_ptr<Kept>> shown;
    shown.reserve(scene.pieces.size());
    bool same = m_valid && scene.alerts == m_alerts && scene.pieces.size() == m_shown.size();
    for (const StageHitPiece& piece : scene.pieces) {
        const size_t key = pieceKey(piece);
        auto found = std::find_if(m_kept.begin(), m_kept.end(),
                                  [&](const std::shared_ptr<Kept>& k) { return k->key == key && k->piece == piece; });
        std::shared_ptr<Kept> kept;
        if (found != m_kept.end()) {
            kept = *found;
        } else {
            kept = std::make_shared<Kept>(Kept{piece, key, {}, 0});
            PixelRuns runs(origin, ratio, pixels, kept->runs);
            addPiece(runs, piece);
            mergeRuns(kept->runs);
            m_kept.push_back(kept);
        }
        kept->used = m_stamp;
        same = same && m_shown[shown.size()] == kept;
        shown.push_back(std::move(kept));
    }
    // Steady: what each piece takes, from the pictures it showed lately where it stands.
    std::vector<const std::vector<StageHitRun>*> taken;
    if (now) {
        if (m_recent.size() != scene.pieces.size()) {
            m_recent.resize(scene.pieces.size());
            same = false;
        }
        bool changed = false;
        for (size_t i = 0; i < scene.pieces.size(); ++i)
            taken.push_back(&steadyRuns(m_recent[i], scene.pieces[i], shown[i], *now, changed));
        same = m_valid && scene.alerts == m_alerts && !changed;
    } else {
        for (const auto& kept : shown)
            taken.push_back(&kept->runs);
    }
    m_shown = std::move(shown);
    // The pictures least recently drawn go once there are many.
    const size_t limit = std::max<size_t>(64, m_shown.size() * 16);
    if (m_kept.size() > limit) {
        std::sort(m_kept.begin(), m_kept.end(), [](const auto& a, const auto& b) { return a->used > b->used; });
        m_kept.resize(limit);
    }
    if (same) {
        m_rebuilt = false;
        return m_region;
    }
    m_alerts = scene.alerts;

    // Each piece's runs are in order already: merged in, not sorted again.
    std::vector<StageHitRun> all;
    for (const std::vector<StageHitRun>* runs : taken) {
        const auto before = std::ptrdiff_t(all.size());
        all.insert(all.end(), runs->begin(), runs->end());
        std::inplace_merge(all.begin(), all.begin() + before, all.end());
    }
    std::vector<StageHitRun> bubbles;
    PixelRuns bubbleRuns(origin, ratio, pixels, bubbles);
    for (const StageHitBubble& bubble : scene.alerts)
        bubbleRuns.add(bubble.frame.left(), bubble.frame.right(), bubble.frame.top(), bubble.frame.bottom());
    if (!bubbles.empty()) {
        all.insert(all.end(), bubbles.begin(), bubbles.end());
        mergeRuns(all);
    } else {
        joinRuns(all);
    }
    m_region = bandsOf(all);
    m_valid = true;
    m_rebuilt = true;
    return m_region;
}

bool StageHitRegionCache::holds(const StageHitScene& places, QPointF origin, double ratio, QSize pixels, double now)
{
    if (!(ratio > 0))
        ratio = 1;
    if (!m_valid || !m_steady || origin != m_origin || ratio != m_ratio || pixels != m_pixels
        || places.pieces.size() != m_recent.size() || places.alerts != m_alerts)
        return false;
    // Each piece's picture among those its runs were made from, as steadyRuns finds it.
    std::vector<size_t> found(places.pieces.size());
    for (size_t i = 0; i < places.pieces.size(); ++i) {
        const StageHitPiece& piece = places.pieces[i];
        const Recent& recent = m_recent[i];
        if (piece.picture.isEmpty() || piece.toolScreen || recent.id != piece.id || recent.frame != piece.frame
            || recent.mirrored != piece.mirrored)
            return false;
        const auto it = std::find_if(recent.seen.begin(), recent.seen.end(),
                                     [&](const auto& seen) { return seen.first->piece.picture == piece.picture; });
        // A picture that had no silhouette yet (its still on its way from the worker) is measured
        // again: once it has arrived it takes presses, though the piece shows the same picture.
        if (it == recent.seen.end() || !it->first->piece.silhouette)
            return false;
        // Another picture forgotten by now would let the region grow: worked out anew.
        if (std::any_of(recent.seen.begin(), recent.seen.end(),
                        [&](const auto& seen) { return seen.first != it->first && seen.second < now - steadyMemory; }))
            return false;
        found[i] = size_t(it - recent.seen.begin());
    }
    ++m_stamp;
    for (size_t i = 0; i < found.size(); ++i) {
        auto& seen = m_recent[i].seen[found[i]];
        seen.second = now;
        seen.first->used = m_stamp;
    }
    m_rebuilt = false;
    return true;
}

void StageHitRegionCache::clear()
{
    m_valid = false;
    m_kept.clear();
    m_shown.clear();
    m_recent.clear();
    m_alerts.clear();
    m_region.clear();
}

StageHitPiece stageHitPiece(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life* life,
                            const StageGeometry& geometry, const StageInteraction& interaction,
                            std::optional<int> window, bool measured)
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
    const std::optional<TarvelKit::Choreographer::Frame>& shown = piece.shown;
    piece.shown = moment ? moment->frame : std::nullopt;
    piece.picture = package.root() + QLatin1Char('@') + package.manifest.version;
    if (shown) {
        piece.picture += shown->kind == TarvelKit::Choreographer::Frame::Kind::clip ? QLatin1String("#clip:")
                                                                                      : QLatin1String("#pose:");
        piece.picture += shown->name + QLatin1Char('#') + QString::number(shown->index);
    }
    if (measured)
        piece.silhouette = ObjectArt::silhouette(package, shown);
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
