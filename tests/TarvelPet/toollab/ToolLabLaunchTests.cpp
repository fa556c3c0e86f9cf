// Launching the local tool service: interpreters, the handshake on the first output, the
// watchdog, the service's exit in every state, the log, the drained output and the quit. Stub
// interpreters (small shell scripts) stand in for Python.

#include "toollab/ToolLab.h"

#include <JSONValue.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <qcorosignal.h>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Gets the expected wording by feeding the same text to the parser itself, so the tests do not
// repeat its messages. Text that parses gives an empty string.
QString readerMessage(const QByteArray& text)
{
    try {
        JSONValue::parse(text);
    } catch (const Error& e) {
        return e.describe();
    }
    return {};
}

// A file that cannot be opened reads as empty, so waits can poll a log that does not exist yet.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Temporary folders and stub interpreters for one test. The folder must stay declared first,
// because the initialisers of the two paths below use it.
struct Fixture {
    QTemporaryDir dir;
    QString resources = dir.filePath("Resources/ToolLab");
    QString data = dir.filePath("data");

    Fixture()
    {
        QDir().mkpath(resources);
        QDir().mkpath(data);
    }

    // Writes an executable shell script and returns its path; the body replaces whatever Python
    // would have done, including the announcement.
    QString stub(const QString& name, const QByteArray& body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // Callbacks and clock keep their defaults unless a test sets them on the returned value. The
    // watchdog is generous so that only the silent stub needs to run into it.
    ToolLab::Environment environment(const QStringList& interpreters, int watchdog = 10000)
    {
        ToolLab::Environment e;
        e.resourceFolder = resources;
        e.dataFolder = data;
        e.interpreters = interpreters;
        e.watchdogMilliseconds = watchdog;
        return e;
    }
};

// True once the launch is over, whether it succeeded or failed; callers check the endpoint or the
// problem to tell which.
bool launchEnds(ToolLab& lab) { return QTest::qWaitFor([&] { return !lab.isStarting(); }, 60000); }

// The JSON has no newline after it and the process stays alive, so the handshake has to finish
// without waiting for a line end or the end of the output. With exec, the sleep takes over the
// shell's process, so a kill reaches it directly.
const QByteArray announce = R"(printf '{"port":4242,"token":"tok-1"}'; exec sleep 30)";

TEST(ToolLabLaunch, AGoodAnnouncementPublishesTheEndpoint)
{
    Fixture f;
    // Leftover text in the log shows below whether a launch starts the file afresh.
    QFile old(f.data + "/ToolLab/server.log");
    QDir().mkpath(f.data + "/ToolLab");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("left over from the last launch\n");
    old.close();

    // The stub logs its arguments through stderr, then tries to read a line. If standard input
    // were open but silent, the read would block and no announcement would come; at end of input
    // it fails and the script goes on.
    auto env = f.environment({f.stub("py",
                                     R"(echo "args: $*" >&2
if read line; then echo "stdin open" >&2; fi
)" + announce)});
    int monitors = 0;
    env.startMonitoring = [&] { ++monitors; };
    ToolLab lab(env);
    lab.start();
    ASSERT_TRUE(launchEnds(lab));
    EXPECT_EQ(lab.endpoint(), QUrl("http://127.0.0.1:4242/"));
    EXPECT_EQ(lab.token(), "tok-1");
    EXPECT_EQ(lab.problem(), "");
    EXPECT_TRUE(lab.isMonitoring());
    EXPECT_EQ(monitors, 1);
    // The exact comparison covers several things at once: the old text is gone, stderr goes to the
    // log, "stdin open" was never written, and the announcement on stdout stays out of it.
    EXPECT_EQ(readFile(lab.logPath()),
              "args: -B " + f.resources + "/server.py --root " + f.data + " --inspect\n");

    // Running: another start changes nothing.
    QProcess* process = lab.process();
    lab.start();
    EXPECT_FALSE(lab.isStarting());
    EXPECT_EQ(lab.process(), process);
}

// One faulty start of the service. ReaderError means the output is not valid JSON and the parser's
// own message is shown; NotStarted means it parsed but is no usable announcement, and the message
// points to the log.
struct HandshakeCase {
    const char* name;
    QByteArray script;
    int watchdog;
    enum Expect { ReaderError, NotStarted } expect;
    QByteArray output; // for ReaderError: what the reader saw
};

class Handshake : public testing::TestWithParam<HandshakeCase> {};

TEST_P(Handshake, FailsTheLaunch)
{
    const auto& c = GetParam();
    Fixture f;
    ToolLab lab(f.environment({f.stub("py", c.script)}, c.watchdog));
    lab.start();
    ASSERT_TRUE(launchEnds(lab));
    EXPECT_TRUE(lab.endpoint().isEmpty());
    EXPECT_FALSE(lab.isMonitoring());
    const QString expected = c.expect == HandshakeCase::NotStarted
                                 ? "Tool service failed to start. Details: " + lab.logPath()
                                 : readerMessage(c.output);
    // Guards the table: a ReaderError case whose output does parse would give an empty
    // expectation, which a lab without any problem would match.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(lab.problem(), expected);
    // A launched process of a failed launch is ended; its end (heard before the state reads
    // "not running") leaves the failure in place: it is not a stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.process()->state() == QProcess::NotRunning; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(lab.problem(), expected) << "after the process exited";
    EXPECT_TRUE(lab.endpoint().isEmpty());
    // The launch failed once and its process exited later; that exit must not be counted as a
    // second failure, or the next retry would wait longer.
    EXPECT_EQ(lab.failuresInARow(), 1);
}

// The ports 0 and 65536 sit just outside the valid range 1 to 65535. The silent stub gets a 200 ms
// watchdog and, like the one that exits without output, is reported as the parser's error for
// empty text. The last case exits by itself shortly after its bad announcement, to check that a
// late exit does not replace the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, Handshake,
    testing::Values(
        HandshakeCase{"portAsText", R"(printf '{"port":"4242","token":"t"}'; exec sleep 30)", 10000,
                      HandshakeCase::NotStarted, ""},
        HandshakeCase{"portZero", R"(printf '{"port":0,"token":"t"}'; exec sleep 30)", 10000, HandshakeCase::NotStarted, ""},
        HandshakeCase{"portTooHigh", R"(printf '{"port":65536,"token":"t"}'; exec sleep 30)", 10000,
                      HandshakeCase::NotStarted, ""},
        HandshakeCase{"portFractional", R"(printf '{"port":80.5,"token":"t"}'; exec sleep 30)", 10000,
                      HandshakeCase::NotStarted, ""},
        HandshakeCase{"noToken", R"(printf '{"port":4242}'; exec sleep 30)", 10000, HandshakeCase::NotStarted, ""},
        HandshakeCase{"array", R"(printf '[4242]'; exec sleep 30)", 10000, HandshakeCase::NotStarted, ""},
        HandshakeCase{"trailingText", R"(printf '{"port":4242,"token":"t"} ready'; exec sleep 30)", 10000,
                      HandshakeCase::ReaderError, R"({"port":4242,"token":"t"} ready)"},
        HandshakeCase{"silence", "exec sleep 30", 200, HandshakeCase::ReaderError, ""},
        HandshakeCase{"exitWithoutOutput", "exit 3", 10000, HandshakeCase::ReaderError, ""},
        // What the service writes when it cannot run (Pillow missing), then it exits.
        HandshakeCase{"errorThenExit", R"(printf '{"error":"Pillow is missing"}'; exit 1)", 10000,
                      HandshakeCase::NotStarted, ""},
        HandshakeCase{"lateExitAfterBadAnnouncement", R"(printf '[1]'; sleep 0.3; exit 0)", 10000,
                      HandshakeCase::NotStarted, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolLabLaunch, InterpretersAreTriedInOrder)
{
    EXPECT_EQ(ToolLab::defaultInterpreters("/r"),
              (QStringList{"/r/runtime/python/bin/python3", "/usr/local/bin/python3", "/usr/bin/python3"}));

    Fixture f;
    const QString first = f.stub("first", R"(printf '{"port":1001,"token":"first"}'; exec sleep 30)");
    const QString second = f.stub("second", R"(printf '{"port":1002,"token":"second"}'; exec sleep 30)");
    // The lab asks about each path through isExecutable, so the test decides what counts as usable
    // and records the order of the questions.
    auto env = f.environment({f.dir.filePath("absent"), first, second});
    QStringList asked;
    env.isExecutable = [&](const QString& path) {
        asked << path;
        return path != first; // the first real one counts as not executable
    };
    // "absent" is reported executable but cannot start: the launch fails with the system's words.
    {
        // Once an interpreter is accepted, its failure to start ends the launch. Had the lab moved
        // on down the list, "second" would have published an endpoint.
        ToolLab lab(env);
        lab.start();
        ASSERT_TRUE(launchEnds(lab));
        EXPECT_TRUE(lab.endpoint().isEmpty());
        EXPECT_FALSE(lab.problem().isEmpty());
    }
    env.interpreters = {first, second};
    asked.clear();
    ToolLab lab(env);
    lab.start();
    ASSERT_TRUE(launchEnds(lab));
    EXPECT_EQ(lab.token(), "second");
    // Exactly two questions: the refused path is skipped and the search goes on to the next.
    EXPECT_EQ(asked, (QStringList{first, second}));

    // With no usable interpreter the failure is reported inside start() itself, so there is
    // nothing to wait for and no process is created.
    env.isExecutable = [](const QString&) { return false; };
    ToolLab none(env);
    none.start();
    EXPECT_FALSE(none.isStarting());
    EXPECT_EQ(none.problem(), "Python 3 is missing. This preview requires Python and Pillow.");
    EXPECT_EQ(none.process(), nullptr);
}

TEST(ToolLabLaunch, MissingResourcesFailBeforeAnything)
{
    Fixture f;
    auto env = f.environment({f.stub("py", announce)});
    // The interpreter is a working one, so the absent resource folder is the only possible cause
    // of the failure.
    env.resourceFolder = f.dir.filePath("nowhere");
    ToolLab lab(env);
    lab.start();
    EXPECT_EQ(lab.problem(), "Tool runtime resources are missing. Rebuild the app.");
    EXPECT_EQ(lab.process(), nullptr);
}

TEST(ToolLabLaunch, AServiceThatStopsLeavesAStoppedLabThatStartsAgain)
{
    Fixture f;
    int stops = 0;
    auto env = f.environment({f.stub("py", announce)});
    env.stopMonitoring = [&] { ++stops; };
    ToolLab lab(env);
    lab.start();
    ASSERT_TRUE(launchEnds(lab));
    ASSERT_FALSE(lab.endpoint().isEmpty());
    QProcess* first = lab.process();
    first->kill();
    // The exit is heard through the event loop, so the stopped state appears only after waiting,
    // not right after the kill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.endpoint().isEmpty(); }, 60000));
    EXPECT_EQ(lab.problem(), "Tool service stopped. Restart to continue.");
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(lab.isMonitoring());

    lab.start();
    // The old message is cleared within start(), before the new launch has an outcome.
    EXPECT_EQ(lab.problem(), "");
    ASSERT_TRUE(launchEnds(lab));
    // A service that ran and then stopped may be launched again at once; a retry pause here would
    // have left the endpoint empty.
    EXPECT_EQ(lab.endpoint(), QUrl("http://127.0.0.1:4242/"));
    EXPECT_NE(lab.process(), first);
}

TEST(ToolLabLaunch, AServiceDyingDuringTheCredentialHandoverIsNoticed)
{
    Fixture f;
    // Holds the handover open: the coroutine below waits for this object's name to change, so the
    // test chooses when it ends.
    QObject gate;
    int monitors = 0;
    auto env = f.environment({f.stub("py", announce)});
    env.afterHandshake = [&]() -> QCoro::Task<void> { co_await qCoro(&gate, &QObject::objectNameChanged); };
    env.startMonitoring = [&] { ++monitors; };
    ToolLab lab(env);
    lab.start();
    // Waits for the endpoint instead of launchEnds(), because the launch stays unfinished for as
    // long as the handover is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.endpoint().isEmpty(); }, 60000));
    EXPECT_TRUE(lab.isStarting());

    lab.process()->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.endpoint().isEmpty(); }, 60000));
    EXPECT_EQ(lab.problem(), "Tool service stopped. Restart to continue.");
    // The death of the service also ends the pending launch; otherwise the lab would look busy
    // until the handover returned.
    EXPECT_FALSE(lab.isStarting());

    // The handover finishing late starts no status loop for the dead service.
    gate.setObjectName("done");
    // Gives the resumed handover a chance to run to its end, so the zero below is not just a
    // matter of checking too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(monitors, 0);
    EXPECT_FALSE(lab.isMonitoring());
    EXPECT_TRUE(lab.endpoint().isEmpty());
}

// A service that cannot start, asked again and again (by views, requests): launches wait longer
// after each failure, on a clock the test turns; "Restart" goes at once.
TEST(ToolLabLaunch, FailedLaunchesAreNotRepeatedAtOnce)
{
    // The argument is the number of failures in a row. The pause starts at 10 s and doubles with
    // each further failure, and a long run of failures is held at 300 s.
    EXPECT_EQ(ToolLab::retryPauseMilliseconds(0), 0);
    EXPECT_EQ(ToolLab::retryPauseMilliseconds(1), 10000);
    EXPECT_EQ(ToolLab::retryPauseMilliseconds(2), 20000);
    EXPECT_EQ(ToolLab::retryPauseMilliseconds(3), 40000);
    EXPECT_EQ(ToolLab::retryPauseMilliseconds(40), 300000);

    Fixture f;
    // The test's own time in milliseconds. It stands still during a launch, so a pause is counted
    // from the very second in which the launch failed.
    qint64 clock = 1000000;
    auto env = f.environment({f.stub("py", "exit 1")});
    env.clock = [&] { return clock; };
    ToolLab lab(env);
    // Whoever hears the problem change asks for a start again, as a careless view would.
    QObject::connect(&lab, &ToolLab::problemChanged, &lab, [&] { lab.start(); });
    std::vector<qint64> launchedAt;
    // One request for a start per simulated second. The launch counter tells a real launch from a
    // request that was turned down, and times are noted relative to the clock's starting value.
    const auto tick = [&] {
        const int before = lab.launches();
        lab.start();
        ASSERT_TRUE(launchEnds(lab));
        if (lab.launches() > before)
            launchedAt.push_back(clock - 1000000);
    };
    // The launch at 0 s fails and sets a 10 s pause; the one at 10 s fails and sets 20 s, giving
    // 30 s. After the third failure the pause is 40 s, so the next would come at 70 s, past the
    // end of the loop.
    for (int second = 0; second <= 30; ++second) {
        tick();
        clock += 1000;
    }
    EXPECT_EQ(launchedAt, (std::vector<qint64>{0, 10000, 30000})) << "launches at 0 s, 10 s and 30 s only";
    EXPECT_EQ(lab.launches(), 3);
    EXPECT_EQ(lab.failuresInARow(), 3);
    EXPECT_EQ(lab.problem(), readerMessage(""));

    // The clock reads 31 s here, well inside the pause that lasts until 70 s.
    lab.restart();
    ASSERT_TRUE(launchEnds(lab));
    EXPECT_EQ(lab.launches(), 4) << "Restart does not wait";

}

// A start asked for while the problem clears (as a view hearing it would) joins the launch
// under way: one launch per relaunch and per "Restart", and no stopped message left behind.
TEST(ToolLabLaunch, OneLaunchPerRestart)
{
    Fixture f;
    ToolLab lab(f.environment({f.stub("py", announce)}));
    // Switches the listener on and off, so the first launch runs undisturbed and the relaunches
    // get the extra start request.
    bool relay = false;
    QObject::connect(&lab, &ToolLab::problemChanged, &lab, [&] {
        if (relay)
            lab.start();
    });
    lab.start();
    ASSERT_TRUE(launchEnds(lab));
    ASSERT_FALSE(lab.endpoint().isEmpty());
    EXPECT_EQ(lab.launches(), 1);

    // Stopped, and started again on its own by whoever heard it stop.
    relay = true;
    lab.process()->kill();
    // Waits for the launch count, not for an empty endpoint: the listener relaunches as soon as it
    // hears the stop, so the empty state may pass quickly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.launches() == 2; }, 60000));
    ASSERT_TRUE(launchEnds(lab));
    EXPECT_EQ(lab.launches(), 2);
    EXPECT_EQ(lab.endpoint(), QUrl("http://127.0.0.1:4242/"));
    EXPECT_EQ(lab.problem(), "") << "no stale stopped message";

    // With the listener off, the stopped message stays in place, and restart() has something to
    // clear.
    relay = false;
    lab.process()->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.endpoint().isEmpty(); }, 60000));
    ASSERT_EQ(lab.problem(), "Tool service stopped. Restart to continue.");
    // Clearing the message now makes the listener call start() in the middle of restart(); a count
    // of 3 shows that this call did not launch a second process.
    relay = true;
    lab.restart();
    ASSERT_TRUE(launchEnds(lab));
    EXPECT_EQ(lab.launches(), 3) << "one launch per Restart";
    EXPECT_EQ(lab.problem(), "");
    EXPECT_FALSE(lab.endpoint().isEmpty());
}

