/*
 * Runs the system tray icon and turns its menu entries and clicks into ShellCommands runs by
 * command id. The menu is built in the constructor, before any icon exists, and rebuilt when the
 * "enabled" setting changes, so show() only has to attach it.
 */
#include "Tray.h"

#include "ShellCommands.h"
#include "platform/Settings.h"
#include "services/AppIdentity.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

Tray::Tray(ShellCommands& commands, Settings& settings, QObject* parent)
    : QObject(parent)
    , m_commands(commands)
    , m_settings(settings)
    , m_menu(std::make_unique<QMenu>())
{
    rebuildMenu();
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("enabled"))
            rebuildMenu();
    });
}

Tray::~Tray() = default;

bool Tray::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool Tray::show()
{
    if (!isAvailable())
        return false;
    // The icon and its activated connection are made once; a repeated call only shows the existing
    // icon.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(AppIdentity::icon(), this);
        m_icon->setToolTip(QStringLiteral("TarvelPet"));
        // QSystemTrayIcon does not take ownership of the menu, so m_menu keeps it alive.
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                m_commands.run(QStringLiteral("open"));
        });
    }
    m_icon->show();
    return true;
}

void Tray::showMessage(const QString& title, const QString& message)
{
    if (m_icon && m_icon->isVisible())
        m_icon->showMessage(title, message, QSystemTrayIcon::Information);
}

void Tray::rebuildMenu()
{
    // clear() deletes the actions this menu owns, and their triggered connections go with them.
    m_menu->clear();
    for (const ShellCommand& command : trayCommands(m_commands.ledgeShown())) {
        if (command.isSeparator()) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(command.text);
        action->setCheckable(command.checkable);
        action->setChecked(command.checked);
        if (!command.shortcut.isEmpty())
            action->setShortcut(QKeySequence(command.shortcut));
        // The lambda copies the id because `command` does not outlive its loop pass.
        const QString id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { m_commands.run(id); });
    }
}

#include "moc_Tray.cpp"
