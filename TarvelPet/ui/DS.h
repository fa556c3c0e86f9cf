#pragma once

// The application's visual constants: spacing, corner radii, sizes, fonts, the disabled opacity,
// drop shadows, animation springs, card and tile metrics, and the 34 colours, each a pair of a
// light and a dark value. The numbers live here as compile-time constants in the namespace `ds`
// (tests and C++-drawn items read them directly); QML reads the same values through the singleton
// `DS` below, in lower-case groups: `DS.color.text`, `DS.font.title`, `DS.space.lg`,
// `DS.motion.quick`, `DS.card.columns(width)`. Every view takes its measures, fonts, colours and
// motion from here; a value that has a token is never written as a literal.
//
// Measures are device-independent pixels. Fonts are pixel sizes (font.pixelSize), never point
// sizes. Corners are plain circular radii (Rectangle.radius); a border is Rectangle.border, which
// is drawn inside the item's bounds.
//
// Names used elsewhere in the code base for the same values, and the token each one means:
//
//   older name                         token
//   color.raised                       color.surfaceRaised
//   color.well                         color.surfaceSunken
//   color.textPrimary                  color.text
//   color.primary / primaryHover /     color.accentFill / accentFillHover / accentFillPressed
//     primaryPressed
//   color.onPrimary                    color.onAccent
//   color.press                        color.pressed
//   color.hairline                     color.separator
//   color.dangerTint                   color.dangerSoft
//   shadow.small / medium              shadow.sm / md
//   motion.standard                    motion.smooth
//   font.title (17 px semibold)        font.headline
//   font.pageTitle (22 px semibold)    font.title
//   font.bodyStrong / captionStrong    font.bodyMedium / captionMedium
//   font.micro (11 px)                 font.footnote
//   font.label (12 px)                 font.caption
//   font.label (13 px)                 font.body
//   outline(color, radius)             a Rectangle border of size.hairline at that radius

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

class AccessibilityDisplay;
class QQmlEngine;
class QJSEngine;

namespace ds {

namespace space {
inline constexpr double xxs = 2;
inline constexpr double xs = 4;
inline constexpr double sm = 8;
inline constexpr double md = 12;
inline constexpr double lg = 16;
inline constexpr double xl = 20;
inline constexpr double xl2 = 24;
inline constexpr double xl3 = 32;
inline constexpr double xl4 = 48;
inline constexpr double xl5 = 64;
} // namespace space

namespace radius {
inline constexpr double xs = 4;
inline constexpr double sm = 6;
inline constexpr double md = 8;
inline constexpr double lg = 12;
inline constexpr double xl = 16;
inline constexpr double xl2 = 24;
} // namespace radius

namespace size {
inline constexpr double controlXS = 20;
inline constexpr double controlSM = 24; // minimum height of mini and small buttons
inline constexpr double controlMD = 28; // minimum height of regular buttons; the search field
inline constexpr double controlLG = 32; // minimum height of large buttons
inline constexpr double controlXL = 40; // minimum height of extra-large buttons
inline constexpr double hairline = 1;   // borders; the divider beside the page rail
inline constexpr double iconXS = 14;
inline constexpr double iconSM = 16; // the default edge of an icon
inline constexpr double iconMD = 20;
inline constexpr double iconLG = 32;
inline constexpr double iconXL = 48;
inline constexpr double rail = 76;   // width of the main window's page rail
inline constexpr double cover = 168; // height of featured artwork and banners
inline constexpr double thumb = 96;
inline constexpr double dialogWidth = 420;
inline constexpr double dialogHeight = 300;
inline constexpr double popoverWidth = 320;
inline constexpr double contentWidth = 720; // maximum width of a page's content column
inline constexpr double sheetWidth = 480;   // sheets; the widest sign-in dialog
inline constexpr double sheetHeight = 600;
inline constexpr double columnWidth = 280; // a fixed list column beside a detail pane
inline constexpr double cardWidth = 96;    // = card::minWidth
inline constexpr double cardArtHeight = 80; // = card::artHeight
inline constexpr double cardRing = 2;
inline constexpr double cardThumb = 72;
inline constexpr double cardIcon = 48;
inline constexpr double cardLabel = 14;
} // namespace size

// A system font: the desktop's general font (or its fixed-pitch font) at a pixel size and weight.
struct FontSpec {
    int pixelSize;
    QFont::Weight weight;
    bool monospaced = false;
};

namespace font {
inline constexpr FontSpec title{22, QFont::DemiBold};       // heroes, page headers
inline constexpr FontSpec headline{17, QFont::DemiBold};    // sheet titles, section headers
inline constexpr FontSpec subheadline{15, QFont::DemiBold};
inline constexpr FontSpec body{13, QFont::Normal};
inline constexpr FontSpec bodyMedium{13, QFont::Medium};
inline constexpr FontSpec caption{12, QFont::Normal};       // the most used text style
inline constexpr FontSpec captionMedium{12, QFont::Medium};
inline constexpr FontSpec footnote{11, QFont::Normal};
inline constexpr FontSpec mono{13, QFont::Normal, true};
} // namespace font

// The QFont of a spec: family from the platform theme, pixel size, weight.
QFont makeFont(const FontSpec& spec);

namespace opacity {
inline constexpr double disabled = 0.4; // a disabled control (1 when enabled)
} // namespace opacity

// An sRGB colour as bytes; the alpha is a fraction of 255.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Rgba&) const = default;
};

