/*
 * Turns the dock's size and a vanishing point into the ledge's measures, outline, painted paths
 * and piece rectangles. Lip and headroom place the dock rectangle, which in turn gives the corner
 * centres and the run. For painting, silhouetteTangents supplies the ends of frontOutline,
 * surfaceStrip and seamLine each walk that outline, and outlines joins their results. Pieces take
 * a separate path, from a run fraction through clamping to surfacePoint. Nothing is cached, so the
 * strip and the seam match point for point only when both are asked for the same sample count.
 */
#include "StageGeometry.h"

#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double length(const QPointF& p)
{
    return std::hypot(p.x(), p.y());
}

double cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

// The lower bound on the divisor keeps a zero vector at zero instead of making it not a number; a
// vector shorter than 0.0001 comes out shorter than 1.
QPointF normalised(const QPointF& p)
{
    return p / std::max(length(p), 0.0001);
}

} // namespace

// Rounded to whole pixels: a dock 84 high gives 16.8, so 17. The 0 for a flat ledge also takes the
// lip out of top() and the canvas height.
double StageGeometry::lip() const
{
    return flat ? 0.0 : std::round(0.2 * dock.height());
}

double StageGeometry::headroom() const
{
    return std::round(dock.height() * std::max(headroomUnits, minimumHeadroomUnits));
}

QSizeF StageGeometry::canvasSize() const
{
    return {dock.width() + 2 * margin, dock.height() + headroom() + lip()};
}

QRectF StageGeometry::dockRect() const
{
    return {margin, top(), dock.width(), dock.height()};
}

double StageGeometry::cornerRadius() const
{
    return dock.height() * cornerRadiusFactor;
}

QPointF StageGeometry::vanishingPoint() const
{
    return {dockRect().center().x() + vanishingOffsetX, top() - vanishingHeight};
}

// Needs a vanishingHeight other than 0. With the default fields it is 17 / 480, about 0.035.
double StageGeometry::depthRatio() const
{
    return lip() / vanishingHeight;
}

std::pair<double, double> StageGeometry::run() const
{
    const QRectF rect = dockRect();
    const double r = cornerRadius();
    return {rect.left() + r, rect.right() - r};
}

std::vector<QPointF> StageGeometry::cornerCentres() const
{
    const QRectF rect = dockRect();
    const double r = cornerRadius();
    return {{rect.left() + r, rect.top() + r},
            {rect.right() - r, rect.top() + r},
            {rect.right() - r, rect.bottom() - r},
            {rect.left() + r, rect.bottom() - r}};
}

// Depth moves the point along the line to the vanishing point, so x shifts as well as y. At depth
// 1 it has risen by exactly the lip, since the ratio is lip over vanishingHeight.
QPointF StageGeometry::surfacePoint(double at, double depth) const
{
    const auto [lower, upper] = run();
    const QPointF near(lower + at * (upper - lower), top());
    const double k = flat ? 0.0 : depthRatio();
    const QPointF far = near + (vanishingPoint() - near) * k;
    return near + depth * (far - near);
}

