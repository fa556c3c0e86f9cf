// The Studio's tool page model: the workbench address it builds for tools, placed instances and
// drafts; its three states following the tool service's launch; the workspace it closes.

#include "ToolServiceStandIn.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "studio/Studio.h"
#include "toollab/ToolLab.h"
#include "toollab/view/ToolStudioModel.h"
#include "world/Shelf.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// The two ids differ so that an address shows which source its instance came from. They are
// written in lower case with braces, while the expected addresses carry upper case without braces,
// so the conversion is checked as well.
const QUuid studioGivenInstance(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
const QUuid studioPlacedInstance(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000abcd}"));

// The query as name=value pairs in their order, values as the service reads them.
QStringList studioQueryItems(const QUrl& url)
{
    // A list rather than a map, so that a comparison also catches a changed order or a repeated
    // name.
    QStringList items;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items << name + QLatin1Char('=') + value;
    return items;
}

TEST(ToolStudioModel, WorkbenchAddressTable)
{
    struct Row {
        const char* what;
        std::optional<QString> tool;
        std::optional<QUuid> instance;
        std::optional<QUuid> firstPlaced;
        QString draft;
        QStringList expected; // between "token", "language" and "workspace"
    };
    // For a local tool the prefix is cut off, so local/clock becomes id=clock. The last two rows
    // do have a placed instance, yet expect neither id nor instance: without a usable local name
    // the instance is dropped too.
    const Row rows[] = {
        {"the landing workbench", {}, {}, {}, {}, {}},
        {"a tool with no placed instance", QStringLiteral("local/clock"), {}, {}, {}, {"id=clock"}},
        {"a tool placed on the ledge", QStringLiteral("local/clock"), {}, studioPlacedInstance, {},
         {"id=clock", "instance=0A1B2C3D-0000-4000-8000-00000000ABCD"}},
        {"the instance it was opened for wins", QStringLiteral("local/clock"), studioGivenInstance, studioPlacedInstance, {},
         {"id=clock", "instance=6F9619FF-8B86-D011-B42D-00C04FC964FF"}},
        {"a draft", {}, {}, {}, QStringLiteral("d-17"), {"conversation=d-17"}},
        {"a draft with a plus", {}, {}, {}, QStringLiteral("a+b"), {"conversation=a+b"}},
        {"not a local tool: no project at the service", QStringLiteral("market/clock"), {}, studioPlacedInstance, {}, {}},
        {"only the prefix", QStringLiteral("local/"), {}, studioPlacedInstance, {}, {}},
    };
    for (const Row& row : rows) {
        ToolStudioModel::Address address;
        address.endpoint = QUrl(QStringLiteral("http://127.0.0.1:4242/"));
        // The token holds characters that have a meaning of their own in a query. It has to come
        // back whole after decoding, with its final equals sign still part of the value.
        address.token = QStringLiteral("t+k/=");
        address.language = QStringLiteral("de");
        // The tool stays unset when the row names none, which is a different case from a tool
        // whose name is empty after the prefix.
        if (row.tool)
            address.tool = ObjectID(*row.tool);
        address.instance = row.instance;
        address.firstPlaced = row.firstPlaced;
        address.draft = row.draft;
        address.workspace = QStringLiteral("W-1");
        const QUrl url = ToolStudioModel::workbenchAddress(address);
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), QStringLiteral("http://127.0.0.1:4242/")) << row.what;
        // Only the middle part varies by row. For the draft d-17 the full list is token, language,
        // conversation=d-17, workspace, in that order.
        const QStringList expected = QStringList{"token=t+k/=", "language=de"} + row.expected + QStringList{"workspace=W-1"};
        EXPECT_EQ(studioQueryItems(url), expected) << row.what;
    }
    // Only the endpoint matters here: token and workspace are set, yet the address must still be
    // empty.
    ToolStudioModel::Address stopped;
    stopped.token = QStringLiteral("t");
    stopped.workspace = QStringLiteral("W");
    EXPECT_TRUE(ToolStudioModel::workbenchAddress(stopped).isEmpty()) << "no service, no workbench";
}

// Gives each test its own folders and fake interpreters. The temporary folder is declared first
// because the other paths are built from it, and it is deleted along with the fixture. Tests
// therefore declare the fixture before the lab, so that the lab is gone before its folders are.
struct StudioLabFixture {
    QTemporaryDir dir;
    QString resources = dir.filePath("Resources/ToolLab");
    QString data = dir.filePath("data");