QColor toColor(Rgba rgba);

// One blurred copy of an item's silhouette, drawn below it: black whose alpha depends on the
// appearance, blur radius, downward offset (never a horizontal one).
struct ShadowLayer {
    double radius;
    double y;
    std::uint8_t lightAlpha;
    std::uint8_t darkAlpha;
};

constexpr Rgba resolve(const ShadowLayer& layer, bool dark)
{
    return Rgba{0, 0, 0, dark ? layer.darkAlpha : layer.lightAlpha};
}

// A shadow's layers are drawn in order, the first innermost.
namespace shadow {
inline constexpr std::array<ShadowLayer, 1> sm{{{2, 1, 23, 77}}};  // form fields, segmented control
inline constexpr std::array<ShadowLayer, 1> md{{{8, 3, 23, 51}}};  // notes
inline constexpr std::array<ShadowLayer, 1> lg{{{16, 7, 15, 89}}}; // sign-in panel, onboarding card
} // namespace shadow

// A critically damped spring (damping fraction 1) of the given response: it moves as
// x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = 2π / response. Animations run it for
// durationPerResponse × response, by which time it has settled to within 0.5 %, through
// springEasing(), which scales the curve so it ends exactly at 1.
struct Spring {
    double response;        // seconds
    double dampingFraction;
    double blendDuration;   // seconds
};

namespace motion {
inline constexpr Spring quick{0.22, 1.0, 0};
inline constexpr Spring smooth{0.38, 1.0, 0};
inline constexpr double durationPerResponse = 1.2;

// The spring's position at time t (seconds) after it started from 0 towards 1.
double springPosition(const Spring& spring, double t);
// How long an animation of the spring runs, in whole milliseconds.
int durationMs(const Spring& spring);
// Progress 0…1 of a critically damped spring run for durationPerResponse × response; the same
// curve for every response, since ω·t depends only on t / response.
double springProgress(double progress);
// springProgress as an easing curve for QML animations (easing: DS.motion.easing).
QEasingCurve springEasing();
} // namespace motion

namespace card {
inline constexpr double minWidth = 96;  // the narrowest and default card
inline constexpr double artHeight = 80; // artwork height at minWidth (ratio 96 : 80)
inline constexpr double ring = 2;
inline constexpr double thumb = 72;
inline constexpr double icon = 48;
inline constexpr double label = 14;
inline constexpr double gap = 16; // between the columns of a card grid

// How many card columns fit into `width`: (width + gap) / (minWidth + gap), truncated, at least 1.
// A width that is not finite (layouts hand NaN while they settle) counts as no width; the
// quotient is clamped before it becomes an int.
constexpr int columns(double width)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (!(width > -infinity && width < infinity)) // NaN fails both
        return 1;
    const double quotient = (width + gap) / (minWidth + gap);
    if (quotient < 1)
        return 1;
    if (quotient >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(quotient);
}

// Artwork height at card proportions for a width: width × 80 / 96, to the nearest pixel.
double artHeightFor(double width);
} // namespace card

namespace tile {
inline constexpr double minWidth = 210;
inline constexpr double maxWidth = 360;
} // namespace tile

// The colours, in declaration order.
enum class ColorToken {
    chrome,
    background,
    surface,
    surfaceRaised,
    surfaceSunken,
    hover,
    pressed,
    separator,
    border,
    borderStrong,
    fieldBorder,
    text,
    textSecondary,
    textTertiary,
    textFaint,
    accent,
    accentFill,
    accentFillHover,
    accentFillPressed,
    onAccent,
    onImage,
    skyTop,
    skyBottom,
    skyMist,
    accentSoft,
    accentBorder,
    focus,
    success,
    successSoft,
    warning,
    warningSoft,
    danger,
    dangerSoft,
    scrim
};

struct ColorPair {
    ColorToken token;
    const char* name;
    Rgba light;
    Rgba dark;
};

