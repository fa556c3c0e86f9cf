#pragma once

// The commands that reach everything without the main window: the tray's menu (its paw icon
// stays while the window is closed) and the window's commands menu (Linux has no application
// menu: the rail's top holds a menu button with them, their shortcuts in the window).
//
// Every command only writes settings, opens windows by id ("main", "about", "widget") and
// brings them forward; the main window shows the page stored under "page".

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;
class Settings;

struct ShellCommand {
    QString id;       // "" for a separator
    QString text;     // translated
    QString shortcut; // portable text ("Ctrl+Shift+L"), "" for none
    bool checkable = false;
    bool checked = false;

    bool isSeparator() const { return id.isEmpty(); }
    bool operator==(const ShellCommand&) const = default;
};

// "Open TarvelPet", "Show the Tarvel" (checked while shown), —, "Invite Friends…", —, "Quit TarvelPet".
QList<ShellCommand> trayCommands(bool ledgeShown);
// "About TarvelPet", "Check for Updates…", —, "Make a Piece…", —, "Settings…", "My Tarvel…",
// "Market…", "Studio…", "Desktop Widget", —, "Quit TarvelPet" (as on the tray: the window is a way
// to quit when the tray cannot be reached).
QList<ShellCommand> windowCommands();
// The commands without those whose service is off (a build without a release feed offers no
// "Check for Updates…"), and without the separators that no longer stand between two groups.
QList<ShellCommand> offeredCommands(QList<ShellCommand> commands, bool updateCheckOffered);

class ShellCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The window's commands for QML: maps with id, text, shortcut, separator.
    Q_PROPERTY(QVariantList windowCommands READ windowCommandList CONSTANT)
public:
    struct Environment {
        std::function<void(const QString& windowID)> openWindow; // makes or raises a window
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
    };

    explicit ShellCommands(Settings& settings, QObject* parent = nullptr);
    static ShellCommands& shared();
    static ShellCommands* create(QQmlEngine*, QJSEngine*);

    void setEnvironment(Environment hooks) { m_hooks = std::move(hooks); }
    // Whether "Check for Updates…" is offered (the build names a release feed); true at first,
    // the app's commands follow the build.
    void setUpdateCheckOffered(bool offered) { m_updateCheckOffered = offered; }
    bool updateCheckOffered() const { return m_updateCheckOffered; }
    Environment& hooks() { return m_hooks; }

    // Runs a command of either menu by id; false for an unknown id or one not offered.
    Q_INVOKABLE bool run(const QString& id);

    bool ledgeShown() const;
    QVariantList windowCommandList() const;

private:
    void openPage(const QString& page);
    void openWindow(const QString& id);

    Settings& m_settings;
    Environment m_hooks;
    bool m_updateCheckOffered = true;
};
