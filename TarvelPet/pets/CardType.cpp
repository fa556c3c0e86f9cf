#include "pets/CardType.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <vector>

const std::array<CardFaceSpec, 11>& cardFaces()
{
    // The card is designed in Futura, Avenir Next, PingFang SC and Songti SC, which Debian does not
    // have; free faces stand in for them:
    //   Futura Bold → League Spartan Bold; Avenir Next Demi Bold and Bold → TeX Gyre Adventor
    //   Bold; Avenir Next Medium → TeX Gyre Adventor Regular; PingFang SC → Noto Sans CJK SC
    //   (Semibold as Bold, Medium as Medium); Songti SC Black → Noto Serif CJK SC Black; the
    //   system's monospaced and text faces → DejaVu Sans Mono and DejaVu Sans.
    // A cascade face named with its weight ("… Medium", "… Black") is that face whatever the
    // weight of the first.
    static const std::array<CardFaceSpec, 11> faces{{
        {QStringLiteral("League Spartan"), QFont::Bold, 18, {}},
        {QStringLiteral("TeX Gyre Adventor"), QFont::Bold, 8.5, {}},
        {QStringLiteral("TeX Gyre Adventor"), QFont::Bold, 10.5, QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("TeX Gyre Adventor"), QFont::Bold, 5.8, {}},
        {QStringLiteral("TeX Gyre Adventor"), QFont::Normal, 7.2, QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("TeX Gyre Adventor"), QFont::Bold, 23, QStringLiteral("Noto Serif CJK SC Black")},
        {QStringLiteral("TeX Gyre Adventor"), QFont::Bold, 11.5, QStringLiteral("Noto Sans CJK SC Medium")},
        {QStringLiteral("DejaVu Sans Mono"), QFont::DemiBold, 16, {}},
        {QStringLiteral("DejaVu Sans Mono"), QFont::Normal, 7.6, {}},
        {QStringLiteral("DejaVu Sans"), QFont::DemiBold, 3.1, {}},
        {QStringLiteral("TeX Gyre Adventor"), QFont::Bold, 5.1, {}},
    }};
    return faces;
}

const CardFaceSpec& cardFaceSpec(CardFace face)
{
    return cardFaces()[size_t(face)];
}

QFont cardFont(CardFace face, double kern, double scale)
{
    const CardFaceSpec& spec = cardFaceSpec(face);
    QFont font;
    QStringList families{spec.family};
    if (!spec.cascade.isEmpty())
        families << spec.cascade;
    font.setFamilies(families);
    font.setWeight(spec.weight);
    font.setPixelSize(std::max(1, int(std::lround(spec.size * scale * fontUnits))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    if (kern != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kern * fontUnits);
    return font;
}

double FontCardMetrics::advance(const QString& text, CardFace face, double kern, double scale) const
{
    if (text.isEmpty())
        return 0;
    return QFontMetricsF(cardFont(face, kern, scale)).horizontalAdvance(text) / fontUnits;
}

double FontCardMetrics::glyphTop(const QString& text, CardFace face, double kern) const
{
    QPainterPath path;
    path.addText(0, 0, cardFont(face, kern), text);
    if (path.isEmpty())
        return 0;
    return -path.boundingRect().top() / fontUnits;
}

double FontCardMetrics::ascent(CardFace face) const
{
    return QFontMetricsF(cardFont(face, 0)).ascent() / fontUnits;
}

double FontCardMetrics::descent(CardFace face) const
{
    return QFontMetricsF(cardFont(face, 0)).descent() / fontUnits;
}

const FontCardMetrics& FontCardMetrics::shared()
{
    static const FontCardMetrics metrics;
    return metrics;
}

TypeLine fitTypeLine(const QString& text, CardFace face, double kern, double width, const CardMetrics& metrics)
{
    const double natural = metrics.advance(text, face, kern);
    if (natural <= width)
        return {text, 1};
    // Letter spacing does not shrink with the face, so the first guess is measured again and
    // corrected until it fits or reaches the smallest size.
    double scale = std::max(minimumLineScale, width / natural);
    for (int round = 0; round < 4; ++round) {
        const double shrunk = metrics.advance(text, face, kern, scale);
        if (shrunk <= width)
            return {text, scale};
        if (scale <= minimumLineScale)
            break;
        scale = std::max(minimumLineScale, scale * width / shrunk);
    }
    scale = minimumLineScale;

    static const QString ellipsis = QStringLiteral("\u2026");
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        boundaries.push_back(at);
    // The longest run of whole characters that leaves room for the ellipsis: widths grow with
    // every character, so a binary search over the boundaries finds it.
    qsizetype low = 0, high = qsizetype(boundaries.size()) - 1, best = -1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (metrics.advance(text.left(boundaries[size_t(middle)]) + ellipsis, face, kern, scale) <= width) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    const QString kept = best < 0 ? QString() : text.left(boundaries[size_t(best)]);
    return {kept + ellipsis, scale};
}
