// Keeping the ledge in step with the local tool service: the status read and its reload rules,
// live packages, drafts, inspections, the loop's pauses, and the operations of the ledge and the
// stage menu. A small routing HTTP stub stands in for the service and a real world store for the
// ledge.

#include "LocalHttpStandIn.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "toollab/ToolLab.h"
#include "world/Shelf.h"

#include <JSONValue.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <qcorosignal.h>
#include <gtest/gtest.h>
#include <memory>

using namespace TarvelKit;

namespace {

// Answers by method and path; keeps every request it received.
class SyncService {
public:
    using Answer = LocalHttpAnswer;
    // One request as the stub saw it. The path is stored without its query so that it can be
    // compared exactly, the parsed query lets a test ask for single items, and the head stays raw
    // text so that a header line can be searched for.
    struct Received {
        QByteArray method;
        QByteArray path;
        QUrlQuery query;
        QByteArray head;
        QByteArray body;
    };
    // The query is not part of the key, so requests for different tools on one path get the same
    // answer. Setting a key again replaces the answer from the next request on.
    std::map<QByteArray, Answer> answers; // "GET /api/status" → answer
    // In order of arrival. Tests clear it between cases so that the counts cover one case; where
    // they don't, the counts include what the launch sent.
    QList<Received> received;

    quint16 port() const { return server.port(); }
    // Method and path must match exactly. The result holds copies, so it stays usable after the
    // received list is cleared.
    QList<Received> requests(const QByteArray& method, const QByteArray& path) const
    {
        QList<Received> out;
        for (const Received& r : received)
            if (r.method == method && r.path == path)
                out << r;
        return out;
    }

private:
    // Declared after the map and the list because its handler uses both: members are built in
    // order of declaration and destroyed in reverse, so the handler's data outlives the server.
    // The request is recorded before the lookup, which means that unanswered ones are counted too.
    LocalHttpStandIn server{[this](const LocalHttpRequest& request) {
        const QByteArray path = request.target.path().toUtf8();
        received.push_back({request.method, path, QUrlQuery(request.target), request.head, request.body});
        const auto found = answers.find(request.method + ' ' + path);
        // A path without an answer gets a 404 with a JSON error, so a test has to set up each call
        // that it wants to succeed.
        return found != answers.end() ? found->second : Answer{404, R"({"error":"No such thing"})"};
    }};
};

// Collects the app's log lines while it lives.
class SyncLog {
public:
    // The list is static and outlives the object, hence the clearing: each new log starts empty.
    // Qt takes a plain function pointer as its handler, so the lambda can't capture anything and
    // has to reach the lines through the static function.
    SyncLog()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            lines() << text;
        });
    }
    // Puts back the handler found at construction. Logs must therefore end in the reverse order of
    // their start, which scoped locals do by themselves.
    ~SyncLog() { qInstallMessageHandler(m_previous); }
    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler m_previous;
};

// Writes a pet package into the folder given. The two pictures are plain words, not image data.
// The default tag marks it as a local tool; tests that need something else on the ledge pass other
// tags.
ObjectPackage writeToolPackage(const QString& folder, const QString& id, const QString& version,
                               std::vector<QString> tags = {QStringLiteral("local-tool")})
{
    writeTestFile(folder + QStringLiteral("/look/still.png"), "still");
    writeTestFile(folder + QStringLiteral("/look/poses/stand.png"), "stand");
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), QStringLiteral("Clock")}},
                                                  QStringLiteral("stand"), 1.2, 0.1);
    manifest.tags = std::move(tags);
    manifest.version = version;
    ObjectPackage package(folder, manifest);
    package.save();
    return package;
}

// Runs a coroutine to its end from ordinary test code. Returns true if it finished without an
// Error; a caught Error gives false and, if asked for, its description.
template <class T>
bool runSync(QCoro::Task<T> task, QString* failure = nullptr)
{
    bool done = false;
    bool threw = false;
    // The lambda captures nothing and gets everything as parameters. A coroutine's parameters are
    // kept in its frame, whereas captures would stay in the temporary lambda, which is gone by the
    // time the coroutine resumes after its first suspension.
    [](QCoro::Task<T> t, bool& finished, bool& failed, QString* why) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const Error& e) {
            failed = true;
            if (why)
                *why = e.describe();
        }
        // Set after the catch, so a task that failed with an Error also ends the wait below
        // instead of running into the timeout.
        finished = true;
    }(std::move(task), done, threw, failure);
    // Waiting spins the event loop, which the stub's replies and the suspended coroutines need in
    // order to move on. A task still open after 60 seconds fails the test and counts as not
    // successful.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    return done && !threw;
}

