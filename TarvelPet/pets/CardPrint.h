#pragma once

// The identity card's security features as pure geometry and pixel rules, for CardPainter to
// draw and for tests to check: the guilloche's curves, the seal's circular text, the ghost
// picture's grey pass and line screen, and the microprint text.

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <vector>

namespace CardPrint {

// One guilloche stroke: a polyline (open) or a closed curve, and its line width.
struct Curve {
    QPolygonF points;
    bool closed = false;
    double lineWidth = 0;
};

// The guilloche of a W × H canvas, in drawing order: 22 waves and 22 more across the card
// (points every 2 units from x = 0 while x ≤ W), a rosette of four closed curves of 901 points
// centred at (W − 47, 87), and two rings around it. Every curve is stroked on its own with the
// theme's guilloche gradient from (0, 0) to (W, H), flat caps and miter joins; the whole
// guilloche shows at `guillocheOpacity`.
std::vector<Curve> guilloche(double W, double H);
inline constexpr double guillocheOpacity = 0.28;

// The seal's text and its characters: user-perceived characters, the i-th of n turned
// i × 360 / n degrees clockwise from the top.
inline const QString sealText = QStringLiteral("TARVELPET \u2726 OFFICIAL PET REGISTRY \u2726 ");
inline constexpr double sealRadius = 23.5;
QStringList characters(const QString& text);
double characterAngle(int index, int count);

// "TARVELPET·PET·REGISTRY·" twelve times.
QString microprintText();

// The ghost picture's pixels: each pixel's Rec. 709 luma, its contrast raised 1.4 times about
// the middle grey, multiplied by the ink, at 14 % of its alpha. The image keeps its size.
QImage ghostPixels(const QImage& picture, const QColor& ink);
inline constexpr double ghostOpacity = 0.14;
// The line screen over the ghost picture: bars 0.7 units high every 1.2 units from its top.
inline constexpr double screenBar = 0.7;
inline constexpr double screenPitch = 1.2;
// How much of the span [from, to) (units from the picture's top) the bars cover, 0 to 1.
double screenCoverage(double from, double to);

} // namespace CardPrint