    StudioLabFixture()
    {
        QDir().mkpath(resources);
        QDir().mkpath(data);
    }
    // Writes a shell script that the lab launches in place of a real interpreter; the body decides
    // what that launch does. The counter gives each script its own name, py1, py2 and so on, so a
    // later one does not overwrite an earlier one.
    QString interpreter(const QByteArray& body)
    {
        const QString path = dir.filePath(QStringLiteral("py%1").arg(++m_made));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        // Closed before it is run: this flushes the text, and Linux refuses to execute a file that
        // is still open for writing.
        f.close();
        // A newly created file has no execute permission, and without it the script could not be
        // started directly.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    ToolLab::Environment environment(const QStringList& interpreters)
    {
        ToolLab::Environment e;
        e.resourceFolder = resources;
        e.dataFolder = data;
        e.interpreters = interpreters;
        e.startMonitoring = [] {};
        return e;
    }

private:
    int m_made = 0;
};

// Builds the model's surroundings around a lab that is held by plain pointer, so the lab must
// outlive the model; the tests declare it first. The placed instance is the same whatever tool is
// asked about. No ownership rule is set here; the test that needs one adds it.
ToolStudioEnvironment studioEnvironment(ToolLab& lab, Studio* studio = nullptr)
{
    ToolStudioEnvironment environment;
    environment.lab = &lab;
    environment.studio = studio;
    environment.firstPlaced = [](const ObjectID&) { return std::optional<QUuid>(studioPlacedInstance); };
    environment.languageTag = [] { return QStringLiteral("en"); };
    return environment;
}

TEST(ToolStudioModel, StartsTheServiceOnceShownAndFollowsItToTheWorkbench)
{
    StudioLabFixture f;
    toollabtest::ToolServiceStandIn service;
    // The service announces itself only once the test lets it (a file appears).
    const QString go = f.dir.filePath("go");
    const QByteArray waitThenAnnounce = "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done\nprintf '{\"port\":"
                                        + QByteArray::number(service.port()) + ",\"token\":\"tok-9\"}'; exec sleep 60";
    ToolLab lab(f.environment({f.interpreter(waitThenAnnounce)}));
    ToolStudioModel model(studioEnvironment(lab), nullptr);
    model.setPieceId(QStringLiteral("local/clock"));
    EXPECT_EQ(model.stateName(), QStringLiteral("starting"));
    EXPECT_FALSE(lab.isStarting()) << "nothing starts before the page shows";
    model.appear();
    EXPECT_TRUE(lab.isStarting());
    EXPECT_EQ(model.stateName(), QStringLiteral("starting"));
    EXPECT_TRUE(model.workbenchUrl().isEmpty());

    // Set up after the page was shown, so it counts only the changes on the way from starting to
    // workbench.
    QSignalSpy changed(&model, &ToolStudioModel::stateChanged);
    // Opening for writing creates the file, and the temporary object closes it at once. The script
    // tests only for existence, so an empty file is enough.
    QFile(go).open(QIODevice::WriteOnly);
    // The wait runs the event loop, which the lab needs in order to hear from its process; a
    // blocking sleep here would keep the state from changing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.stateName() == QLatin1String("workbench"); }, 60000))
        << lab.problem().toStdString();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model.problem(), QString());
    // No instance was set on the model, so the one in the address comes from the firstPlaced
    // callback.
    EXPECT_EQ(studioQueryItems(model.workbenchUrl()),
              (QStringList{"token=tok-9", "language=en", "id=clock", "instance=0A1B2C3D-0000-4000-8000-00000000ABCD",
                           "workspace=" + model.workspace()}));
    EXPECT_EQ(model.workbenchUrl().port(), service.port());
    // The workspace id is the page's own: an upper-case UUID, another one for another page.
    EXPECT_FALSE(QUuid(model.workspace()).isNull());
    EXPECT_EQ(model.workspace(), model.workspace().toUpper());
    ToolStudioModel other(studioEnvironment(lab), nullptr);
    EXPECT_NE(other.workspace(), model.workspace());