// The order of the members matters: the paths and the settings are derived from the temporary
// folder, and the shelf is built from the settings and the clock, so those must exist before it
// and outlive it.
struct SyncFixture : ::testing::Test {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString resources = folder.file(QStringLiteral("Resources/ToolLab"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    SyncService service;
    // This list and the next two are filled by the shelf's hooks. Together they are the visible
    // trace of a reload: pictures evicted, lives restarted, controls dropped.
    QStringList evicted;
    QStringList restarted;
    std::vector<QUuid> droppedControls;
    std::unique_ptr<Shelf> shelf;
    QUuid tool;  // a placed "local/clock"
    // The placement's id in upper case without braces, the form in which the requests to the
    // service carry it. QUuid writes lower case by itself, hence the conversion in SetUp.
    QString toolText;
    bool viewOnScreen = false;
    QStringList inspectionEvents;
    std::vector<QUrl> inspectionPages;
    std::vector<QUuid> refreshedScreens;
    // Lengths in milliseconds of the pauses that the loop asked for, in order.
    std::vector<qint64> pauses;
    // Stands in for the timer: a pause lasts until this object's name changes.
    QObject sleepGate;
    int wakes = 0;
    // Has to be set before launched(), because environment() looks at it while putting the hooks
    // together.
    bool ownLoop = false;
    QString signedIn; // who the lab is told is signed in

    SyncFixture()
    {
        QDir().mkpath(resources);
        QDir().mkpath(data + QStringLiteral("/ToolLab/projects/clock"));
        // The package must be on disk before SetUp builds the shelf, or there would be nothing to
        // place. Its version 0.1.4 is the one that counts as matching project version 4 in the
        // status replies.
        writeToolPackage(data + QStringLiteral("/Objects/local__clock"), QStringLiteral("local/clock"), QStringLiteral("0.1.4"));
        answer("GET /api/status", 200, status(R"([{"id":"clock","version":4,"updated":1}])"));
        answer("GET /api/runtime", 200, "{}");
    }

    void SetUp() override
    {
        // The hooks and the shelf are set up here and not in the constructor, because a fatal
        // ASSERT returns from its function and can't be used in a constructor.
        Shelf::Environment hooks;
        hooks.evictArt = [this](const QString& f) { evicted << f; };
        hooks.restartLives = [this](const ObjectID& id) { restarted << id.rawValue; };
        hooks.dropToolControls = [this](const QUuid& id) { droppedControls.push_back(id); };
        shelf = std::make_unique<Shelf>(data, QString(), clock, settings, hooks);
        tool = shelf->place(ObjectID(QStringLiteral("local/clock")));
        ASSERT_FALSE(tool.isNull());
        toolText = tool.toString(QUuid::WithoutBraces).toUpper();
    }

    void answer(const QByteArray& key, int status, const QByteArray& body) { service.answers[key] = {status, body}; }

    // Builds a status reply with empty drafts and inspections. Extra keys go in just before the
    // closing brace, so they must bring their own leading comma: "[]" with ,"active":"building"
    // gives {"projects":[],"drafts":[],"inspections":[],"active":"building"}.
    static QByteArray status(const QByteArray& projects, const QByteArray& more = {})
    {
        return R"({"projects":)" + projects + R"(,"drafts":[],"inspections":[])" + more + "}";
    }

    ToolLab::Environment environment()
    {
        // A shell script plays the interpreter: it prints the port of the stub and a token as
        // JSON, as a started service would, and then stays alive. With exec the sleep takes the
        // shell's place, so killing the process ends it directly and leaves no child behind.
        const QString path = folder.file(QStringLiteral("py"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nprintf '{\"port\":" + QByteArray::number(service.port()) + ",\"token\":\"tok-5\"}'; exec sleep 60\n");
        // Closed before use so that the text is on disk; Linux also refuses to execute a file that
        // is still open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        ToolLab::Environment e;
        e.resourceFolder = resources;
        e.dataFolder = data;
        e.interpreters = {path};
        e.shelf = shelf.get();
        // An empty function keeps the loop from reading on its own, so the requests counted are
        // those a test causes. With ownLoop the hook is left unset and the lab's own loop runs.
        if (!ownLoop)
            e.startMonitoring = [] {}; // the tests read the status themselves
        // Notes the length and suspends until wake(). No real time passes, so a pause of 15
        // seconds costs the test nothing.
        e.sleep = [this](std::chrono::milliseconds pause) -> QCoro::Task<void> {
            pauses.push_back(pause.count());
            co_await qCoro(&sleepGate, &QObject::objectNameChanged);
        };
        // This and the next hook read the fixture's fields at the moment of the call, so a test
        // can change them between reads without a new launch.
        e.toolViewOnScreen = [this] { return viewOnScreen; };
        e.person = [this] { return signedIn; };
        // Written as text so that starts and ends share one ordered list: id i1 at 320 by 200
        // becomes "start i1 320x200".
        e.startInspection = [this](const QString& id, const QUrl& page, double w, double h) {
            inspectionEvents << QStringLiteral("start %1 %2x%3").arg(id).arg(w).arg(h);
            inspectionPages.push_back(page);
        };
        e.endInspection = [this](const QString& id) { inspectionEvents << QStringLiteral("end ") + id; };
        e.refreshScreen = [this](QUuid instance) -> QCoro::Task<void> {
            refreshedScreens.push_back(instance);
            co_return;
        };
        return e;
    }

    // Returns once the start has finished and the lab has an endpoint. The checks are EXPECTs
    // because a fatal ASSERT can't be used in a function that returns a value.
    std::unique_ptr<ToolLab> launched()
    {
        auto lab = std::make_unique<ToolLab>(environment());
        lab->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lab->isStarting(); }, 60000));
        EXPECT_FALSE(lab->endpoint().isEmpty()) << lab->problem().toStdString();
        return lab;
    }

    // Qt emits objectNameChanged only if the name really differs, so a counter supplies a new one
    // each time. With a fixed name the second wake would do nothing.
    void wake() { sleepGate.setObjectName(QString::number(++wakes)); }

    // A live package of "clock" in the project's folder (or anywhere) with the manifest id given.
    QString livePackage(const QString& where, const QString& id = QStringLiteral("local/clock"))
    {
        writeToolPackage(where, id, QStringLiteral("0.1.4"));
        return where;
    }
    static QByteArray entry(const QString& id, const QString& instance, const QString& root)
    {
        // Built as a JSON value and not by joining strings, so that characters in the path are
        // escaped properly.
        return JSONValue(JSONValue::Object{{"id", id}, {"instance", instance}, {"root", root}})
            .serialized(JSONFormat::compact());
    }
    // A running total since the fixture was built. It isn't reset between reads, so the tables
    // that use it list sums and not steps.
    int reloads() const { return int(restarted.count(QStringLiteral("local/clock"))); }
};

// MARK: - The launch's last steps

TEST_F(SyncFixture, TheLaunchRefreshesThePicturesOfPlacedLocalToolsOnly)
{
    // Tagged "tool" and not "local-tool": it stands on the ledge like the clock but must be left
    // out of the refresh.
    writeToolPackage(data + QStringLiteral("/Objects/maker__lamp"), QStringLiteral("maker/lamp"), QStringLiteral("1.0.0"),
                     {QStringLiteral("tool")});
    // The shelf was built in SetUp, before this package was written, so it has to look again
    // before the lamp can be placed.
    shelf->reloadTemplates();
    const QUuid lamp = shelf->place(ObjectID(QStringLiteral("maker/lamp")));
    ASSERT_FALSE(lamp.isNull());
    auto lab = launched();
    ASSERT_EQ(evicted.size(), 1);
    EXPECT_EQ(evicted[0], shelf->templateFor(ObjectID(QStringLiteral("local/clock")))->root());
    // Monitoring counts as on although the fixture's hook for starting it does nothing.
    EXPECT_TRUE(lab->isMonitoring());
}

// MARK: - Reload rules

TEST_F(SyncFixture, ProjectsReloadOnlyWhenTheirVersionOrChangeStampMoves)
{
    auto lab = launched();
    struct Step {
        const char* projects;
        int reloads; // of "local/clock" after this read, counted from the start
    };
    // Each row builds on the state left by the one before. The third differs from the second only
    // in the stamp (1 to 2.5) and adds one reload. The last two carry version 5 while 0.1.4 stays
    // installed, so both reload although the stamp rests at 2.5.
    const Step steps[] = {
        {R"([{"id":"clock","version":4,"updated":1}])", 0},   // first read, installed version matches
        {R"([{"id":"clock","version":4,"updated":1}])", 0},   // nothing moved
        {R"([{"id":"clock","version":4,"updated":2.5}])", 1}, // the change stamp moved
        {R"([{"id":"clock","version":4,"updated":2.5}])", 1},
        {R"([{"id":"clock","version":5,"updated":2.5}])", 2}, // a new version, not installed yet
        {R"([{"id":"clock","version":5,"updated":2.5}])", 3}, // still not installed: again
    };
    int n = 0;
    for (const Step& step : steps) {
        answer("GET /api/status", 200, status(step.projects));
        ASSERT_TRUE(runSync(lab->refreshStatus()));
        EXPECT_EQ(reloads(), step.reloads) << "read " << n;
        ++n;
    }
    // A reload forgets the tool's pictures, its controls and its live package.
    EXPECT_TRUE(evicted.contains(shelf->templateFor(ObjectID(QStringLiteral("local/clock")))->root()));
    EXPECT_NE(std::find(droppedControls.begin(), droppedControls.end(), tool), droppedControls.end());
    // The revision kept for a project is its change stamp, not its version, which was 5 in the
    // last read.
    EXPECT_EQ(lab->revisions().at(QStringLiteral("clock")), 2.5);
}

// A tool the service made owes its maker: taking it up, the app names the person signed in then,
// once while the service asks, and the views ask the owner rule again. A tool made before makers
// were recorded owes none and is not named; a refusal is logged and asked again at the next read.
TEST_F(SyncFixture, ATakenUpToolIsNamedForThePersonSignedIn)
{
    auto lab = launched();
    // Created after the launch so that signals from placing and starting don't enter the counts.
    QSignalSpy rulesChanged(shelf.get(), &Shelf::removalRulesChanged);
    signedIn = QStringLiteral("user-a");
    answer("POST /api/project/maker", 200, "{}");

    // Without the maker_owed key nothing is sent, even with a person signed in.
    answer("GET /api/status", 200, status(R"([{"id":"clock","version":4,"updated":1}])"));
    ASSERT_TRUE(runSync(lab->refreshStatus()));
    EXPECT_TRUE(service.requests("POST", "/api/project/maker").isEmpty()) << "a tool of before owes no maker";

    answer("GET /api/status", 200, status(R"([{"id":"clock","version":4,"updated":1,"maker_owed":true}])"));
    ASSERT_TRUE(runSync(lab->refreshStatus()));
    auto sent = service.requests("POST", "/api/project/maker");
    ASSERT_EQ(sent.size(), 1);
    // The canonical form fixes the order of the keys, so the body can be compared as text.
    EXPECT_EQ(JSONValue::parse(sent[0].body).serialized(JSONFormat::canonical()), R"({"id":"clock","person":"user-a"})");
    // Emitted once the service has accepted the maker; the refusal further down leaves the count
    // at 1.
    EXPECT_EQ(rulesChanged.count(), 1);

    // Refused (the service is asked again while it still reports the tool owing), then nobody signed
    // in: the tool is the computer's, and the service is told so.
    SyncLog log;
    // The status answer still says maker_owed, so the next read sends the name again and this time
    // meets the refusal. The read itself still succeeds.
    answer("POST /api/project/maker", 500, R"({"error":"The disk is full."})");
    ASSERT_TRUE(runSync(lab->refreshStatus()));
    EXPECT_EQ(rulesChanged.count(), 1);
    EXPECT_TRUE(SyncLog::lines().join(u'\n').contains(QStringLiteral("The disk is full."))) << SyncLog::lines().join(u'\n').toStdString();
    // The person is asked for at each naming and not remembered from the earlier tries, so the
    // third request carries an empty name and not "user-a".
    signedIn.clear();
    answer("POST /api/project/maker", 200, "{}");
    ASSERT_TRUE(runSync(lab->refreshStatus()));
    sent = service.requests("POST", "/api/project/maker");
    // One accepted, one refused and one with nobody signed in.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(JSONValue::parse(sent[2].body).serialized(JSONFormat::canonical()), R"({"id":"clock","person":""})");
    EXPECT_EQ(rulesChanged.count(), 2);
}

TEST_F(SyncFixture, AProjectWithoutAnInstalledPackageReloadsOnEveryRead)
{
    auto lab = launched();
    answer("GET /api/status", 200, status(R"([{"id":"clock","version":4,"updated":1},{"id":"ghost","version":1,"updated":1}])"));
    for (int read = 1; read <= 3; ++read) {
        ASSERT_TRUE(runSync(lab->refreshStatus()));
        // With no installed version to compare, the unchanged version and stamp don't hold the
        // reload back: the count is 1, 2 and 3 after the three reads.
        EXPECT_EQ(restarted.count(QStringLiteral("local/ghost")), read);
    }
    // The clock is in the same replies and matches its package, so the reloads of one project
    // don't spill over to another.
    EXPECT_EQ(reloads(), 0);
}

TEST_F(SyncFixture, AFailedReadChangesNothing)
{
    auto lab = launched();
    // Starts from a state with something to lose, a draft and a busy service. The replace puts the
    // draft into the empty list that the helper wrote.
    answer("GET /api/status", 200,
           status(R"([{"id":"clock","version":4,"updated":1}])", R"(,"active":"x")").replace(R"("drafts":[])",
                  R"("drafts":[{"id":"d1","name":"A","words":"w","status":"working","message":"m"}])"));
    ASSERT_TRUE(runSync(lab->refreshStatus()));
    ASSERT_EQ(lab->drafts().size(), 1u);
    ASSERT_TRUE(lab->isBusy());
    // In turn: an error status with a well-formed body, a reply without inspections, text that
    // isn't JSON, and a version that isn't a whole number. The readable ones have no drafts and no
    // activity, so a reply applied even in part would show up in the checks below.
    for (const auto& [code, body] : std::vector<std::pair<int, QByteArray>>{
             {500, status("[]")}, {200, R"({"projects":[],"drafts":[]})"}, {200, "not json"},
             {200, R"({"projects":[{"id":"clock","version":4.5,"updated":1}],"drafts":[],"inspections":[]})"}}) {
        answer("GET /api/status", code, body);
        // A failed read doesn't throw to the caller, so the task still counts as successful; only
        // the unchanged state tells.
        ASSERT_TRUE(runSync(lab->refreshStatus()));
        EXPECT_EQ(lab->drafts().size(), 1u) << body.constData();
        EXPECT_TRUE(lab->isBusy()) << body.constData();
        EXPECT_EQ(lab->revisions().count(QStringLiteral("clock")), 1u) << body.constData();
    }
}

// MARK: - Live packages

TEST_F(SyncFixture, LivePackagesAreAppliedOnlyFromTheirOwnProjectFolder)
{
    auto lab = launched();
    // The one folder that meets the rules: below the project's own folder, with the manifest id
    // that belongs to the project.
    const QString inside = livePackage(data + QStringLiteral("/ToolLab/projects/clock/live/a"));
    // Its path begins with the same characters as the project's folder, so a bare comparison of
    // prefixes without a separator would let it in.
    const QString sibling = livePackage(data + QStringLiteral("/ToolLab/projects/clock-x/live"));
    // Lies in the right folder but its manifest says "local/other", so the place alone must not be
    // enough.
    const QString other = livePackage(data + QStringLiteral("/ToolLab/projects/clock/live/b"), QStringLiteral("local/other"));
    const QString outside = livePackage(folder.file(QStringLiteral("elsewhere")));
    // The link is inside the project while its target is not, so the check has to follow links
    // before it compares paths.
    QFile::link(outside, data + QStringLiteral("/ToolLab/projects/clock/out"));
    struct Case {
        const char* name;
        QString instance;
        QString id;
        QString root;
        bool applied;
    };
    const QString lower = toolText.toLower();
    const std::vector<Case> cases = {
        {"projectFolderItself", toolText, "clock", data + "/ToolLab/projects/clock", false},
        {"siblingWithTheSamePrefix", toolText, "clock", sibling, false},
        {"symlinkOut", toolText, "clock", data + "/ToolLab/projects/clock/out", false},
        {"dotDotOut", toolText, "clock", data + "/ToolLab/projects/clock/../clock-x/live", false},
        {"anotherProjectsManifest", toolText, "clock", other, false},
        {"idWithANewline", toolText, "clock\n", inside, false},
        {"notPlaced", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), "clock", inside, false},
        {"notAnInstance", "preview", "clock", inside, false},
        {"inside", toolText, "clock", inside, true},
    };
    for (const Case& c : cases) {
        // Cleared before each case, or a package applied earlier would pass for one applied now.
        shelf->clearRuntimePackages(ObjectID(QStringLiteral("local/clock")));
        lab->applyRuntimePackage({c.id, c.instance, c.root});
        const auto live = shelf->runtimePackages().find(tool);
        EXPECT_EQ(live != shelf->runtimePackages().end(), c.applied) << c.name;
        if (c.applied && live != shelf->runtimePackages().end()) {
            // The shelf is given the resolved path. The expected one is resolved as well, since
            // the temporary folder may itself be reached through a link.
            EXPECT_EQ(live->second.root(), QFileInfo(inside).canonicalFilePath()) << c.name;
        }
    }
    // Letter case of the instance does not matter when applying.
    shelf->clearRuntimePackages(ObjectID(QStringLiteral("local/clock")));
    lab->applyRuntimePackage({"clock", lower, inside});
    EXPECT_EQ(shelf->runtimePackages().count(tool), 1u);
}