inline constexpr std::array<ColorPair, 34> palette{{
    ColorPair{ColorToken::chrome, "chrome", {0xF4, 0xF4, 0xF4, 255}, {0x0F, 0x10, 0x11, 255}},
    ColorPair{ColorToken::background, "background", {0xFB, 0xFB, 0xFB, 255}, {0x14, 0x15, 0x16, 255}},
    ColorPair{ColorToken::surface, "surface", {0xFF, 0xFF, 0xFF, 255}, {0x19, 0x1A, 0x1B, 255}},
    ColorPair{ColorToken::surfaceRaised, "surfaceRaised", {0xFF, 0xFF, 0xFF, 255}, {0x1C, 0x1D, 0x1F, 255}},
    ColorPair{ColorToken::surfaceSunken, "surfaceSunken", {0xEF, 0xEF, 0xEF, 255}, {0x0A, 0x0B, 0x0C, 255}},
    ColorPair{ColorToken::hover, "hover", {0x00, 0x00, 0x00, 10}, {0xFF, 0xFF, 0xFF, 13}},
    ColorPair{ColorToken::pressed, "pressed", {0x00, 0x00, 0x00, 18}, {0xFF, 0xFF, 0xFF, 23}},
    ColorPair{ColorToken::separator, "separator", {0x00, 0x00, 0x00, 10}, {0xFF, 0xFF, 0xFF, 13}},
    ColorPair{ColorToken::border, "border", {0x00, 0x00, 0x00, 23}, {0xFF, 0xFF, 0xFF, 26}},
    ColorPair{ColorToken::borderStrong, "borderStrong", {0x00, 0x00, 0x00, 41}, {0xFF, 0xFF, 0xFF, 41}},
    ColorPair{ColorToken::fieldBorder, "fieldBorder", {0x7F, 0x83, 0x8C, 255}, {0x6A, 0x6F, 0x78, 255}},
    ColorPair{ColorToken::text, "text", {0x1C, 0x1D, 0x20, 255}, {0xF7, 0xF8, 0xF8, 255}},
    ColorPair{ColorToken::textSecondary, "textSecondary", {0x3C, 0x41, 0x49, 255}, {0xD0, 0xD6, 0xE0, 255}},
    ColorPair{ColorToken::textTertiary, "textTertiary", {0x66, 0x6A, 0x73, 255}, {0x8A, 0x8F, 0x98, 255}},
    ColorPair{ColorToken::textFaint, "textFaint", {0xA0, 0xA3, 0xAA, 255}, {0x62, 0x66, 0x6D, 255}},
    ColorPair{ColorToken::accent, "accent", {0x4B, 0x57, 0xC4, 255}, {0x7F, 0x86, 0xFF, 255}},
    ColorPair{ColorToken::accentFill, "accentFill", {0x5A, 0x66, 0xCF, 255}, {0x5A, 0x66, 0xCF, 255}},
    ColorPair{ColorToken::accentFillHover, "accentFillHover", {0x55, 0x60, 0xC8, 255}, {0x55, 0x60, 0xC8, 255}},
    ColorPair{ColorToken::accentFillPressed, "accentFillPressed", {0x4F, 0x5B, 0xC4, 255}, {0x4F, 0x5B, 0xC4, 255}},
    ColorPair{ColorToken::onAccent, "onAccent", {0xFF, 0xFF, 0xFF, 255}, {0xFF, 0xFF, 0xFF, 255}},
    ColorPair{ColorToken::onImage, "onImage", {0xFF, 0xFF, 0xFF, 255}, {0xFF, 0xFF, 0xFF, 255}},
    ColorPair{ColorToken::skyTop, "skyTop", {0x3D, 0x70, 0xCC, 255}, {0x0D, 0x12, 0x2E, 255}},
    ColorPair{ColorToken::skyBottom, "skyBottom", {0xC7, 0xD6, 0xEB, 255}, {0x33, 0x38, 0x61, 255}},
    ColorPair{ColorToken::skyMist, "skyMist", {0xFF, 0xFF, 0xFF, 153}, {0xFF, 0xFF, 0xFF, 64}},
    ColorPair{ColorToken::accentSoft, "accentSoft", {0xF1, 0xF1, 0xFF, 255}, {0x18, 0x18, 0x2F, 255}},
    ColorPair{ColorToken::accentBorder, "accentBorder", {0x5A, 0x66, 0xCF, 102}, {0x7F, 0x86, 0xFF, 102}},
    ColorPair{ColorToken::focus, "focus", {0x4B, 0x57, 0xC4, 255}, {0x7F, 0x86, 0xFF, 255}},
    ColorPair{ColorToken::success, "success", {0x16, 0x72, 0x32, 255}, {0x4C, 0xC1, 0x6A, 255}},
    ColorPair{ColorToken::successSoft, "successSoft", {0xE8, 0xF6, 0xEC, 255}, {0x11, 0x2A, 0x1A, 255}},
    ColorPair{ColorToken::warning, "warning", {0x8A, 0x5A, 0x00, 255}, {0xF0, 0xBF, 0x00, 255}},
    ColorPair{ColorToken::warningSoft, "warningSoft", {0xFF, 0xF5, 0xD6, 255}, {0x2A, 0x24, 0x10, 255}},
    ColorPair{ColorToken::danger, "danger", {0xB8, 0x32, 0x32, 255}, {0xF0, 0x71, 0x78, 255}},
    ColorPair{ColorToken::dangerSoft, "dangerSoft", {0xFD, 0xEE, 0xEE, 255}, {0x2A, 0x15, 0x17, 255}},
    ColorPair{ColorToken::scrim, "scrim", {0x00, 0x00, 0x00, 89}, {0x00, 0x00, 0x00, 166}},
}};

