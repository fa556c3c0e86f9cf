#pragma once

// The paw in the system tray, the app's own icon (AppIdentity): its menu (ShellCommands' tray
// commands) stays while the main window is closed; a click on the paw opens the main window. Without a system tray (some
// desktops have none) nothing is shown and the main window is the way in.

#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class Settings;
class ShellCommands;

class Tray : public QObject {
    Q_OBJECT
public:
    Tray(ShellCommands& commands, Settings& settings, QObject* parent = nullptr);
    ~Tray() override;

    static bool isAvailable();
    // Shows the paw when the desktop has a tray; false otherwise.
    bool show();
    // A short message from the paw (a newer version, …); nothing without a tray.
    void showMessage(const QString& title, const QString& message);

    QMenu* menu() const { return m_menu.get(); }

private:
    void rebuildMenu();

    ShellCommands& m_commands;
    Settings& m_settings;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
};