TEST_F(SyncFixture, ALivePackageKeepsTheControlsTheToolsPageReported)
{
    // The tool's page reports its controls once, when it has loaded; a live package applied after
    // that report (the first one, or a newer one) must not take them away, or the tool's buttons
    // stay out of reach of clicks for good.
    auto lab = launched();
    const QString first = livePackage(data + QStringLiteral("/ToolLab/projects/clock/live/a"));
    const QString second = livePackage(data + QStringLiteral("/ToolLab/projects/clock/live/b"));
    // Forgets what was dropped up to here, so that the final check speaks only of the two live
    // packages.
    droppedControls.clear();
    lab->applyRuntimePackage({"clock", toolText, first});
    ASSERT_EQ(shelf->runtimePackages().count(tool), 1u);
    lab->applyRuntimePackage({"clock", toolText, second});
    // Shows that the second package really replaced the first; without this, the empty list below
    // could just mean that nothing had happened.
    ASSERT_EQ(shelf->runtimePackages().at(tool).root(), QFileInfo(second).canonicalFilePath());
    EXPECT_TRUE(droppedControls.empty());
}

TEST_F(SyncFixture, PlacedToolsWithoutALivePackageAskForOne)
{
    auto lab = launched();
    const QString inside = livePackage(data + QStringLiteral("/ToolLab/projects/clock/live/a"));
    struct Case {
        const char* name;
        QByteArray more; // the reply's runtime packages
        int asked;       // runtime requests for the placed tool
    };
    // A report spares the request only if both the project and the exact upper-case instance
    // match. The lower-case row therefore asks once more, although letter case doesn't matter when
    // a package is applied. The shelf isn't cleared between rows, and what an earlier row applied
    // doesn't spare a later read its request.
    const Case cases[] = {
        {"noneReported", "", 1},
        {"reportedForIt", R"(,"runtime_packages":[)" + entry("clock", toolText, inside) + "]", 0},
        {"reportedInLowerCase", R"(,"runtime_packages":[)" + entry("clock", toolText.toLower(), inside) + "]", 1},
        {"reportedForAnotherProject", R"(,"runtime_packages":[)" + entry("other", toolText, inside) + "]", 1},
    };
    for (const Case& c : cases) {
        // Also drops the requests of the row before, so that each count stands for a single read.
        service.received.clear();
        answer("GET /api/status", 200, status(R"([{"id":"clock","version":4,"updated":1}])", c.more));
        ASSERT_TRUE(runSync(lab->refreshStatus()));
        const auto asked = service.requests("GET", "/api/runtime");
        EXPECT_EQ(asked.size(), c.asked) << c.name;
        for (const auto& r : asked) {
            EXPECT_EQ(r.query.queryItemValue("id"), "clock");
            EXPECT_EQ(r.query.queryItemValue("instance"), toolText);
        }
    }
    // The lower-case report still applied the package.
    EXPECT_EQ(shelf->runtimePackages().count(tool), 1u);
}

