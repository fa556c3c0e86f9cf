// "Put It on the Desktop" in the Desktop Widget window: which widget program it starts (the one
// beside the app first, then the PATH's), and what it says when there is none or it cannot start.

#include "settings/RoomLauncher.h"

#include "TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// An executable file named tarvelpet-widget in `folder`.
QString placeProgram(const QString& folder)
{
    const QString path = folder + QStringLiteral("/tarvelpet-widget");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(RoomLauncher, StartsTheWidgetBesideTheAppElseThePathsElseSaysItIsMissing)
{
    struct Case {
        const char* name;
        bool beside;        // a program in the app's folder
        bool besideRunnable; // …that may be run
        bool inPath;
        bool starts;        // the start succeeds
        QString expected;   // "beside", "path" or "" (none)
        QString problem;
    };
    const std::vector<Case> cases = {
        {"beside the app", true, true, true, true, "beside", ""},
        {"only in the PATH", false, false, true, true, "path", ""},
        {"beside but not runnable", true, false, true, true, "path", ""},
        {"nowhere", false, false, false, true, "", "A Little Room is not installed beside TarvelPet."},
        {"found but it does not start", true, true, false, false, "beside",
         "A Little Room could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        QString beside;
        if (c.beside) {
            beside = placeProgram(folder.path());
            if (!c.besideRunnable)
                QFile(beside).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        const QString path = QStringLiteral("/usr/games/tarvelpet-widget");
        QStringList started;
        RoomLauncherEnvironment environment;
        environment.folders = {folder.path() + QStringLiteral("/nothing-here"), folder.path()};
        environment.findInPath = [&](const QString& name) {
            EXPECT_EQ(name, QStringLiteral("tarvelpet-widget"));
            return c.inPath ? path : QString();
        };
        environment.start = [&](const QString& program) {
            started.append(program);
            return c.starts;
        };
        RoomLauncher launcher(environment);
        const QString expected = c.expected == u"beside" ? beside : c.expected == u"path" ? path : QString();
        EXPECT_EQ(launcher.program(), expected);
        EXPECT_EQ(launcher.available(), !expected.isEmpty());
        EXPECT_EQ(launcher.start(), c.starts && !expected.isEmpty());
        EXPECT_EQ(started, expected.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_EQ(launcher.problem(), c.problem);
    }
}

} // namespace
