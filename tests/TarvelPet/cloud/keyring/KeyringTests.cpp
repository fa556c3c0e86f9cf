// The keychain store on a real Secret Service: gnome-keyring on a private session bus, in a fresh
// home and runtime folder. The keychain calls run in a probe program so that every run gets its
// own bus connection; this test reads what the probe printed.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString probe()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/keychain-probe");
}

// A unique service, so that nothing here meets the user's own items.
QString uniqueService()
{
    return QStringLiteral("com.mivato.tarvel.test.%1").arg(QCoreApplication::applicationPid());
}

struct Home {
    QTemporaryDir home;
    QTemporaryDir runtime;
    Home()
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        return env;
    }
};

struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProcessRun runProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProcessRun run;
    if (!process.waitForStarted(10000)) {
        run.err = process.errorString();
        return run;
    }
    if (!process.waitForFinished(120000)) { // a hang guard, not a speed check
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err += QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(SecretServiceKeychain, StoresReplacesReadsAndClearsAcrossProcesses)
{
    Home home;
    // Each probe is a separate process: what one reads, another stored in the keyring.
    const QString script = QStringLiteral(
        "printf tarvel | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90\n"
        "\"$1\" \"$2\" clear:missing get:cloud.session set:cloud.session=first get:cloud.session || exit 91\n"
        "\"$1\" \"$2\" get:cloud.session set:cloud.session=second 'set:tool.authoring.openai=sk é' || exit 92\n"
        "\"$1\" \"$2\" get:cloud.session get:tool.authoring.openai clear:cloud.session get:cloud.session"
        " clear:cloud.session clear:tool.authoring.openai || exit 93\n");
    const ProcessRun run = runProcess(QStringLiteral("dbus-run-session"),
                               {"--", "sh", "-c", script, "sh", probe(), uniqueService()}, home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"clear missing ok", "get cloud.session <none>", "set cloud.session ok",
                           "get cloud.session first", "get cloud.session first", "set cloud.session ok",
                           "set tool.authoring.openai ok", "get cloud.session second",
                           "get tool.authoring.openai sk é", "clear cloud.session ok", "get cloud.session <none>",
                           "clear cloud.session ok", "clear tool.authoring.openai ok"}));
}

TEST(SecretServiceKeychain, WithoutASessionBusEveryCallFailsAtOnce)
{
    Home home; // an empty runtime folder: no bus socket either
    const ProcessRun run = runProcess(probe(), {uniqueService(), "get:cloud.session", "set:cloud.session=x", "clear:cloud.session"},
                               home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"get cloud.session <none>", "set cloud.session failed", "clear cloud.session failed"}));
}

TEST(SecretServiceKeychain, AKeyringThatAppearsLaterIsUsedFromThen)
{
    Home home;
    // The probe starts without a session bus, then is told where one is: the keychain finds the
    // keyring there, although it found nothing at first.
    const QString script = QStringLiteral(
        "printf tarvel | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90\n"
        "bus=\"$DBUS_SESSION_BUS_ADDRESS\"\n"
        "env -u DBUS_SESSION_BUS_ADDRESS \"$1\" \"$2\" get:cloud.session set:cloud.session=early"
        " \"env:DBUS_SESSION_BUS_ADDRESS=$bus\" set:cloud.session=later get:cloud.session clear:cloud.session"
        " || exit 91\n");
    const ProcessRun run = runProcess(QStringLiteral("dbus-run-session"),
                                      {"--", "sh", "-c", script, "sh", probe(), uniqueService()}, home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"get cloud.session <none>", "set cloud.session failed", "env DBUS_SESSION_BUS_ADDRESS",
                           "set cloud.session ok", "get cloud.session later", "clear cloud.session ok"}));
}