// A piece of the user's own that is no tool (a copy made in the Studio) stands on the ledge beside
// the tool: the status read asks nothing for it, and nothing is logged as a failure.
TEST_F(SyncFixture, PlacedLocalPiecesThatAreNoToolsAskForNoLivePackage)
{
    const QString copyID = QStringLiteral("local/copy-6f1c0a52-8d7e-4b1a-9c3d-2e5f7a8b9c0d");
    // The id has the same "local/" start as a tool's, so that start can't be what decides; the tag
    // is different and the status lists no project for it.
    writeToolPackage(data + QStringLiteral("/Objects/local__copy"), copyID, QStringLiteral("1.0.0"), {QStringLiteral("sticker")});
    shelf->reloadTemplates();
    ASSERT_FALSE(shelf->place(ObjectID(copyID)).isNull());
    auto lab = launched();
    // The tool itself has its live package; a runtime request for anything else would be refused
    // as the service refuses a project it does not have.
    const QString inside = livePackage(data + QStringLiteral("/ToolLab/projects/clock/live/a"));
    answer("GET /api/status", 200,
           status(R"([{"id":"clock","version":4,"updated":1}])", R"(,"runtime_packages":[)" + entry("clock", toolText, inside) + "]"));
    // Turns a wrong request into a visible failure: it would be refused, on top of being counted.
    answer("GET /api/runtime", 404, R"({"error":"That tool does not exist."})");
    SyncLog log;
    service.received.clear();
    for (int read = 0; read < 3; ++read)
        ASSERT_TRUE(runSync(lab->refreshStatus()));
    EXPECT_EQ(service.requests("GET", "/api/status").size(), 3);
    EXPECT_TRUE(service.requests("GET", "/api/runtime").isEmpty());
    // Compared as joined text so that a failing test prints the lines in question.
    EXPECT_EQ(SyncLog::lines().filter(QStringLiteral("Could not")).join(u'\n').toStdString(), "");
    EXPECT_EQ(shelf->runtimePackages().count(tool), 1u);
}

