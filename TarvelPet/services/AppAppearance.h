#pragma once

// The windows' light or dark appearance: the user's choice under "appearance" ("system" — or
// anything else, or nothing — follows the desktop's colour scheme; "light"; "dark"). The ledge's
// panels don't follow the choice: they take the desktop's own scheme (systemDark()).

#include <QList>
#include <QObject>
#include <QString>

class AccessibilityDisplay;
class DS;
class Settings;

enum class AppAppearance { system, light, dark };

// "system", "light", "dark".
QString appAppearanceName(AppAppearance appearance);
// The stored text's appearance; anything but "light" and "dark" (also "Dark") is the system's.
AppAppearance appAppearanceFrom(const QString& stored);
// "Auto", "Light", "Dark", translated.
QString appAppearanceTitle(AppAppearance appearance);
inline const QList<AppAppearance> allAppAppearances = {AppAppearance::system, AppAppearance::light, AppAppearance::dark};

inline const QString appearanceKey = QStringLiteral("appearance");

// The desktop's own scheme, whatever the app's choice: dark when the portal's colour scheme
// asks for dark.
bool systemDark(const AccessibilityDisplay& display);

// Applies the stored choice to the windows' DS now and whenever "appearance" changes, and keeps
// the ledge's DS on the desktop's scheme (systemDark) now and whenever the desktop changes it.
class AppearanceFollower : public QObject {
    Q_OBJECT
public:
    AppearanceFollower(Settings& settings, DS& windows, DS& ledge, AccessibilityDisplay& display,
                       QObject* parent = nullptr);
    // Applies the stored choice to the windows.
    void apply();

private:
    void followDesktop();

    Settings& m_settings;
    DS& m_windows;
    DS& m_ledge;
    AccessibilityDisplay& m_display;
};
