/*
 * Turns the stored appearance into the colours the windows use. The stored text is read into an
 * enum value, and the follower hands that to the design system, either as a fixed light or dark or
 * as an order to follow the desktop.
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

// The comparison is exact, so "Dark" with a capital reads as system, like an unknown or empty
// text.
AppAppearance appAppearanceFrom(const QString& stored)
{
    if (stored == QLatin1String("light"))
        return AppAppearance::light;
    if (stored == QLatin1String("dark"))
        return AppAppearance::dark;
    return AppAppearance::system;
}

QString appAppearanceTitle(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system: return QCoreApplication::translate("AppAppearance", "Auto");
    case AppAppearance::light: return QCoreApplication::translate("AppAppearance", "Light");
    case AppAppearance::dark: return QCoreApplication::translate("AppAppearance", "Dark");
    }
    return {};
}

AppearanceFollower::AppearanceFollower(Settings& settings, DS& ds, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_ds(ds)
{
    // Connecting applies nothing: the value already stored takes effect only when apply() is first
    // called from outside.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == appearanceKey)
            apply();
    });
}

void AppearanceFollower::apply()
{
    // A key that was never stored becomes an empty string, which reads as system and so follows
    // the desktop.
    switch (appAppearanceFrom(m_settings.string(appearanceKey).value_or(QString()))) {
    case AppAppearance::system: m_ds.followDesktop(); break;
    case AppAppearance::light: m_ds.setDark(false); break;
    case AppAppearance::dark: m_ds.setDark(true); break;
    }
}

bool systemDark(const AccessibilityDisplay& display)
{
    return display.prefersDark();
}