TEST(ToolLabLaunch, LaterOutputIsDrained)
{
    Fixture f;
    // The short sleep keeps the zeros apart from the announcement, where they would count as
    // trailing text. 300000 bytes are more than a pipe usually holds: if nobody read them, head
    // would block and "alive" would never be written.
    ToolLab lab(f.environment({f.stub("py", R"(printf '{"port":4242,"token":"t"}'
sleep 0.2
head -c 300000 /dev/zero
echo alive >&2
exec sleep 30)")}));
    lab.start();
    ASSERT_TRUE(launchEnds(lab));
    ASSERT_EQ(lab.problem(), "");
    // QProcess collects unread output in memory, so zero available bytes shows that the lab takes
    // the data out; the log holding only "alive" shows that it is not copied there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return readFile(lab.logPath()) == "alive\n" && lab.process()->bytesAvailable() == 0; }, 60000));
}

TEST(ToolLabLaunch, QuitEndsTheService)
{
    Fixture f;
    ToolLab lab(f.environment({f.stub("py", announce)}));
    lab.start();
    ASSERT_TRUE(launchEnds(lab));
    ASSERT_EQ(lab.process()->state(), QProcess::Running);
    // Emits the quit signal by name without really quitting, so the event loop can still deliver
    // the process's end to the wait below.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.process()->state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(lab.process()->exitStatus(), QProcess::CrashExit); // ended by a signal
}

} // namespace