static_assert([] {
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (std::size_t(palette[i].token) != i)
            return false;
    return true;
}(), "the palette is listed in token order");

// The value of a colour for the light (dark false) or dark appearance.
constexpr Rgba resolve(ColorToken token, bool dark)
{
    const ColorPair& pair = palette[std::size_t(token)];
    return dark ? pair.dark : pair.light;
}

// A translucent colour laid over an opaque one (the result is opaque).
constexpr Rgba over(Rgba top, Rgba bottom)
{
    const auto mix = [&](std::uint8_t t, std::uint8_t b) {
        return std::uint8_t((t * top.a + b * (255 - top.a) + 127) / 255);
    };
    return Rgba{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
}

// Surfaces that must stand apart from what they sit on, made of the palette's own pairs. The light
// appearance keeps the plain surfaces; the dark one shows height by lightness, so there each is the
// raised surface with a translucent white token laid over it (its outline the next stronger
// border), far enough from the page and the track below to be seen.
enum class Lifted {
    card,       // a card or a grouped section on a page
    cardEdge,   // its outline
    lit,        // the selected segment of a segmented control
    litEdge,    // its outline
    well,       // a picture's well on a card (a dark piece keeps its glow on it)
    wellPlaced, // the same well while its piece is on the Tarvel
};

// The fill of a selected row in a list (a friend, a paper waiting in the queue): the pressed
// values, black at 18/255 in the light appearance and white at 23/255 in the dark one, a step
// stronger than the hover fill it wins over.
inline constexpr ColorToken selection = ColorToken::pressed;

constexpr Rgba resolve(Lifted lifted, bool dark)
{
    const auto on = [dark](ColorToken top, ColorToken bottom) {
        return over(resolve(top, dark), resolve(bottom, dark));
    };
    switch (lifted) {
    case Lifted::card:
        return dark ? on(ColorToken::hover, ColorToken::surfaceRaised) : resolve(ColorToken::surface, dark);
    case Lifted::cardEdge:
        return resolve(dark ? ColorToken::border : ColorToken::separator, dark);
    case Lifted::lit:
        return dark ? on(ColorToken::borderStrong, ColorToken::surfaceRaised) : resolve(ColorToken::surface, dark);
    case Lifted::litEdge:
        return resolve(dark ? ColorToken::borderStrong : ColorToken::border, dark);
    case Lifted::well:
        return dark ? on(ColorToken::border, ColorToken::surfaceRaised) : resolve(ColorToken::surfaceSunken, dark);
    case Lifted::wellPlaced:
        return dark ? on(ColorToken::accentBorder, ColorToken::accentSoft) : resolve(ColorToken::accentSoft, dark);
    }
    return {};
}

// The sprite surface: the tile a pet's or a piece's picture stands on (a card's well, a move's
// tile, a listed pet's square, the pet door's cat). A page's own fills are near black in the dark
// appearance and near white in the light one, where a black or a white coat vanishes; this tile is
// a mid tone in both, lit from above (lighter at the top), so that a black coat and a white one
// each keep a contrast of at least 3:1 against it at either end, in either appearance.
enum class SpriteSurface { top, bottom };

constexpr Rgba resolve(SpriteSurface end, bool dark)
{
    if (dark)
        return end == SpriteSurface::top ? Rgba{0x7C, 0x80, 0x88, 255} : Rgba{0x68, 0x6C, 0x74, 255};
    return end == SpriteSurface::top ? Rgba{0x85, 0x89, 0x90, 255} : Rgba{0x6F, 0x73, 0x7B, 255};
}

} // namespace ds

// The colours for QML, resolved for the appearance that DS.dark names. Each property announces a
// change when the appearance flips, so bound items recolour in place.
class DSColors : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor chrome READ chrome NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY changed)
    Q_PROPERTY(QColor surfaceSunken READ surfaceSunken NOTIFY changed)
    Q_PROPERTY(QColor hover READ hover NOTIFY changed)
    Q_PROPERTY(QColor pressed READ pressed NOTIFY changed)
    Q_PROPERTY(QColor separator READ separator NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor borderStrong READ borderStrong NOTIFY changed)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY changed)
    Q_PROPERTY(QColor textFaint READ textFaint NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY changed)
    Q_PROPERTY(QColor accentFillHover READ accentFillHover NOTIFY changed)
    Q_PROPERTY(QColor accentFillPressed READ accentFillPressed NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor onImage READ onImage NOTIFY changed)
    Q_PROPERTY(QColor skyTop READ skyTop NOTIFY changed)
    Q_PROPERTY(QColor skyBottom READ skyBottom NOTIFY changed)
    Q_PROPERTY(QColor skyMist READ skyMist NOTIFY changed)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY changed)
    Q_PROPERTY(QColor accentBorder READ accentBorder NOTIFY changed)
    Q_PROPERTY(QColor focus READ focus NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor successSoft READ successSoft NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor warningSoft READ warningSoft NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor dangerSoft READ dangerSoft NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    // The fill of a selected row (ds::selection).
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)
    // Surfaces lifted off what they sit on (ds::Lifted).
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor cardEdge READ cardEdge NOTIFY changed)
    Q_PROPERTY(QColor lit READ lit NOTIFY changed)
    Q_PROPERTY(QColor litEdge READ litEdge NOTIFY changed)
    Q_PROPERTY(QColor well READ well NOTIFY changed)
    Q_PROPERTY(QColor wellPlaced READ wellPlaced NOTIFY changed)
    // The two ends of the sprite surface's gradient (ds::SpriteSurface).
    Q_PROPERTY(QColor spriteTop READ spriteTop NOTIFY changed)
    Q_PROPERTY(QColor spriteBottom READ spriteBottom NOTIFY changed)
