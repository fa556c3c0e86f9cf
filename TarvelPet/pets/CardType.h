#pragma once

// The identity card's type: its faces, how a text is measured as the card sets it, and the
// one-line fitting rule of its name.
//
// The card's faces are Debian fonts standing in for the faces of its design (the `cardFaces()`
// table): League Spartan for the brand, TeX Gyre Adventor for the titles, labels,
// name and values, Noto Sans CJK SC and Noto Serif CJK SC Black as the cascades that draw what
// Adventor lacks (Chinese names and labels), DejaVu Sans Mono for the number and machine lines and
// DejaVu Sans for the microprint. scripts/setup installs them; a face that is missing falls back
// as fontconfig decides, and nothing is reported.
//
// Sizes are card units (points). Qt rounds a font's pixel size to a whole number, which would
// move a 5.8-point face to 6, so every face is made `fontUnits` times its size and drawn and
// measured with a 1 / fontUnits scale: fractional sizes come out exact, unhinted. Kern is letter
// spacing added after every character, as the card's type sets it.
//
// CardMetrics is how the layout measures; FontCardMetrics answers with the real faces, tests give
// fixed numbers. Main thread, or any one thread at a time.

#include <QFont>
#include <QString>
#include <array>

enum class CardFace {
    brand,      // "TarvelPet"
    title,      // the English title
    localTitle, // a translated title
    smallCaps,  // upper-case English keys, the English subtitle, the DEMO badge
    label,      // translated keys
    name,       // the pet's name
    value,      // field values
    number,     // the pet number
    machine,    // the machine-readable lines
    microprint, // the microprint strip
    seal,       // the seal's circular text
};

struct CardFaceSpec {
    QString family;
    QFont::Weight weight;
    double size;     // points
    QString cascade; // the face for characters the first lacks; empty: none
};

// The face table, indexed by CardFace.
const std::array<CardFaceSpec, 11>& cardFaces();
const CardFaceSpec& cardFaceSpec(CardFace face);

// Faces are made this many times their size (see the header comment).
inline constexpr double fontUnits = 100;

// The QFont of a face at `scale` × its size × fontUnits, with `kern` × fontUnits letter
// spacing, unhinted. Draw it under a painter scaled by 1 / fontUnits.
QFont cardFont(CardFace face, double kern, double scale = 1);

class CardMetrics {
public:
    virtual ~CardMetrics() = default;
    // The width of the text as set, letter spacing after every character included, with the face
    // at `scale` × its size.
    virtual double advance(const QString& text, CardFace face, double kern, double scale = 1) const = 0;
    // How far above the baseline the top of the text's glyph outlines reaches (0 for no ink).
    virtual double glyphTop(const QString& text, CardFace face, double kern) const = 0;
    // The face's ascent and descent at its size.
    virtual double ascent(CardFace face) const = 0;
    virtual double descent(CardFace face) const = 0;
};

// The real faces.
class FontCardMetrics final : public CardMetrics {
public:
    double advance(const QString& text, CardFace face, double kern, double scale = 1) const override;
    double glyphTop(const QString& text, CardFace face, double kern) const override;
    double ascent(CardFace face) const override;
    double descent(CardFace face) const override;

    static const FontCardMetrics& shared();
};

// A line of text fitted into a width: the text shrinks, down to half its size, until it fits,
// then ends with "…" cut on a character boundary (the ellipsis follows the last whole character
// that leaves room for it). A text that fits keeps scale 1 and all its characters.
struct TypeLine {
    QString text;
    double scale = 1;
    bool operator==(const TypeLine&) const = default;
};
TypeLine fitTypeLine(const QString& text, CardFace face, double kern, double width, const CardMetrics& metrics);

// The smallest scale a fitted line may take.
inline constexpr double minimumLineScale = 0.5;
