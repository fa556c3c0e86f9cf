/*
 * Builds the tray and window menus as plain lists of commands and carries out a chosen one by its
 * id. The lists hold no behaviour: the id is the link between a menu row and its branch in run, so
 * an id added to a list needs a branch there too. What run does goes through the settings or
 * through hooks set from outside, with QCoreApplication::quit as the fallback for quitting.
 * Whether the update check is offered is one flag, read both when the window's list is built and
 * when the command runs.
 */
#include "ShellCommands.h"

#include "base/Composed.h"
#include "platform/Settings.h"
#include "services/ServiceAddresses.h"
#include "ui/MainWindowOpener.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QVariantMap>

namespace {

const QString enabledKey = QStringLiteral("enabled");
const QString openStudioKey = QStringLiteral("openStudio");

// The lists are free functions without a translation context of their own, so the context is named
// here. The lookup happens on every call, so a list built after a language change has the new
// texts.
QString tr(const char* text)
{
    return QCoreApplication::translate("ShellCommands", text);
}

// A default-made command has an empty id, which is what isSeparator tests.
ShellCommand separator()
{
    return {};
}

} // namespace

QList<ShellCommand> trayCommands(bool ledgeShown)
{
    return {
        {QStringLiteral("open"), tr("Open TarvelPet"), {}},
        {QStringLiteral("showLedge"), tr("Show the Tarvel"), {}, true, ledgeShown},
        separator(),
        {QStringLiteral("invite"), tr("Invite Friends…"), {}},
        separator(),
        // No shortcut here: a tray menu takes no keys of the window's, so "Ctrl+Q" beside it would
        // promise a key that does nothing while the menu is open.
        {QStringLiteral("quit"), tr("Quit TarvelPet"), {}},
    };
}

QList<ShellCommand> windowCommands()
{
    return {
        {QStringLiteral("about"), tr("About TarvelPet"), {}},
        {QStringLiteral("checkForUpdates"), tr("Check for Updates…"), {}},
        separator(),
        {QStringLiteral("makePiece"), tr("Make a Piece…"), QStringLiteral("Ctrl+N")},
        separator(),
        {QStringLiteral("settings"), tr("Settings…"), QStringLiteral("Ctrl+,")},
        {QStringLiteral("ledge"), tr("My Tarvel…"), QStringLiteral("Ctrl+Shift+L")},
        {QStringLiteral("market"), tr("Market…"), QStringLiteral("Ctrl+Shift+M")},
        {QStringLiteral("studio"), tr("Studio…"), QStringLiteral("Ctrl+Shift+P")},
        {QStringLiteral("widget"), tr("Desktop Widget"), {}},
        separator(),
        {QStringLiteral("quit"), tr("Quit TarvelPet"), QStringLiteral("Ctrl+Q")},
    };
}

QList<ShellCommand> offeredCommands(QList<ShellCommand> commands, bool updateCheckOffered)
{
    if (!updateCheckOffered)
        commands.removeIf([](const ShellCommand& c) { return c.id == QLatin1String("checkForUpdates"); });
    QList<ShellCommand> tidy;
    // Keeps a separator only after a command, which drops leading and doubled ones; the check
    // after the loop drops a trailing one. With "-" for a separator, "- a - - b -" becomes "a -
    // b".
    for (const ShellCommand& command : commands) {
        if (command.isSeparator() && (tidy.isEmpty() || tidy.last().isSeparator()))
            continue;
        tidy.append(command);
    }
    if (!tidy.isEmpty() && tidy.last().isSeparator())
        tidy.removeLast();
    return tidy;
}

ShellCommands::ShellCommands(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

ShellCommands& ShellCommands::shared()
{
    return Composed<ShellCommands>::instance();
}

ShellCommands* ShellCommands::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would take the shared object as its own and delete it on
    // shutdown.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

bool ShellCommands::ledgeShown() const
{
    // With nothing stored the ledge counts as shown, so the first "showLedge" stores false.
    return m_settings.boolean(enabledKey, true);
}

QVariantList ShellCommands::windowCommandList() const
{
    QVariantList list;
    // The QML property is constant and has no change signal, so setUpdateCheckOffered must come
    // before QML first reads the list.
    for (const ShellCommand& command : offeredCommands(windowCommands(), m_updateCheckOffered)) {
        list.append(QVariantMap{{QStringLiteral("id"), command.id},
                                {QStringLiteral("text"), command.text},
                                {QStringLiteral("shortcut"), command.shortcut},
                                {QStringLiteral("separator"), command.isSeparator()}});
    }
    return list;
}

void ShellCommands::openWindow(const QString& id)
{
    if (m_hooks.openWindow)
        m_hooks.openWindow(id);
}

void ShellCommands::openPage(const QString& page)
{
    // Stored before the window is asked for, so the page is already in place when the hook runs.
    m_settings.setValue(mainWindowPageKey, page);
    openWindow(QStringLiteral("main"));
}

bool ShellCommands::run(const QString& id)
{
    // These ids double as the page names stored for the main window, so renaming one here changes
    // the stored value as well.
    static const QStringList pages = {QStringLiteral("settings"), QStringLiteral("ledge"), QStringLiteral("market"),
                                      QStringLiteral("studio"), QStringLiteral("invite")};
    if (id == QLatin1String("open")) {
        openWindow(QStringLiteral("main"));
    } else if (id == QLatin1String("showLedge")) {
        m_settings.setValue(enabledKey, !ledgeShown());
    } else if (pages.contains(id)) {
        openPage(id);
    } else if (id == QLatin1String("makePiece")) {
        m_settings.setValue(mainWindowPageKey, QStringLiteral("studio"));
        m_settings.setValue(openStudioKey, true);
        openWindow(QStringLiteral("main"));
    } else if (id == QLatin1String("about") || id == QLatin1String("widget")) {
        openWindow(id);
    } else if (id == QLatin1String("checkForUpdates")) {
        // Refused even when a hook is set. Once offered, a missing hook still gives true: the
        // result tells that the id was accepted, not that something happened.
        if (!m_updateCheckOffered)
            return false;
        if (m_hooks.checkForUpdates)
            m_hooks.checkForUpdates();
    } else if (id == QLatin1String("quit")) {
        if (m_hooks.quit)
            m_hooks.quit();
        else
            QCoreApplication::quit();
    } else {
        return false;
    }
    return true;
}

#include "moc_ShellCommands.cpp"