public:
    explicit DSColors(QObject* parent = nullptr) : QObject(parent) {}
    void setDark(bool dark);

    QColor chrome() const { return at(ds::ColorToken::chrome); }
    QColor background() const { return at(ds::ColorToken::background); }
    QColor surface() const { return at(ds::ColorToken::surface); }
    QColor surfaceRaised() const { return at(ds::ColorToken::surfaceRaised); }
    QColor surfaceSunken() const { return at(ds::ColorToken::surfaceSunken); }
    QColor hover() const { return at(ds::ColorToken::hover); }
    QColor pressed() const { return at(ds::ColorToken::pressed); }
    QColor separator() const { return at(ds::ColorToken::separator); }
    QColor border() const { return at(ds::ColorToken::border); }
    QColor borderStrong() const { return at(ds::ColorToken::borderStrong); }
    QColor fieldBorder() const { return at(ds::ColorToken::fieldBorder); }
    QColor text() const { return at(ds::ColorToken::text); }
    QColor textSecondary() const { return at(ds::ColorToken::textSecondary); }
    QColor textTertiary() const { return at(ds::ColorToken::textTertiary); }
    QColor textFaint() const { return at(ds::ColorToken::textFaint); }
    QColor accent() const { return at(ds::ColorToken::accent); }
    QColor accentFill() const { return at(ds::ColorToken::accentFill); }
    QColor accentFillHover() const { return at(ds::ColorToken::accentFillHover); }
    QColor accentFillPressed() const { return at(ds::ColorToken::accentFillPressed); }
    QColor onAccent() const { return at(ds::ColorToken::onAccent); }
    QColor onImage() const { return at(ds::ColorToken::onImage); }
    QColor skyTop() const { return at(ds::ColorToken::skyTop); }
    QColor skyBottom() const { return at(ds::ColorToken::skyBottom); }
    QColor skyMist() const { return at(ds::ColorToken::skyMist); }
    QColor accentSoft() const { return at(ds::ColorToken::accentSoft); }
    QColor accentBorder() const { return at(ds::ColorToken::accentBorder); }
    QColor focus() const { return at(ds::ColorToken::focus); }
    QColor success() const { return at(ds::ColorToken::success); }
    QColor successSoft() const { return at(ds::ColorToken::successSoft); }
    QColor warning() const { return at(ds::ColorToken::warning); }
    QColor warningSoft() const { return at(ds::ColorToken::warningSoft); }
    QColor danger() const { return at(ds::ColorToken::danger); }
    QColor dangerSoft() const { return at(ds::ColorToken::dangerSoft); }
    QColor scrim() const { return at(ds::ColorToken::scrim); }
    QColor selection() const { return at(ds::selection); }
    QColor card() const { return lifted(ds::Lifted::card); }
    QColor cardEdge() const { return lifted(ds::Lifted::cardEdge); }
    QColor lit() const { return lifted(ds::Lifted::lit); }
    QColor litEdge() const { return lifted(ds::Lifted::litEdge); }
    QColor well() const { return lifted(ds::Lifted::well); }
    QColor wellPlaced() const { return lifted(ds::Lifted::wellPlaced); }
    QColor spriteTop() const { return ds::toColor(ds::resolve(ds::SpriteSurface::top, m_dark)); }
    QColor spriteBottom() const { return ds::toColor(ds::resolve(ds::SpriteSurface::bottom, m_dark)); }

signals:
    void changed();

