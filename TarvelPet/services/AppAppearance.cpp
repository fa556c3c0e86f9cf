/*
 * Maps the stored appearance text to calls on two separate DS objects. A settings change under
 * appearanceKey runs apply(), which touches only the windows' DS; a change of the desktop's colour
 * scheme runs followDesktop(), which touches only the ledge's. For the system choice, apply()
 * tells the windows' DS to follow the desktop itself, so no desktop change is forwarded to it from
 * here.
 */
#include "AppAppearance.h"

#include "platform/AccessibilityDisplay.h"
#include "platform/Settings.h"
#include "ui/DS.h"

#include <QCoreApplication>

QString appAppearanceName(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system: return QStringLiteral("system");
    case AppAppearance::light: return QStringLiteral("light");
    case AppAppearance::dark: return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

AppAppearance appAppearanceFrom(const QString& stored)
{
    if (stored == QLatin1String("light"))
        return AppAppearance::light;
    if (stored == QLatin1String("dark"))
        return AppAppearance::dark;
    return AppAppearance::system;
}

// Translated on each call, unlike the names from appAppearanceName(), which must stay literal
// because appAppearanceFrom() compares them as text.
QString appAppearanceTitle(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system: return QCoreApplication::translate("AppAppearance", "Auto");
    case AppAppearance::light: return QCoreApplication::translate("AppAppearance", "Light");
    case AppAppearance::dark: return QCoreApplication::translate("AppAppearance", "Dark");
    }
    return {};
}

bool systemDark(const AccessibilityDisplay& display)
{
    return display.prefersDark();
}

AppearanceFollower::AppearanceFollower(Settings& settings, DS& windows, DS& ledge, AccessibilityDisplay& display,
                                       QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_windows(windows)
    , m_ledge(ledge)
    , m_display(display)
{
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == appearanceKey)
            apply();
    });
    connect(&m_display, &AccessibilityDisplay::colorSchemeChanged, this, &AppearanceFollower::followDesktop);
    followDesktop();
}

void AppearanceFollower::apply()
{
    // A missing setting becomes an empty string, which appAppearanceFrom() reads as system.
    switch (appAppearanceFrom(m_settings.string(appearanceKey).value_or(QString()))) {
    case AppAppearance::system: m_windows.followDesktop(); break;
    case AppAppearance::light: m_windows.setDark(false); break;
    case AppAppearance::dark: m_windows.setDark(true); break;
    }
}

void AppearanceFollower::followDesktop()
{
    m_ledge.setDark(systemDark(m_display));
}

#include "moc_AppAppearance.cpp"
