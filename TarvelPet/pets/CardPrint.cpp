/*
 * Computes the shapes and pixel values behind the card's printed detail, with no painter involved.
 * One helper samples a wave across the card and another samples a radius function around a centre;
 * the guilloche builder strings their polylines into one list whose order is the drawing order.
 * The text helpers split a string into graphemes and give each its angle, while the picture
 * helpers recolour pixels and work out how much of a span the screen bars hide. No state is kept
 * between calls, so results depend on the arguments and the header's constants alone.
 */
#include "pets/CardPrint.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace CardPrint {

namespace {

// Curve i swings about the height H × (0.12 + 0.04 i): for H = 270 that is 32.4 for i = 0 and
// 259.2 for i = 21, 10.8 apart. A long swell of 5 units carries a ripple of 1.6, and 0.42 i shifts
// each curve against its neighbour.
QPolygonF wave(double W, double H, int i, double phase, double slow)
{
    QPolygonF points;
    points.reserve(int(W / 2) + 1);
    for (double x = 0; x <= W; x += 2)
        points << QPointF(x, H * (0.12 + 0.04 * i) + 5 * std::sin(0.42 * i + phase + x / slow)
                                 + 1.6 * std::sin(0.42 * i + phase + x / 7.3));
    return points;
}

// Steps 0 and 900 are the same angle, so the last point repeats the first. This closes the outline
// only if the radius function has period 2π.
template <class Radius>
QPolygonF around(QPointF centre, Radius radius)
{
    QPolygonF points;
    points.reserve(901);
    for (int j = 0; j <= 900; ++j) {
        const double t = 2 * std::numbers::pi * j / 900;
        const double r = radius(t);
        points << QPointF(centre.x() + r * std::cos(t), centre.y() + r * std::sin(t));
    }
    return points;
}

} // namespace

std::vector<Curve> guilloche(double W, double H)
{
    std::vector<Curve> curves;
    curves.reserve(50);
    for (int i = 0; i < 22; ++i)
        curves.push_back({wave(W, H, i, 0, 21), false, 0.32});
    for (int i = 0; i < 22; ++i)
        curves.push_back({wave(W, H, i, 1.7, 29), false, 0.32});
    // The multipliers of t below are whole numbers (4, 9, 5, 14), which is what makes the rosette
    // and the rings meet their own start.
    const QPointF centre(W - 47, 87);
    for (int k = 0; k < 4; ++k) {
        curves.push_back({around(centre,
                                 [k](double t) {
                                     return 1.3 * std::cos(4 * t - 0.8 * k)
                                            + (1.1 * std::sin(1.3 * k) + 3.4) * std::cos(0.42 * k + 9 * t) + 36;
                                 }),
                          true, 0.35});
    }
    curves.push_back({around(centre, [](double t) { return 0.6 * std::sin(5 * t) + 1.5 * std::cos(14 * t) + 31; }),
                      true, 0.3});
    curves.push_back(
        {around(centre, [](double t) { return 0.6 * std::sin(5 * t) + 1.5 * std::cos(14 * t + 0.9) + 31; }), true, 0.3});
    return curves;
}

QStringList characters(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    // Each boundary ends one character and starts the next, so surrogate pairs and combining marks
    // stay together. An empty text gives an empty list.
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        out << text.mid(from, to - from);
        from = to;
    }
    return out;
}

double characterAngle(int index, int count)
{
    return count > 0 ? index * 360.0 / count : 0;
}

QString microprintText()
{
    return QStringLiteral("TARVELPET\u00B7PET\u00B7REGISTRY\u00B7").repeated(12);
}

QImage ghostPixels(const QImage& picture, const QColor& ink)
{
    if (picture.isNull())
        return {};
    // Plain ARGB32 keeps colour separate from alpha, so the luma of a half-transparent pixel is
    // not darkened by its alpha.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const double ir = ink.redF(), ig = ink.greenF(), ib = ink.blueF();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const double luma = (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255;
            // A luma of 0.8 becomes 0.92 and 0.5 stays; below about 0.14 or above about 0.86 the
            // result is clamped to 0 or 1.
            const double c = std::clamp((luma - 0.5) * 1.4 + 0.5, 0.0, 1.0);
            line[x] = qRgba(int(std::lround(255 * c * ir)), int(std::lround(255 * c * ig)),
                            int(std::lround(255 * c * ib)), int(std::lround(qAlpha(p) * ghostOpacity)));
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

double screenCoverage(double from, double to)
{
    if (!(to > from))
        return 0;
    double covered = 0;
    // Starts at the bar at or just above `from`, never above the picture's top. For the span 0.5
    // to 1.5, bar 0 adds 0.2 and bar 1 (from 1.2) adds 0.3, so the coverage is 0.5.
    for (double k = std::max(0.0, std::floor(from / screenPitch)); k * screenPitch < to; ++k) {
        const double top = k * screenPitch;
        covered += std::max(0.0, std::min(to, top + screenBar) - std::max(from, top));
    }
    return std::clamp(covered / (to - from), 0.0, 1.0);
}

} // namespace CardPrint