private:
    QColor at(ds::ColorToken token) const { return ds::toColor(ds::resolve(token, m_dark)); }
    QColor lifted(ds::Lifted lifted) const { return ds::toColor(ds::resolve(lifted, m_dark)); }
    bool m_dark = false;
};
// Spacing between and around items. (constants)
class DSSpace : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double xxs READ xxs CONSTANT)
    Q_PROPERTY(double xs READ xs CONSTANT)
    Q_PROPERTY(double sm READ sm CONSTANT)
    Q_PROPERTY(double md READ md CONSTANT)
    Q_PROPERTY(double lg READ lg CONSTANT)
    Q_PROPERTY(double xl READ xl CONSTANT)
    Q_PROPERTY(double xl2 READ xl2 CONSTANT)
    Q_PROPERTY(double xl3 READ xl3 CONSTANT)
    Q_PROPERTY(double xl4 READ xl4 CONSTANT)
    Q_PROPERTY(double xl5 READ xl5 CONSTANT)
public:
    using QObject::QObject;
    double xxs() const { return ds::space::xxs; }
    double xs() const { return ds::space::xs; }
    double sm() const { return ds::space::sm; }
    double md() const { return ds::space::md; }
    double lg() const { return ds::space::lg; }
    double xl() const { return ds::space::xl; }
    double xl2() const { return ds::space::xl2; }
    double xl3() const { return ds::space::xl3; }
    double xl4() const { return ds::space::xl4; }
    double xl5() const { return ds::space::xl5; }
};

// Corner radii. (constants)
class DSRadius : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double xs READ xs CONSTANT)
    Q_PROPERTY(double sm READ sm CONSTANT)
    Q_PROPERTY(double md READ md CONSTANT)
    Q_PROPERTY(double lg READ lg CONSTANT)
    Q_PROPERTY(double xl READ xl CONSTANT)
    Q_PROPERTY(double xl2 READ xl2 CONSTANT)
public:
    using QObject::QObject;
    double xs() const { return ds::radius::xs; }
    double sm() const { return ds::radius::sm; }
    double md() const { return ds::radius::md; }
    double lg() const { return ds::radius::lg; }
    double xl() const { return ds::radius::xl; }
    double xl2() const { return ds::radius::xl2; }
};

// Control heights, icon edges and fixed widths. (constants)
class DSSize : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double controlXS READ controlXS CONSTANT)
    Q_PROPERTY(double controlSM READ controlSM CONSTANT)
    Q_PROPERTY(double controlMD READ controlMD CONSTANT)
    Q_PROPERTY(double controlLG READ controlLG CONSTANT)
    Q_PROPERTY(double controlXL READ controlXL CONSTANT)
    Q_PROPERTY(double hairline READ hairline CONSTANT)
    Q_PROPERTY(double iconXS READ iconXS CONSTANT)
    Q_PROPERTY(double iconSM READ iconSM CONSTANT)
    Q_PROPERTY(double iconMD READ iconMD CONSTANT)
    Q_PROPERTY(double iconLG READ iconLG CONSTANT)
    Q_PROPERTY(double iconXL READ iconXL CONSTANT)
    Q_PROPERTY(double rail READ rail CONSTANT)
    Q_PROPERTY(double cover READ cover CONSTANT)
    Q_PROPERTY(double thumb READ thumb CONSTANT)
    Q_PROPERTY(double dialogWidth READ dialogWidth CONSTANT)
    Q_PROPERTY(double dialogHeight READ dialogHeight CONSTANT)
    Q_PROPERTY(double popoverWidth READ popoverWidth CONSTANT)
    Q_PROPERTY(double contentWidth READ contentWidth CONSTANT)
    Q_PROPERTY(double sheetWidth READ sheetWidth CONSTANT)
    Q_PROPERTY(double sheetHeight READ sheetHeight CONSTANT)
    Q_PROPERTY(double columnWidth READ columnWidth CONSTANT)
    Q_PROPERTY(double cardWidth READ cardWidth CONSTANT)
    Q_PROPERTY(double cardArtHeight READ cardArtHeight CONSTANT)
    Q_PROPERTY(double cardRing READ cardRing CONSTANT)
    Q_PROPERTY(double cardThumb READ cardThumb CONSTANT)
    Q_PROPERTY(double cardIcon READ cardIcon CONSTANT)
    Q_PROPERTY(double cardLabel READ cardLabel CONSTANT)
public:
    using QObject::QObject;
    double controlXS() const { return ds::size::controlXS; }
    double controlSM() const { return ds::size::controlSM; }
    double controlMD() const { return ds::size::controlMD; }
    double controlLG() const { return ds::size::controlLG; }
    double controlXL() const { return ds::size::controlXL; }
    double hairline() const { return ds::size::hairline; }
    double iconXS() const { return ds::size::iconXS; }
    double iconSM() const { return ds::size::iconSM; }
    double iconMD() const { return ds::size::iconMD; }
    double iconLG() const { return ds::size::iconLG; }
    double iconXL() const { return ds::size::iconXL; }
    double rail() const { return ds::size::rail; }
    double cover() const { return ds::size::cover; }
    double thumb() const { return ds::size::thumb; }
    double dialogWidth() const { return ds::size::dialogWidth; }
    double dialogHeight() const { return ds::size::dialogHeight; }
    double popoverWidth() const { return ds::size::popoverWidth; }
    double contentWidth() const { return ds::size::contentWidth; }
    double sheetWidth() const { return ds::size::sheetWidth; }
    double sheetHeight() const { return ds::size::sheetHeight; }
    double columnWidth() const { return ds::size::columnWidth; }
    double cardWidth() const { return ds::size::cardWidth; }
    double cardArtHeight() const { return ds::size::cardArtHeight; }
    double cardRing() const { return ds::size::cardRing; }
    double cardThumb() const { return ds::size::cardThumb; }
    double cardIcon() const { return ds::size::cardIcon; }
    double cardLabel() const { return ds::size::cardLabel; }
};

