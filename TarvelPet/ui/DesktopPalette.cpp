/*
 * Maps design tokens to a QPalette for light or dark and keeps the application on it. The
 * constructor connects to darkChanged, installs the menu style when the application is a
 * QApplication, then applies the palette for the current theme. A later change of theme runs apply
 * again, which builds a whole new palette and leaves the style alone.
 */
#include "ui/DesktopPalette.h"

#include "ui/DSMenuStyle.h"

#include "ui/DS.h"

#include <QApplication>
#include <QToolTip>

namespace {

QColor token(ds::ColorToken token, bool dark)
{
    return ds::toColor(ds::resolve(token, dark));
}

// A translucent colour laid over an opaque one.
QColor over(const QColor& top, const QColor& bottom)
{
    // Plain alpha blending with an opaque result: white at alpha 0.25 over black gives 0.25 in
    // each channel. The bottom colour's own alpha is ignored.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

} // namespace

QPalette desktopPalette(bool dark)
{
    using T = ds::ColorToken;
    const QColor raised = token(T::surfaceRaised, dark);
    const QColor surface = token(T::surface, dark);
    const QColor text = token(T::text, dark);

    QPalette palette;
    palette.setColor(QPalette::Window, raised);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, token(T::background, dark));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, raised);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, token(T::onAccent, dark));
    palette.setColor(QPalette::ToolTipBase, raised);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, token(T::textTertiary, dark));
    palette.setColor(QPalette::Highlight, token(T::accentFill, dark));
    palette.setColor(QPalette::HighlightedText, token(T::onAccent, dark));
    palette.setColor(QPalette::Link, token(T::accent, dark));
    palette.setColor(QPalette::LinkVisited, token(T::accent, dark));
    // The bevels and frames: the separator, border and strong border over the surface.
    const QColor separator = over(token(T::separator, dark), raised);
    const QColor border = over(token(T::border, dark), raised);
    const QColor strong = over(token(T::borderStrong, dark), raised);
    // In the light theme Shadow shares the strong border with Dark; in the dark theme Light shares
    // it instead, and Shadow goes to black.
    palette.setColor(QPalette::Light, dark ? strong : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, separator);
    palette.setColor(QPalette::Mid, border);
    palette.setColor(QPalette::Dark, strong);
    palette.setColor(QPalette::Shadow, dark ? QColor(Qt::black) : strong);

    // setColor without a group writes the active, inactive and disabled groups alike, so the
    // disabled colours must be set after the lines above or they would be overwritten.
    const QColor faint = token(T::textFaint, dark);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, faint);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, border);
    return palette;
}

DesktopPalette::DesktopPalette(DS& ds, QObject* parent) : QObject(parent), m_ds(ds)
{
    connect(&m_ds, &DS::darkChanged, this, &DesktopPalette::apply);
    // The widgets' menus take the design system's shape once, for the life of the application.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())
        && !qobject_cast<DSMenuStyle*>(QApplication::style()))
        QApplication::setStyle(new DSMenuStyle(DSMenuStyle::compositorRuns()));
    // The signal only brings later changes, so the first palette has to be set here.
    apply();
}

void DesktopPalette::apply()
{
    const QPalette palette = desktopPalette(m_ds.dark());
    QGuiApplication::setPalette(palette);
    // Under a plain QGuiApplication only the call above runs. Tool tips keep a palette of their
    // own, so without the extra call they would stay in the old colours after a change of theme.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setPalette(palette);
        QToolTip::setPalette(palette);
    }
}

#include "moc_DesktopPalette.cpp"
