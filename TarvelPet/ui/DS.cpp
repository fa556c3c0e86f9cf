/*
 * Computes fonts, spring curves and card heights from the tokens, and keeps the DS objects that
 * QML reads on the right appearance. A change of the desktop's scheme, setDark() and
 * followDesktop() all end in apply(), which passes the new value to the colour and shadow groups.
 * There are two instances, shared() and ledge(); of() picks between them by a property on the
 * engine, and create() and around() go through it.
 */
#include "DS.h"

#include "base/Composed.h"
#include "DSAccessible.h"
#include "EscapeKeys.h"
#include "FocusReturn.h"
#include "ReturnKeys.h"

#include "platform/AccessibilityDisplay.h"

#include <QFontDatabase>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <cmath>
#include <numbers>

namespace ds {

QFont makeFont(const FontSpec& spec)
{
    QFont font = QFontDatabase::systemFont(spec.monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setPixelSize(spec.pixelSize);
    font.setWeight(spec.weight);
    return font;
}

QColor toColor(Rgba rgba)
{
    return QColor(rgba.r, rgba.g, rgba.b, rgba.a);
}

namespace motion {

double springPosition(const Spring& spring, double t)
{
    // Critically damped only: every spring of the application has damping fraction 1.
    const double omega = 2 * std::numbers::pi / spring.response;
    // The position is 0 at t = 0 and approaches 1 without passing it.
    return 1 - (1 + omega * t) * std::exp(-omega * t);
}

int durationMs(const Spring& spring)
{
    // The quick spring gives 0.22 × 1.2 × 1000 = 264 ms, the smooth one 456 ms.
    return int(std::lround(spring.response * durationPerResponse * 1000));
}

double springProgress(double progress)
{
    // With t = progress × durationPerResponse × response, ω·t = 2π × durationPerResponse × progress.
    constexpr double span = 2 * std::numbers::pi * durationPerResponse;
    // About 0.995, the unscaled position at the end of the run; dividing by it below makes the
    // curve meet 1 without a jump. Computed once, on first use.
    static const double end = 1 - (1 + span) * std::exp(-span);
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    const double x = span * progress;
    return (1 - (1 + x) * std::exp(-x)) / end;
}

QEasingCurve springEasing()
{
    QEasingCurve curve;
    // QEasingCurve takes a plain function pointer here, so the lambda must not capture anything.
    curve.setCustomType([](qreal progress) -> qreal { return springProgress(progress); });
    return curve;
}

} // namespace motion

double card::artHeightFor(double width)
{
    // A width of 120 gives 120 × 80 / 96 = 100.
    return std::round(width * artHeight / minWidth);
}

} // namespace ds

void DSColors::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit changed();
}

// The accessors in the header read m_fonts by fixed index, so this order must match theirs: title
// is 0, mono is 8.
DSFonts::DSFonts(QObject* parent)
    : QObject(parent)
    , m_fonts{ds::makeFont(ds::font::title), ds::makeFont(ds::font::headline), ds::makeFont(ds::font::subheadline),
              ds::makeFont(ds::font::body), ds::makeFont(ds::font::bodyMedium), ds::makeFont(ds::font::caption),
              ds::makeFont(ds::font::captionMedium), ds::makeFont(ds::font::footnote), ds::makeFont(ds::font::mono)}
{
}

void DSShadows::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit changed();
}

void DSMotion::setReduced(bool reduced)
{
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    emit changed();
}

DS::DS(AccessibilityDisplay& display, QObject* parent)
    : QObject(parent)
    , m_display(display)
    , m_color(new DSColors(this))
    , m_space(new DSSpace(this))
    , m_radius(new DSRadius(this))
    , m_size(new DSSize(this))
    , m_font(new DSFonts(this))
    , m_opacity(new DSOpacity(this))
    , m_shadow(new DSShadows(this))
    , m_motion(new DSMotion(this))
    , m_card(new DSCard(this))
    , m_tile(new DSTile(this))
{
    // Sliders and menu items answer screen readers through the interfaces of DSAccessible.h.
    DSAccessible::install();
    // Buttons take Return and Enter as they take Space (ReturnKeys.h).
    ReturnKeys::install();
    // Closed sheets give the keyboard focus back to what opened them (FocusReturn.h).
    FocusReturn::install();
    // Escape closes a window's top sheet wherever the key arrives (EscapeKeys.h).
    EscapeKeys::install();
    // Read once here, because the signal connected next reports just later changes.
    m_motion->setReduced(display.reduceMotion());
    connect(&display, &AccessibilityDisplay::displayOptionsChanged, m_motion,
            [this, &display] { m_motion->setReduced(display.reduceMotion()); });
    apply(display.prefersDark());
    // The connection stays while an appearance is chosen; the flag makes it ignore the desktop
    // until followDesktop() sets it again.
    connect(&display, &AccessibilityDisplay::colorSchemeChanged, this, [this] {
        if (m_followsDesktop)
            apply(m_display.prefersDark());
    });
}

DS& DS::shared()
{
    return Composed<DS>::instance();
}

DS& DS::ledge()
{
    // Made on first use and never deleted, so references to it stay valid until the process ends.
    static DS* instance = new DS(AccessibilityDisplay::shared());
    return *instance;
}

namespace {
const char* const ledgeEngineProperty = "tarvelLedgeAppearance";
}

void DS::useLedgeAppearance(QQmlEngine& engine)
{
    engine.setProperty(ledgeEngineProperty, true);
}

DS& DS::of(const QQmlEngine* engine)
{
    // An engine that was never marked has no such property; the invalid QVariant then reads as
    // false and leads to shared().
    return engine && engine->property(ledgeEngineProperty).toBool() ? ledge() : shared();
}

DS& DS::around(const QObject* object)
{
    for (const QObject* at = object; at;) {
        if (const QQmlEngine* engine = qmlEngine(at))
            return of(engine);
        // The QObject parent is preferred, and the visual parent is asked just when there is none,
        // as for an item that was given a parentItem alone.
        const QObject* up = at->parent();
        if (!up)
            if (const auto* item = qobject_cast<const QQuickItem*>(at))
                up = item->parentItem();
        at = up;
    }
    return shared();
}

DS* DS::create(QQmlEngine* engine, QJSEngine*)
{
    DS* instance = &of(engine);
    // One instance can serve several engines, so no engine may delete it, as it would a singleton
    // it owned.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void DS::setDark(bool dark)
{
    // Done even when the value equals the current one: choosing dark on a dark desktop still stops
    // later desktop changes from taking effect.
    if (m_followsDesktop) {
        m_followsDesktop = false;
        emit followsDesktopChanged();
    }
    apply(dark);
}

void DS::followDesktop()
{
    if (!m_followsDesktop) {
        m_followsDesktop = true;
        emit followsDesktopChanged();
    }
    apply(m_display.prefersDark());
}

void DS::apply(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    // Both groups turn before darkChanged is emitted, so its handlers read colours and shadows of
    // the new appearance.
    m_color->setDark(dark);
    m_shadow->setDark(dark);
    emit darkChanged();
}

#include "moc_DS.cpp"