// MARK: - Drafts and inspections

TEST_F(SyncFixture, DraftsArePublishedOnlyWhenTheyChange)
{
    auto lab = launched();
    int changes = 0;
    int discardedChanges = 0;
    // Connected after the launch, so both counters start with the first read below.
    QObject::connect(lab.get(), &ToolLab::draftsChanged, [&] { ++changes; });
    QObject::connect(lab.get(), &ToolLab::discardedDraftsChanged, [&] { ++discardedChanges; });
    const QByteArray a = R"({"id":"d1","name":"Clock","words":"a clock","status":"working","message":"Thinking"})";
    const QByteArray b = R"({"id":"d1","name":"Clock","words":"a red clock","status":"working","message":"Thinking"})";
    struct Step {
        QByteArray drafts;
        QByteArray discarded; // empty: the key is absent
        int changes;
        int discardedChanges;
    };
    // Both counts are running totals. Putting the first draft on the discarded list raises only
    // the second count, and leaving the key out later counts as a change back to none, which makes
    // it 2.
    const Step steps[] = {
        {"[" + a + "]", "", 1, 0},
        {"[" + a + "]", "", 1, 0},
        {"[" + b + "]", "", 2, 0}, // only the words differ
        {"[" + b + "]", "[" + a + "]", 2, 1},
        {"[" + b + "]", "[" + a + "]", 2, 1},
        {"[" + b + "]", "", 2, 2}, // absent: none
    };
    for (const Step& step : steps) {
        // Put together by hand because status() has its list of drafts fixed as empty.
        QByteArray body = R"({"projects":[],"drafts":)" + step.drafts + R"(,"inspections":[])";
        if (!step.discarded.isEmpty())
            body += R"(,"discarded_drafts":)" + step.discarded;
        answer("GET /api/status", 200, body + "}");
        ASSERT_TRUE(runSync(lab->refreshStatus()));
        EXPECT_EQ(changes, step.changes);
        EXPECT_EQ(discardedChanges, step.discardedChanges);
    }
    ASSERT_EQ(lab->drafts().size(), 1u);
    EXPECT_EQ(lab->drafts()[0].words, "a red clock");
    EXPECT_TRUE(lab->discardedDrafts().empty());
}

