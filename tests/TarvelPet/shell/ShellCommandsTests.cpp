/*
 * Runs shell commands by id against a temporary settings file and checks what they leave behind:
 * keys written to the settings, and calls made through the callbacks given to setEnvironment. The
 * tray and window menus are checked as plain lists, with "-" standing for a separator. The update
 * check can be withdrawn, which must remove its menu entry, tidy the separators around it and make
 * run refuse its id.
 */
#include "services/ShellCommands.h"

#include "platform/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ShellCommands, EachCommandWritesItsSettingsAndOpensItsWindow)
{
    struct Case {
        const char* id;
        QStringList opened;
        // std::nullopt means the command leaves the key "page" unwritten: "open" shows the main
        // window without choosing a page, while "settings" opens the same window and names one.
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
        // A new settings file for each case, so a page or openStudio written by one command can't
        // satisfy the check of the next.
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        ShellCommands commands(settings);
        QStringList opened;
        int updateChecks = 0, quits = 0;
        // The callbacks only record: window ids are collected in order, update checks and quits
        // are counted, so "quit" doesn't end the test process.
        commands.setEnvironment({[&](const QString& id) { opened << id; }, [&] { ++updateChecks; }, [&] { ++quits; }});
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
    // The list is built again on each call because the checked state is passed in when it is made;
    // a stored item would keep the old tick. Index 1 is the place right after "open".
    auto showItem = [&] { return trayCommands(commands.ledgeShown()).at(1); };
    EXPECT_EQ(showItem().id, QStringLiteral("showLedge"));
    EXPECT_TRUE(showItem().checked);
    commands.run(QStringLiteral("showLedge"));
    // The fallback is the opposite of the expected value, here and after the second run, so a
    // toggle that wrote nothing would fail instead of passing on the default.
    EXPECT_FALSE(settings.boolean(QStringLiteral("enabled"), true));
    EXPECT_FALSE(showItem().checked);
    commands.run(QStringLiteral("showLedge"));
    EXPECT_TRUE(settings.boolean(QStringLiteral("enabled"), false));
    // An id that run doesn't handle is answered with false.
    EXPECT_FALSE(commands.run(QStringLiteral("review")));
}

TEST(ShellCommands, MenusHoldTheirItemsInOrder)
{
    QStringList tray;
    for (const ShellCommand& c : trayCommands(true))
        tray << (c.isSeparator() ? QStringLiteral("-") : c.id);
    EXPECT_EQ(tray, (QStringList{"open", "showLedge", "-", "invite", "-", "quit"}));
    // The tray's menu shows no key: none of the window's shortcuts works while it is open.
    for (const ShellCommand& c : trayCommands(true))
        EXPECT_TRUE(c.shortcut.isEmpty()) << c.id.toStdString();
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

TEST(ShellCommands, WithoutAReleaseFeedTheWindowCommandsLeaveTheUpdateCheckOut)
{
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "a release feed" : "package-managed");
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        ShellCommands commands(settings);
        commands.setUpdateCheckOffered(offered);
        int updateChecks = 0;
        commands.setEnvironment({[](const QString&) {}, [&] { ++updateChecks; }, [] {}});

        QStringList shown;
        for (const QVariant& entry : commands.windowCommandList()) {
            const QVariantMap c = entry.toMap();
            shown << (c.value("separator").toBool() ? QStringLiteral("-") : c.value("id").toString());
        }
        EXPECT_EQ(shown.contains("checkForUpdates"), offered);
        // Every other command stays, in its order.
        QStringList expected;
        // Expected ids come from windowCommands() itself, so a command added there needs no change
        // here.
        for (const ShellCommand& c : windowCommands())
            if (!c.isSeparator() && (offered || c.id != u"checkForUpdates"))
                expected << c.id;
        QStringList commandsShown = shown;
        commandsShown.removeAll(QStringLiteral("-"));
        EXPECT_EQ(commandsShown, expected);
        // Separators stand only between two groups.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_NE(shown.first(), "-");
        EXPECT_NE(shown.last(), "-");
        for (qsizetype i = 1; i < shown.size(); ++i)
            EXPECT_FALSE(shown[i] == "-" && shown[i - 1] == "-") << i;

        // Hiding the entry isn't enough: run by id must also return false and leave the callback
        // uncalled.
        EXPECT_EQ(commands.run(QStringLiteral("checkForUpdates")), offered);
        EXPECT_EQ(updateChecks, offered ? 1 : 0);
    }
}

TEST(ShellCommands, OfferedCommandsTidyTheGroupsLeftBehind)
{
    const auto command = [](const char* id) { return ShellCommand{QString::fromLatin1(id), QString::fromLatin1(id), {}}; };
    const auto ids = [](const QList<ShellCommand>& list) {
        QStringList out;
        for (const ShellCommand& c : list)
            out << (c.isSeparator() ? QStringLiteral("-") : c.id);
        return out;
    };
    // A default-made command counts as a separator.
    const ShellCommand sep;
    struct Case {
        const char* name;
        QList<ShellCommand> commands;
        QStringList offered;
    } cases[] = {
        {"in a group", {command("about"), command("checkForUpdates"), sep, command("make")}, {"about", "-", "make"}},
        {"a group of its own in the middle",
         {command("about"), sep, command("checkForUpdates"), sep, command("make")}, {"about", "-", "make"}},
        {"a group of its own first", {command("checkForUpdates"), sep, command("make")}, {"make"}},
        {"a group of its own last", {command("about"), sep, command("checkForUpdates")}, {"about"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the check from "about, -, checkForUpdates, -, make" leaves two separators side
        // by side, which must become one; a group lost at either end takes its separator with it.
        EXPECT_EQ(ids(offeredCommands(c.commands, false)), c.offered);
        // With the check offered, the list comes back unchanged.
        EXPECT_EQ(offeredCommands(c.commands, true), c.commands);
    }
}