// The opacity of a disabled control. (constants)
class DSOpacity : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double disabled READ disabled CONSTANT)
public:
    using QObject::QObject;
    double disabled() const { return ds::opacity::disabled; }
};

// The width range of preview tiles. (constants)
class DSTile : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double minWidth READ minWidth CONSTANT)
    Q_PROPERTY(double maxWidth READ maxWidth CONSTANT)
public:
    using QObject::QObject;
    double minWidth() const { return ds::tile::minWidth; }
    double maxWidth() const { return ds::tile::maxWidth; }
};

// The fonts, made once when the group is made (after the application object exists).
class DSFonts : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QFont title READ title CONSTANT)
    Q_PROPERTY(QFont headline READ headline CONSTANT)
    Q_PROPERTY(QFont subheadline READ subheadline CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont captionMedium READ captionMedium CONSTANT)
    Q_PROPERTY(QFont footnote READ footnote CONSTANT)
    Q_PROPERTY(QFont mono READ mono CONSTANT)
public:
    explicit DSFonts(QObject* parent = nullptr);
    QFont title() const { return m_fonts[0]; }
    QFont headline() const { return m_fonts[1]; }
    QFont subheadline() const { return m_fonts[2]; }
    QFont body() const { return m_fonts[3]; }
    QFont bodyMedium() const { return m_fonts[4]; }
    QFont caption() const { return m_fonts[5]; }
    QFont captionMedium() const { return m_fonts[6]; }
    QFont footnote() const { return m_fonts[7]; }
    QFont mono() const { return m_fonts[8]; }

private:
    std::array<QFont, 9> m_fonts;
};
// One shadow layer as QML reads it: its colour already resolved for the appearance.
struct DSShadowLayer {
    Q_GADGET
    QML_VALUE_TYPE(dsShadowLayer)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(double y MEMBER y)
public:
    QColor color;
    double radius = 0;
    double y = 0;
};

// The shadows for QML, each a list of DSShadowLayer in drawing order (first innermost). The
// alphas follow DS.dark.
class DSShadows : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList sm READ sm NOTIFY changed)
    Q_PROPERTY(QVariantList md READ md NOTIFY changed)
    Q_PROPERTY(QVariantList lg READ lg NOTIFY changed)
public:
    using QObject::QObject;
    void setDark(bool dark);

    QVariantList sm() const { return layers(ds::shadow::sm); }
    QVariantList md() const { return layers(ds::shadow::md); }
    QVariantList lg() const { return layers(ds::shadow::lg); }

signals:
    void changed();

private:
    template<std::size_t N>
    QVariantList layers(const std::array<ds::ShadowLayer, N>& shadow) const
    {
        QVariantList list;
        for (const ds::ShadowLayer& layer : shadow)
            list.append(QVariant::fromValue(DSShadowLayer{ds::toColor(ds::resolve(layer, m_dark)), layer.radius, layer.y}));
        return list;
    }
    bool m_dark = false;
};

// The springs for QML animations, as durations (milliseconds) and one easing curve:
//   NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
// While the desktop asks for reduced motion, quick and smooth are 0 (changes happen at once);
// hover, the button hover animation, keeps the quick spring's duration regardless.
class DSMotion : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int quick READ quick NOTIFY changed)
    Q_PROPERTY(int smooth READ smooth NOTIFY changed)
    Q_PROPERTY(int hover READ hover CONSTANT)
    Q_PROPERTY(QEasingCurve easing READ easing CONSTANT)
    Q_PROPERTY(bool reduced READ reduced NOTIFY changed)
public:
    using QObject::QObject;
    void setReduced(bool reduced);

    int quick() const { return m_reduced ? 0 : ds::motion::durationMs(ds::motion::quick); }
    int smooth() const { return m_reduced ? 0 : ds::motion::durationMs(ds::motion::smooth); }
    int hover() const { return ds::motion::durationMs(ds::motion::quick); }
    QEasingCurve easing() const { return ds::motion::springEasing(); }
    bool reduced() const { return m_reduced; }

signals:
    void changed();

private:
    bool m_reduced = false;
};

// Card metrics and the column count of a card grid.
class DSCard : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double minWidth READ minWidth CONSTANT)
    Q_PROPERTY(double artHeight READ artHeight CONSTANT)
    Q_PROPERTY(double ring READ ring CONSTANT)
    Q_PROPERTY(double thumb READ thumb CONSTANT)
    Q_PROPERTY(double icon READ icon CONSTANT)
    Q_PROPERTY(double label READ label CONSTANT)
    Q_PROPERTY(double gap READ gap CONSTANT)