TEST_F(SyncFixture, InspectionsStartOnceAndEndWhenNoLongerListed)
{
    auto lab = launched();
    // Performs one status read with the given inspections and no other work, so that being busy
    // can come only from them.
    const auto read = [&](const QByteArray& inspections) {
        answer("GET /api/status", 200,
               R"({"projects":[],"drafts":[],"inspections":)" + inspections + "}");
        return runSync(lab->refreshStatus());
    };
    // The second inspection stays listed for two reads and the first for one. A start on every
    // read would show "start i2" twice in the list checked below.
    ASSERT_TRUE(read(R"([{"id":"i1","width":320,"height":200},{"id":"i2","width":10,"height":20}])"));
    EXPECT_TRUE(lab->isBusy());
    ASSERT_TRUE(read(R"([{"id":"i2","width":10,"height":20}])"));
    ASSERT_TRUE(read("[]"));
    EXPECT_FALSE(lab->isBusy());
    EXPECT_EQ(inspectionEvents, QStringList({"start i1 320x200", "start i2 10x20", "end i1", "end i2"}));
    ASSERT_EQ(inspectionPages.size(), 2u);
    const QUrlQuery query(inspectionPages[0]);
    // Apart from the query, the page is the lab's own endpoint.
    EXPECT_EQ(inspectionPages[0].adjusted(QUrl::RemoveQuery), lab->endpoint());
    // Three items: the token first, then the language, then the inspection's id. The value of the
    // language isn't checked.
    EXPECT_EQ(query.queryItems().size(), 3);
    EXPECT_EQ(query.queryItems().value(0).first, "token");
    EXPECT_EQ(query.queryItemValue("token"), "tok-5");
    EXPECT_EQ(query.queryItems().value(1).first, "language");
    EXPECT_EQ(query.queryItemValue("inspection"), "i1");
}

// MARK: - The loop