    // Going away tells the service once, with the token; the workbench rests at its address.
    const QUrl shown = model.workbenchUrl();
    EXPECT_FALSE(model.resting());
    model.disappear();
    // The second call must have no effect. The count of exactly one request below depends on it.
    model.disappear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.received.empty(); }, 60000));
    // Gives events that are already queued a turn, so that a second request waiting there would be
    // counted.
    QTest::qWait(0);
    ASSERT_EQ(service.received.size(), 1u);
    const toollabtest::ReceivedRequest& request = service.received.front();
    EXPECT_EQ(request.verb, QByteArray("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/api/workspace"));
    EXPECT_EQ(request.field(QStringLiteral("workspace_id")), model.workspace());
    const JSONValue* open = request.body.member(QStringLiteral("open"));
    ASSERT_TRUE(open && open->boolean());
    EXPECT_FALSE(*open->boolean());
    EXPECT_EQ(model.workbenchUrl(), shown);
    EXPECT_TRUE(model.resting());
}

// The workbench changes the tool it is given: a tool the owner rule says is another person's is
// not named to it, nor where it stands; the person's own is.
TEST(ToolStudioModel, AnotherPersonsToolIsNotNamedToTheWorkbench)
{
    StudioLabFixture f;
    toollabtest::ToolServiceStandIn service;
    ToolLab lab(f.environment(
        {f.interpreter("printf '{\"port\":" + QByteArray::number(service.port()) + ",\"token\":\"tok-9\"}'; exec sleep 60")}));
    // The rule captures this flag by reference, so the test can change the answer later without
    // building a new model.
    bool mine = false;
    QStringList asked;
    ToolStudioEnvironment environment = studioEnvironment(lab);
    environment.mayChange = [&](const ObjectID& tool) {
        asked << tool.rawValue;
        return mine;
    };
    ToolStudioModel model(environment, nullptr);
    model.setPieceId(QStringLiteral("local/clock"));
    // The instance is set explicitly, so its absence from the address below is due to the rule and
    // not to a lack of data.
    model.setInstanceId(QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD"));
    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.workbenchUrl().isEmpty(); }, 60000)) << lab.problem().toStdString();
    EXPECT_EQ(studioQueryItems(model.workbenchUrl()),
              (QStringList{"token=tok-9", "language=en", "workspace=" + model.workspace()}));
    // Shows that the rule was really consulted, and with the full id including its prefix, not the
    // shortened name used in the address.
    EXPECT_TRUE(asked.contains(QStringLiteral("local/clock")));

    mine = true;
    // The model is not told that the flag changed. The tool appears because reading the address
    // asks the rule again instead of reusing the earlier answer.
    EXPECT_EQ(studioQueryItems(model.workbenchUrl()),
              (QStringList{"token=tok-9", "language=en", "id=clock", "instance=0A1B2C3D-0000-4000-8000-00000000ABCD",
                           "workspace=" + model.workspace()}));
    model.disappear();
}