public:
    using QObject::QObject;
    double minWidth() const { return ds::card::minWidth; }
    double artHeight() const { return ds::card::artHeight; }
    double ring() const { return ds::card::ring; }
    double thumb() const { return ds::card::thumb; }
    double icon() const { return ds::card::icon; }
    double label() const { return ds::card::label; }
    double gap() const { return ds::card::gap; }

    Q_INVOKABLE int columns(double width) const { return ds::card::columns(width); }
    Q_INVOKABLE double artHeightFor(double width) const { return ds::card::artHeightFor(width); }
};

// The design tokens for QML, one singleton `DS`. `dark` is the appearance the colours and shadow
// alphas resolve for: the desktop's preference (AccessibilityDisplay::prefersDark, followed while
// it changes) until an appearance is chosen by setting `dark`; resetting it (`DS.dark = undefined`
// in QML, followDesktop() in C++) follows the desktop again. Flipping it recolours every bound
// item in place. The springs follow the desktop's Reduce Motion through
// the AccessibilityDisplay given at construction. C++-drawn items read DS::shared().
//
// The ledge's views (the settings panel of a placed piece) take the desktop's appearance, never
// the app's choice: an engine marked with useLedgeAppearance() hands out DS::ledge() as `DS`,
// which the shell keeps on the desktop's scheme. Main thread.
class DS : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark RESET followDesktop NOTIFY darkChanged)
    // No appearance is chosen: `dark` follows the desktop.
    Q_PROPERTY(bool followsDesktop READ followsDesktop NOTIFY followsDesktopChanged)
    Q_PROPERTY(DSColors* color READ color CONSTANT)
    Q_PROPERTY(DSSpace* space READ space CONSTANT)
    Q_PROPERTY(DSRadius* radius READ radius CONSTANT)
    Q_PROPERTY(DSSize* size READ size CONSTANT)
    Q_PROPERTY(DSFonts* font READ font CONSTANT)
    Q_PROPERTY(DSOpacity* opacity READ opacity CONSTANT)
    Q_PROPERTY(DSShadows* shadow READ shadow CONSTANT)
    Q_PROPERTY(DSMotion* motion READ motion CONSTANT)
    Q_PROPERTY(DSCard* card READ card CONSTANT)
    Q_PROPERTY(DSTile* tile READ tile CONSTANT)
public:
    explicit DS(AccessibilityDisplay& display, QObject* parent = nullptr);
    static DS& shared();
    // The tokens of the ledge's views.
    static DS& ledge();
    // QML in `engine` gets DS::ledge() as `DS` (to be called before the engine first uses DS).
    static void useLedgeAppearance(QQmlEngine& engine);
    // What QML in `engine` has as `DS` (DS::shared() without an engine).
    static DS& of(const QQmlEngine* engine);
    // What `object` has as `DS`: that of the engine of the object, or of the nearest one up its
    // parents (an item made in C++ inside one made by QML) that has an engine; DS::shared() when
    // none has.
    static DS& around(const QObject* object);
    // Calls `turned` (in `context`'s thread, while it lives) whenever either appearance turns.
    template <typename Functor>
    static void whenEitherTurns(const QObject* context, Functor turned)
    {
        QObject::connect(&shared(), &DS::darkChanged, context, turned);
        QObject::connect(&ledge(), &DS::darkChanged, context, turned);
    }
    static DS* create(QQmlEngine* engine, QJSEngine*);

    bool dark() const { return m_dark; }
    // Chooses an appearance: the desktop's preference no longer counts.
    void setDark(bool dark);
    bool followsDesktop() const { return m_followsDesktop; }
    // Forgets the chosen appearance and takes the desktop's.
    void followDesktop();

    DSColors* color() const { return m_color; }
    DSSpace* space() const { return m_space; }
    DSRadius* radius() const { return m_radius; }
    DSSize* size() const { return m_size; }
    DSFonts* font() const { return m_font; }
    DSOpacity* opacity() const { return m_opacity; }
    DSShadows* shadow() const { return m_shadow; }
    DSMotion* motion() const { return m_motion; }
    DSCard* card() const { return m_card; }
    DSTile* tile() const { return m_tile; }

signals:
    void darkChanged();
    void followsDesktopChanged();

private:
    void apply(bool dark);

    AccessibilityDisplay& m_display;
    bool m_dark = false;
    bool m_followsDesktop = true;
    DSColors* m_color;
    DSSpace* m_space;
    DSRadius* m_radius;
    DSSize* m_size;
    DSFonts* m_font;
    DSOpacity* m_opacity;
    DSShadows* m_shadow;
    DSMotion* m_motion;
    DSCard* m_card;
    DSTile* m_tile;
};