TEST_F(SyncFixture, TheLoopReadsEvery15SecondsUnlessSomeoneLooksOrTheServiceWorks)
{
    ownLoop = true;
    auto lab = launched();
    // The first pause comes after the first read. The default reply reports no activity and no
    // view is on screen, so it is the long one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pauses.size() == 1; }, 60000));
    EXPECT_EQ(pauses.back(), 15000);
    struct Step {
        QByteArray more;
        bool onScreen;
        qint64 pause;
    };
    // Either reason alone shortens the pause to 2000: activity in the first row, a view on screen
    // in the third. The rows between them show that the long pause returns as soon as the reason
    // is gone.
    const Step steps[] = {
        {R"(,"active":"building")", false, 2000},
        {"", false, 15000},
        {"", true, 2000},
        {"", false, 15000},
    };
    for (const Step& step : steps) {
        answer("GET /api/status", 200, status("[]", step.more));
        viewOnScreen = step.onScreen;
        // Taken before the wake, as the loop adds one pause per turn; one more entry means that
        // the read and the choice of the next pause are both done.
        const size_t before = pauses.size();
        wake();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pauses.size() == before + 1; }, 60000));
        EXPECT_EQ(pauses.back(), step.pause);
    }
    // The service's exit ends the loop: the next wake reads nothing.
    lab->process()->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab->endpoint().isEmpty(); }, 60000));
    EXPECT_FALSE(lab->isMonitoring());
    // Counted only after the endpoint is gone, so any further request must come from the wake that
    // follows.
    const qsizetype reads = service.requests("GET", "/api/status").size();
    wake();
    // Gives the resumed loop a chance to run; without it the counts below would hold even if the
    // loop were still reading.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requests("GET", "/api/status").size(), reads);
    // The first pause plus one for each of the four rows, so 5: the last wake added none.
    EXPECT_EQ(pauses.size(), 1u + std::size(steps));
}

// MARK: - Operations

TEST_F(SyncFixture, CopyingSettingsWhileStoppedLogsAndStartsNothing)
{
    // Built directly and not through launched(), so no process runs and there is no endpoint.
    ToolLab lab(environment());
    SyncLog log;
    // The failure is logged and not thrown, so the caller sees a task that finished normally.
    ASSERT_TRUE(runSync(lab.copySettings("clock", toolText, QUuid::createUuid())));
    EXPECT_TRUE(SyncLog::lines().contains("Could not copy the component settings")) << SyncLog::lines().join('|').toStdString();
    // Copying doesn't start the service by itself.
    EXPECT_EQ(lab.process(), nullptr);
    EXPECT_TRUE(service.received.isEmpty());
}

TEST_F(SyncFixture, CopiedSettingsReachTheNewPlacementAndItsLivePackageFollows)
{
    auto lab = launched();
    // Never placed on the shelf; copying needs only the id of the new placement.
    const QUuid copy = QUuid::createUuid();
    const QString copyText = copy.toString(QUuid::WithoutBraces).toUpper();
    answer("POST /api/settings", 200, "{}");
    struct Case {
        QByteArray reply;
        QByteArray values;
    };
    // A reply without values is written as an empty object, {}. Values that are present go through
    // as they came, even when they are a list and not an object.
    for (const Case& c : {Case{"{}", "{}"}, Case{R"({"values":{"hue":3}})", R"({"hue":3})"},
                          Case{R"({"values":[1]})", "[1]"}}) {
        service.received.clear();
        answer("GET /api/settings", 200, c.reply);
        ASSERT_TRUE(runSync(lab->copySettings("clock", "preview", copy)));
        const auto read = service.requests("GET", "/api/settings");
        ASSERT_EQ(read.size(), 1);
        // Settings are read from the source, here "preview", and written to the copy, whose id
        // goes into the body in upper case.
        EXPECT_EQ(read[0].query.queryItemValue("instance"), "preview");
        const auto written = service.requests("POST", "/api/settings");
        ASSERT_EQ(written.size(), 1);
        const JSONValue body = JSONValue::parse(written[0].body);
        EXPECT_EQ(body.object()->at("instance").string().value_or(""), copyText);
        EXPECT_EQ(body.object()->at("values").serialized(JSONFormat::canonical()), c.values);
        const auto runtime = service.requests("GET", "/api/runtime");
        ASSERT_EQ(runtime.size(), 1);
        // The live package is asked for the copy and not for the source.
        EXPECT_EQ(runtime[0].query.queryItemValue("instance"), copyText);
    }
    // A refused write fetches no live package.
    service.received.clear();
    // Reading still works with the answer left by the last case, so it is the write that fails.
    answer("POST /api/settings", 409, R"({"error":"No"})");
    SyncLog log;
    ASSERT_TRUE(runSync(lab->copySettings("clock", "preview", copy)));
    EXPECT_TRUE(SyncLog::lines().contains("Could not copy the component settings"));
    EXPECT_TRUE(service.requests("GET", "/api/runtime").isEmpty());
}

TEST_F(SyncFixture, AQuickActionRefreshesTheToolOrShowsTheServicesWords)
{
    auto lab = launched();
    answer("POST /api/action", 200, "{}");
    ASSERT_TRUE(runSync(lab->runAction("reset", "clock", tool)));
    const auto sent = service.requests("POST", "/api/action");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(JSONValue::parse(sent[0].body).serialized(JSONFormat::canonical()),
              R"({"action":"reset","id":"clock","instance":")" + toolText.toUtf8() + R"("})");
    // Nothing was cleared since the launch, so the single request also shows that the launch asked
    // for no live package itself.
    EXPECT_EQ(service.requests("GET", "/api/runtime").size(), 1);
    EXPECT_EQ(refreshedScreens, std::vector<QUuid>{tool});
    EXPECT_TRUE(lab->problem().isEmpty());

    answer("POST /api/action", 409, R"({"error":"The clock is busy."})");
    ASSERT_TRUE(runSync(lab->runAction("reset", "clock", tool)));
    // The service's error text becomes the lab's problem word for word, and the task still ends
    // normally.
    EXPECT_EQ(lab->problem(), "The clock is busy.");
    // Still the one refresh of the accepted action: a refusal leaves the screen as it was.
    EXPECT_EQ(refreshedScreens.size(), 1u);
}

