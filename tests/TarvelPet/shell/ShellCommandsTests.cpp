#include "shell/ShellCommands.h"

#include "platform/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ShellCommands, EachCommandWritesItsSettingsAndOpensItsWindow)
{
    struct Case {
        const char* id;
        QStringList opened;
        std::optional<QString> page;
        bool openStudio;
        int updateChecks;
        int quits;
    } cases[] = {
        {"open", {"main"}, std::nullopt, false, 0, 0},
        {"invite", {"main"}, QStringLiteral("invite"), false, 0, 0},
        {"settings", {"main"}, QStringLiteral("settings"), false, 0, 0},
        {"ledge", {"main"}, QStringLiteral("ledge"), false, 0, 0},
        {"market", {"main"}, QStringLiteral("market"), false, 0, 0},
        {"studio", {"main"}, QStringLiteral("studio"), false, 0, 0},
        {"makePiece", {"main"}, QStringLiteral("studio"), true, 0, 0},
        {"about", {"about"}, std::nullopt, false, 0, 0},
        {"widget", {"widget"}, std::nullopt, false, 0, 0},
        {"checkForUpdates", {}, std::nullopt, false, 1, 0},
        {"quit", {}, std::nullopt, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        ShellCommands commands(settings);
        QStringList opened;
        int updateChecks = 0, quits = 0;
        commands.setHooks({[&](const QString& id) { opened << id; }, [&] { ++updateChecks; }, [&] { ++quits; }});
        EXPECT_TRUE(commands.run(QString::fromUtf8(c.id)));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(settings.string(QStringLiteral("page")), c.page);
        EXPECT_EQ(settings.boolean(QStringLiteral("openStudio")), c.openStudio);
        EXPECT_EQ(updateChecks, c.updateChecks);
        EXPECT_EQ(quits, c.quits);
    }
}

TEST(ShellCommands, ShowTheTarvelTogglesTheLedgeAndReadsCheckedWhenNeverWritten)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("t.conf")));
    ShellCommands commands(settings);
    auto showItem = [&] { return trayCommands(commands.ledgeShown()).at(1); };
    EXPECT_EQ(showItem().id, QStringLiteral("showLedge"));
    EXPECT_TRUE(showItem().checked);
    commands.run(QStringLiteral("showLedge"));
    EXPECT_FALSE(settings.boolean(QStringLiteral("enabled"), true));
    EXPECT_FALSE(showItem().checked);
    commands.run(QStringLiteral("showLedge"));
    EXPECT_TRUE(settings.boolean(QStringLiteral("enabled"), false));
    EXPECT_FALSE(commands.run(QStringLiteral("review")));
}

TEST(ShellCommands, MenusHoldTheirItemsInOrder)
{
    QStringList tray;
    for (const ShellCommand& c : trayCommands(true))
        tray << (c.isSeparator() ? QStringLiteral("-") : c.id);
    EXPECT_EQ(tray, (QStringList{"open", "showLedge", "-", "invite", "-", "quit"}));
    QStringList shortcuts;
    for (const ShellCommand& c : windowCommands())
        if (!c.shortcut.isEmpty())
            shortcuts << c.id + QLatin1Char('=') + c.shortcut;
    EXPECT_EQ(shortcuts, (QStringList{"makePiece=Ctrl+N", "settings=Ctrl+,", "ledge=Ctrl+Shift+L", "market=Ctrl+Shift+M",
                                      "studio=Ctrl+Shift+P", "quit=Ctrl+Q"}));
    // The window's menu ends as the tray's does: the window is a way to quit too.
    QStringList window;
    for (const ShellCommand& c : windowCommands())
        window << (c.isSeparator() ? QStringLiteral("-") : c.id);
    EXPECT_EQ(window, (QStringList{"about", "checkForUpdates", "-", "makePiece", "-", "settings", "ledge", "market",
                                   "studio", "widget", "-", "quit"}));
    EXPECT_EQ(windowCommands().back().text, trayCommands(true).back().text);
}