// Out of sight and back, as often as the page is: each time it goes the service hears that its
// workspace closed and the workbench rests, its address unchanged (a new address would load the
// page anew and lose what was typed); each time it comes back the service is asked to run and the
// same workbench wakes.
TEST(ToolStudioModel, EachShowingGivesTheWorkbenchAndEachHidingClosesIt)
{
    StudioLabFixture f;
    toollabtest::ToolServiceStandIn service;
    // Each run of the script appends one line to this file, so its number of line breaks is the
    // number of launches.
    const QString launches = f.dir.filePath("launches");
    ToolLab lab(f.environment({f.interpreter("echo x >> '" + launches.toUtf8() + "'\nprintf '{\"port\":"
                                             + QByteArray::number(service.port())
                                             + ",\"token\":\"tok-3\"}'; exec sleep 60")}));
    ToolStudioModel model(studioEnvironment(lab), nullptr);
    model.setDraftId(QStringLiteral("d-4"));
    QSignalSpy addresses(&model, &ToolStudioModel::addressChanged);
    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.workbenchUrl().isEmpty(); }, 60000)) << lab.problem().toStdString();
    const QUrl first = model.workbenchUrl();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Cleared on each round, so that the zero counts below cover this hiding and showing only,
        // not the address that arrived with the launch.
        addresses.clear();
        // A new spy for each round, so its count is 1 after hiding and 2 after showing again.
        QSignalSpy rests(&model, &ToolStudioModel::restingChanged);
        model.disappear();
        EXPECT_EQ(model.workbenchUrl(), first) << "the workbench is kept while out of sight";
        EXPECT_TRUE(model.resting());
        EXPECT_FALSE(model.appeared());
        EXPECT_EQ(addresses.count(), 0);
        EXPECT_EQ(rests.count(), 1);
        // The request arrives through the event loop, so it has to be waited for. Each hiding adds
        // exactly one, which makes the total equal to the round number.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.received.size() == size_t(round); }, 60000));
        EXPECT_EQ(service.received.back().path, QStringLiteral("/api/workspace"));
        EXPECT_EQ(service.received.back().field(QStringLiteral("workspace_id")), model.workspace());

        model.appear();
        EXPECT_TRUE(model.appeared());
        EXPECT_FALSE(model.resting());
        EXPECT_EQ(addresses.count(), 0) << "woken, not loaded anew";
        EXPECT_EQ(rests.count(), 2);
        EXPECT_EQ(model.workbenchUrl(), first) << "the same workbench, the same workspace";
        EXPECT_EQ(model.stateName(), QStringLiteral("workbench"));
    }
    // The running service is not launched again for a showing.
    QFile file(launches);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The page has been shown three times by now, once before the loop and once in each round, yet
    // only one launch was recorded.
    EXPECT_EQ(file.readAll().count('\n'), 1);
    // Shown twice in a row is one showing; so is hidden twice.
    model.appear();
    model.disappear();
    model.disappear();
    // The loop left two requests behind, and the two hidings above add just one more, which makes
    // three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.received.size() == 3u; }, 60000));
    QTest::qWait(0);
    EXPECT_EQ(service.received.size(), 3u);
}

TEST(ToolStudioModel, AFailedLaunchShowsItsProblemAndRestartTriesAgain)
{
    StudioLabFixture f;
    const QString marker = f.dir.filePath("launches");
    // Every launch is counted, then fails before announcing.
    ToolLab lab(f.environment({f.interpreter("echo x >> '" + marker.toUtf8() + "'\nexit 3")}));
    ToolStudioModel model(studioEnvironment(lab), nullptr);
    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.stateName() == QLatin1String("failed"); }, 60000));
    EXPECT_FALSE(model.problem().isEmpty());
    EXPECT_EQ(model.problem(), lab.problem()) << "the failure is shown word for word";
    EXPECT_TRUE(model.workbenchUrl().isEmpty());
    // Counts the launches so far. A file that cannot be opened yet counts as zero, so this can be
    // polled before the script has written anything.
    const auto launches = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 60000));
    // Still one: a failed launch is not repeated by itself, only when restart is called.
    EXPECT_EQ(launches(), 1);
    model.restart();
    // Both conditions are needed. The second mark is written while the script is still running, so
    // the count alone could be reached before the lab has dealt with the failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launches() == 2 && !lab.isStarting(); }, 60000));
    EXPECT_EQ(model.stateName(), QStringLiteral("failed"));
    // Closing the page while the service is down sends nothing (there is nowhere to send it).
    model.disappear();
}

TEST(ToolStudioModel, NoServiceProgramIsAFailureAndBackLeadsHome)
{
    StudioLabFixture f;
    // No file is ever created at this path, so there is no program to run, unlike the test above
    // where one runs and then fails.
    ToolLab lab(f.environment({f.dir.filePath("missing-python")}));
    Settings settings(f.dir.filePath("settings.conf"));
    ManualClock clock(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    Shelf shelf(f.data, QString(), clock, settings, Shelf::Environment{});
    Studio studio(shelf, settings, clock, f.data, Studio::Environment{});
    // Starts on the tools route, so that arriving home at the end is a real change and not the
    // state the studio was already in.
    studio.setRoute(StudioRoute::tools(ObjectID(QStringLiteral("local/clock")), std::nullopt));
    // Here the environment is given a studio, since going home acts on its route. The studio is
    // declared before the model and so outlives it.
    ToolStudioModel model(studioEnvironment(lab, &studio), nullptr);
    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.stateName() == QLatin1String("failed"); }, 60000));
    EXPECT_FALSE(model.problem().isEmpty());
    // Leaving is possible while the model is in its failed state; no running service is needed for
    // it.
    model.goHome();
    EXPECT_EQ(studio.route(), StudioRoute::home());
}

} // namespace