TEST_F(SyncFixture, DeletingAProjectReadsTheStatusAgainOrHandsBackTheRefusal)
{
    auto lab = launched();
    answer("POST /api/project/deletion", 200, "{}");
    ASSERT_TRUE(runSync(lab->setProjectDeleted("local/clock", true)));
    const auto sent = service.requests("POST", "/api/project/deletion");
    ASSERT_EQ(sent.size(), 1);
    // The object id "local/clock" goes out as the project id "clock".
    EXPECT_EQ(JSONValue::parse(sent[0].body).serialized(JSONFormat::canonical()), R"({"deleted":true,"id":"clock"})");
    // The launch read no status here, since the monitoring hook is empty, so this one read follows
    // from the deletion.
    EXPECT_EQ(service.requests("GET", "/api/status").size(), 1);

    service.received.clear();
    answer("POST /api/project/deletion", 409, R"({"error":"It is in use."})");
    QString failure;
    // Unlike copying settings or a quick action, a refused deletion throws, so the caller can stop
    // its own removal.
    EXPECT_FALSE(runSync(lab->setProjectDeleted("local/clock", false), &failure));
    EXPECT_EQ(failure, "It is in use.");
    EXPECT_TRUE(service.requests("GET", "/api/status").isEmpty());

    // A "local/" package the service has no project for (the service answers as for any unknown
    // tool): its removal goes ahead; a project it knows that refuses stays refused.
    struct Row {
        const char* name;
        int project;
        bool removed;
    };
    // After a refusal the lab looks the project up to tell the cases apart. For "unknown" both
    // calls give 404 and the removal goes ahead, and 400 is treated alike. For "known" the
    // deletion gives 409 and the lookup 200, so the refusal stands.
    for (const Row row : {Row{"unknown", 404, true}, Row{"not an id", 400, true}, Row{"known", 200, false}}) {
        SCOPED_TRACE(row.name);
        service.received.clear();
        answer("POST /api/project/deletion", row.project == 200 ? 409 : row.project,
               R"({"error":"That tool does not exist."})");
        answer("GET /api/project", row.project, row.project == 200 ? R"({"id":"clock"})" : R"({"error":"No."})");
        failure.clear();
        EXPECT_EQ(runSync(lab->setProjectDeleted("local/clock", true), &failure), row.removed) << failure.toStdString();
        // One lookup per attempt, both when the project is unknown and when it refuses.
        EXPECT_EQ(service.requests("GET", "/api/project").size(), 1u);
    }
}

TEST_F(SyncFixture, OnlyAPreviewStateTheServiceGaveIsHandedOn)
{
    auto lab = launched();
    const QUuid placed = QUuid::createUuid();
    answer("POST /api/state", 200, "{}");
    // The two settings answers are needed because handing a state on also copies the settings;
    // left out, they would meet the stub's 404.
    answer("GET /api/settings", 200, R"({"values":{}})");
    answer("POST /api/settings", 200, "{}");
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool handedOn;
    };
    // What counts is a successful status with a body that parses as JSON; the value needn't be an
    // object. The fourth row is valid JSON and fails on its status alone, the last has a good
    // status and fails on its body.
    const Case cases[] = {
        {"object", 200, R"({"count":3})", true},
        {"anyValue", 200, "[1,2]", true},
        {"refusal", 409, R"({"error":"No preview"})", false},
        {"missing", 404, "{}", false},
        {"notJSON", 200, "<html>", false},
    };
    for (const Case& c : cases) {
        service.received.clear();
        answer("GET /api/state", c.status, c.body);
        // Made anew in each round, which empties the lines, so a message from one case can't
        // satisfy the next.
        SyncLog log;
        ASSERT_TRUE(runSync(lab->transferPreviewState("clock", placed)));
        const auto written = service.requests("POST", "/api/state");
        EXPECT_EQ(written.size(), c.handedOn ? 1 : 0) << c.name;
        // The settings follow only a state that was handed on; a failure to read the state stops
        // both writes.
        EXPECT_EQ(service.requests("POST", "/api/settings").size(), c.handedOn ? 1 : 0) << c.name;
        EXPECT_EQ(SyncLog::lines().contains("Could not transfer the tool preview state"), !c.handedOn) << c.name;
        if (c.handedOn && !written.isEmpty()) {
            const JSONValue body = JSONValue::parse(written[0].body);
            // The bodies in the table are written in compact form already, so they can be compared
            // directly with the canonical text.
            EXPECT_EQ(body.object()->at("state").serialized(JSONFormat::canonical()), c.body) << c.name;
            // Searched with the line breaks on both sides, so the whole header line has to match
            // and not just a part of it.
            EXPECT_TRUE(written[0].head.contains("\r\nContent-Type: application/json\r\n"));
        }
    }
}

} // namespace