// Takes the direction from the nearest corner centre, which is exact on a corner arc. On a
// straight edge away from the arcs the result would lean, so pass arc points, as frontOutline
// does.
QPointF StageGeometry::outlineNormal(const QPointF& p) const
{
    const auto centres = cornerCentres();
    QPointF best = centres[0];
    double bestDistance = length(p - best);
    for (size_t i = 1; i < centres.size(); ++i) {
        const double d = length(p - centres[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = centres[i];
        }
    }
    return normalised(p - best);
}

std::pair<QPointF, QPointF> StageGeometry::silhouetteTangents() const
{
    const QPointF v = vanishingPoint();
    const double r = cornerRadius();
    const auto centres = cornerCentres();
    std::vector<QPointF> candidates;
    for (const QPointF& c : centres) {
        const double d = length(v - c);
        // From inside or on the circle there is no pair of tangents to take.
        if (d <= r)
            continue;
        // The radius to a tangent point is at right angles to the tangent, so its part along n is
        // r / d and its part along m follows from Pythagoras; the two signs of m give the two
        // tangent points.
        const double u = r / d;
        const double w = std::sqrt(std::max(1 - u * u, 0.0));
        const QPointF n = (v - c) / d;
        const QPointF m(-n.y(), n.x());
        candidates.push_back(c + r * (u * n + w * m));
        candidates.push_back(c + r * (u * n - w * m));
    }
    std::optional<std::pair<QPointF, double>> smallest, largest;
    for (const QPointF& p : candidates) {
        const QPointF pv = p - v;
        const double span = std::max(length(pv), 0.0001);
        // A tangent to one corner may cut through the rest of the outline. It counts only if every
        // corner centre lies at least r away on the same side; the 0.01 allows for rounding, as
        // its own centre lies exactly r away.
        bool allLeft = true, allRight = true;
        for (const QPointF& c : centres) {
            const double signedDistance = cross(pv, c - v) / span;
            allLeft = allLeft && signedDistance >= r - 0.01;
            allRight = allRight && signedDistance <= -(r - 0.01);
        }
        if (!allLeft && !allRight)
            continue;
        // Measured from straight down, growing to the right, so the smallest angle is the
        // left-most tangent.
        const double angle = std::atan2(p.x() - v.x(), p.y() - v.y());
        if (!smallest || angle < smallest->second)
            smallest = {p, angle};
        if (!largest || angle > largest->second)
            largest = {p, angle};
    }
    // No line qualified, so the ends of the run on the top edge stand in.
    if (!smallest) {
        const auto [lower, upper] = run();
        return {QPointF(lower, top()), QPointF(upper, top())};
    }
    return {smallest->first, largest->first};
}

std::vector<StageGeometry::Sample> StageGeometry::frontOutline(int samples) const
{
    // At least 4 steps per corner, however few samples are asked for; 64 samples give 16.
    const int m = samples > 15 ? samples / 4 : 4;
    const double r = cornerRadius();
    const QPointF v = vanishingPoint();
    const auto centres = cornerCentres();
    constexpr double pi = std::numbers::pi;
    // With y downward the arcs start at left, up, right and down, matching the order of
    // cornerCentres, so the ring runs clockwise on screen.
    const double starts[4] = {pi, 3 * pi / 2, 0, pi / 2};

    std::vector<Sample> around;
    for (int corner = 0; corner < 4; ++corner) {
        for (int j = 0; j <= m; ++j) {
            const double theta = starts[corner] + (double(j) / m) * (pi / 2);
            const QPointF n(std::cos(theta), std::sin(theta));
            around.push_back({centres[size_t(corner)] + r * n, n});
        }
    }
    const int count = int(around.size());
    std::vector<bool> facing(static_cast<size_t>(count), false);
    int facingCount = 0;
    for (int i = 0; i < count; ++i) {
        facing[size_t(i)] = dot(v - around[size_t(i)].point, around[size_t(i)].normal) > 0;
        facingCount += facing[size_t(i)] ? 1 : 0;
    }
    if (facingCount == 0)
        return {};

    // The facing samples may straddle the ring's first index, so a run starts where the sample
    // before it, counted round the ring, faces away. If all of them face, there is no such start
    // and the whole ring is taken.
    int runStart = 0, runLength = count;
    if (facingCount < count) {
        runLength = 0;
        for (int i = 0; i < count; ++i) {
            if (!facing[size_t(i)] || facing[size_t((i - 1 + count) % count)])
                continue;
            int n = 0;
            while (n < count && facing[size_t((i + n) % count)])
                ++n;
            if (n > runLength) {
                runLength = n;
                runStart = i;
            }
        }
    }
    std::vector<Sample> runSamples;
    for (int n = 0; n < runLength; ++n)
        runSamples.push_back(around[size_t((runStart + n) % count)]);

    auto [a, b] = silhouetteTangents();
    Sample left{a, outlineNormal(a)}, right{b, outlineNormal(b)};
    if (b.x() < a.x())
        std::swap(left, right);

    std::vector<Sample> list;
    const QPointF first = runSamples.front().point;
    // The tangent points are ordered by x but the run follows the ring; putting the wrong one
    // first would make the outline double back.
    const bool reversed = length(first - left.point) > length(first - right.point);
    list.push_back(reversed ? right : left);
    list.insert(list.end(), runSamples.begin(), runSamples.end());
    list.push_back(reversed ? left : right);

    std::vector<Sample> dense{list.front()};
    for (size_t i = 1; i < list.size(); ++i) {
        const Sample& p = list[i - 1];
        const Sample& q = list[i];
        // The default dock's straight top edge, 766.4 long, gets 154 steps of about 4.98.
        // Neighbours already within 5 get no points between them.
        const int n = int(std::ceil(length(q.point - p.point) / 5));
        for (int step = 1; step < n; ++step) {
            const double t = double(step) / n;
            dense.push_back({p.point + (q.point - p.point) * t, normalised(p.normal * (1 - t) + q.normal * t)});
        }
        dense.push_back(q);
    }
    return dense;
}

StageGeometry::SurfaceStrip StageGeometry::surfaceStrip(int samples) const
{
    SurfaceStrip strip;
    const auto outline = frontOutline(samples);
    if (outline.size() < 2)
        return strip;
    const QPointF v = vanishingPoint();
    const double k = flat ? 0.0 : depthRatio();
    for (size_t i = 0; i < outline.size(); ++i) {
        const QPointF near = outline[i].point;
        strip.near.push_back(near);
        // Every point shrinks toward the vanishing point by the same ratio; when flat, far equals
        // near.
        strip.far.push_back(near + (v - near) * k);
        strip.angles.push_back(std::atan2(near.x() - v.x(), near.y() - v.y()));
        strip.arc.push_back(i == 0 ? 0.0 : strip.arc.back() + length(near - strip.near[i - 1]));
    }
    strip.length = strip.arc.back();
    return strip;
}

std::vector<QPointF> StageGeometry::seamLine(int samples) const
{
    const auto outline = frontOutline(samples);
    if (outline.empty())
        return {};
    std::vector<double> arc{0.0};
    for (size_t i = 1; i < outline.size(); ++i)
        arc.push_back(arc.back() + length(outline[i].point - outline[i - 1].point));
    const double total = arc.back();
    // The inset grows from 0 at each end to 2 over this length, so the seam meets the outline's
    // ends. With a radius of 16.8 and a long outline it is 15.12, making the inset 1 at 7.56 from
    // an end.
    const double taper = std::max(std::min(0.25 * total, 0.9 * cornerRadius()), 1.0);
    std::vector<QPointF> seam;
    for (size_t i = 0; i < outline.size(); ++i) {
        const double s = arc[i];
        const double inset = 2 * std::min(std::min(s, total - s) / taper, 1.0);
        seam.push_back(outline[i].point - outline[i].normal * inset);
    }
    return seam;
}

StageGeometry::Outlines StageGeometry::outlines(int samples) const
{
    Outlines paths;
    const SurfaceStrip strip = surfaceStrip(samples);
    if (strip.near.size() < 2)
        return paths;
    const auto seam = seamLine(samples);

    paths.face.moveTo(strip.far[0]);
    for (size_t i = 1; i < strip.far.size(); ++i)
        paths.face.lineTo(strip.far[i]);
    // The seam is walked backwards so that the face closes as one loop instead of crossing itself.
    for (auto it = seam.rbegin(); it != seam.rend(); ++it)
        paths.face.lineTo(*it);
    paths.face.closeSubpath();

    paths.rim.moveTo(strip.near[0]);
    for (const QPointF& p : strip.far)
        paths.rim.lineTo(p);
    paths.rim.lineTo(strip.near.back());

    paths.seam.moveTo(seam[0]);
    for (size_t i = 1; i < seam.size(); ++i)
        paths.seam.lineTo(seam[i]);
    return paths;
}

QRectF StageGeometry::pieceFrame(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package,
                                 double aspectRatio, std::optional<double> x, double depth) const
{
    const auto& size = package.manifest.size;
    const double k = flat ? 0.0 : depthRatio();
    const double height = instance.placement.scale * size.height * dock.height() * (1 - depth * k) * 1.5;
    const double width = height * aspectRatio;
    const QRectF rect = dockRect();
    const double r = cornerRadius();
    // Limits for the centre, measured from the dock's edges rather than the run's. At 0.45 of the
    // width, a wide picture may overhang slightly: with the default dock and a width of 200, lo is
    // 95.88 and the left edge can reach -4.12.
    const double lo = rect.left() + 0.35 * r + 0.45 * width;
    const double hi = rect.right() - 0.35 * r - 0.45 * width;
    const double f = x.value_or(instance.placement.x);
    const auto [lower, upper] = run();
    // A piece too wide for the limits is centred, which also keeps std::clamp from getting lo
    // above hi.
    const double cx = lo < hi ? std::clamp(lower + f * (upper - lower), lo, hi) : rect.center().x();
    const QPointF p = surfacePoint((cx - lower) / std::max(upper - lower, 1.0), depth);
    // The foot share of the picture hangs below the standing point: at 0.1 and a height of 100, 90
    // lie above it and 10 below.
    return {p.x() - width / 2, p.y() - (1 - size.foot) * height, width, height};
}

std::pair<double, double> StageGeometry::inkSpan(double heightUnits, double shelfUnits, double aspectRatio,
                                                 std::optional<QRectF> ink, double x)
{
    const double w = heightUnits * aspectRatio / std::max(shelfUnits, 1.0);
    const QRectF box = ink.value_or(QRectF(0.25, 0, 0.5, 1));
    // Mirroring swaps the side gaps, so the wider reach counts on both sides: ink from 0.1 to 0.6
    // is treated as 0.1 to 0.9. With w 0.1 and x 0.5 that covers 0.46 to 0.54.
    return {x + w * (std::min(box.left(), 1 - box.right()) - 0.5),
            x + w * (std::max(box.right(), 1 - box.left()) - 0.5)};
}
