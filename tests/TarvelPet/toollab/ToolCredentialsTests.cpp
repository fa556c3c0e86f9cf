// The secrets handed to the local tool service: model keys, the hosted key, and the pinned
// secrets of data connections. A small HTTP stand-in for the service records what arrives; the
// keychain is the in-memory one.

#include "PlacedToolPackage.h"
#include "ToolServiceStandIn.h"
#include "platform/Clock.h"
#include "platform/FakeKeychain.h"
#include "platform/Settings.h"
#include "toollab/ToolCredentials.h"
#include "toollab/ToolLab.h"
#include "world/Shelf.h"

#include <JSONValue.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QCoroSignal>
#include <gtest/gtest.h>

namespace {

using TarvelKit::JSONValue;
using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;
using toollabtest::ToolServiceStandIn;
using toollabtest::ReceivedRequest;

struct CredentialFixture {
    QTemporaryDir dir;
    ToolServiceStandIn service;
    FakeKeychain keychain;
    std::unique_ptr<Settings> settings;
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<ToolLab> lab;
    std::unique_ptr<ToolCredentials> credentials;
    std::optional<QString> signedInToken = QStringLiteral("jwt-1");
    QString person = QStringLiteral("one");
    // While set, a token asked for is the one of who was signed in then, and arrives when the
    // gate fires.
    bool holdToken = false;
    QTimer gate;
    QStringList told; // scripts run in the page

    // `ledge`: the packages to install in the data folder and place, in order, before the launch.
    explicit CredentialFixture(bool running = true, const std::function<void(const QString& library)>& ledge = {})
    {
        settings = std::make_unique<Settings>(dir.filePath("settings.conf"));
        if (ledge) {
            ledge(dir.filePath("data/Objects"));
            shelf = std::make_unique<Shelf>(dir.filePath("data"), QString(), clock, *settings);
        }
        QDir().mkpath(dir.filePath("ToolLab"));
        const QString script = dir.filePath("py");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nprintf '{\"port\":" + QByteArray::number(service.port())
                   + ",\"token\":\"tok\"}'; exec sleep 30\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        ToolLab::Environment environment;
        environment.resourceFolder = dir.filePath("ToolLab");
        environment.dataFolder = dir.filePath("data");
        environment.interpreters = {script};
        environment.startMonitoring = [] {};
        environment.shelf = shelf.get();
        lab = std::make_unique<ToolLab>(std::move(environment));
        if (running) {
            lab->start();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !lab->isStarting(); }, 60000));
            EXPECT_FALSE(lab->endpoint().isEmpty());
        }
        ToolCredentials::Environment credentialEnvironment;
        credentialEnvironment.lab = lab.get();
        credentialEnvironment.keychain = &keychain;
        credentialEnvironment.settings = settings.get();
        gate.setSingleShot(true);
        credentialEnvironment.hostedToken = [this]() -> QCoro::Task<QString> {
            const std::optional<QString> token = signedInToken;
            if (holdToken)
                co_await qCoro(&gate, &QTimer::timeout);
            if (!token)
                throw std::runtime_error("not signed in");
            co_return *token;
        };
        credentialEnvironment.person = [this] { return person; };
        credentialEnvironment.cloudBaseURL = QUrl(QStringLiteral("https://cloud.example.org"));
        credentialEnvironment.shelf = shelf.get();
        credentials = std::make_unique<ToolCredentials>(std::move(credentialEnvironment));
    }

    ToolCredentials::PageAnswer page()
    {
        return [this](const QString& script) { told << script; };
    }

    void run(QCoro::Task<void> task)
    {
        bool done = false;
        [](QCoro::Task<void> t, bool& finished) -> QCoro::Task<void> {
            co_await std::move(t);
            finished = true;
        }(std::move(task), done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    }

    QStringList authoringProviders() const
    {
        QStringList providers;
        for (const ReceivedRequest& request : service.to("/api/authoring"))
            providers << request.field("provider");
        return providers;
    }

    void projectWithConnections(const QByteArray& connections)
    {
        service.replies["/api/project"] = {200, R"({"id":"weather","source":{"connections":)" + connections + "}}"};
    }

    QVariantMap pins() const { return settings->value("toolSecretHosts").toMap(); }

    std::map<QString, QString> sentCredentials() const
    {
        std::map<QString, QString> sent;
        const auto posts = service.to("/api/credentials");
        if (posts.empty())
            return sent;
        const JSONValue* object = posts.back().body.member("credentials");
        if (object && object->object())
            for (const auto& [key, value] : *object->object())
                sent[key] = value.string().value_or("<not text>");
        return sent;
    }
};

TEST(ToolCredentialsAuthoring, LaunchWithoutKeysSendsOnlyTheHostedKey)
{
    CredentialFixture f;
    f.run(f.credentials->afterLaunch());
    EXPECT_EQ(f.authoringProviders(), QStringList{"tarvelpet"});
    const auto hosted = f.service.to("/api/authoring");
    ASSERT_EQ(hosted.size(), 1u);
    EXPECT_EQ(hosted[0].field("api_key"), u"jwt-1");
    EXPECT_EQ(hosted[0].field("base_url"), u"https://cloud.example.org/functions/v1/api/ai/v1");
    ASSERT_TRUE(f.credentials->hostedModelTimer());
    EXPECT_TRUE(f.credentials->hostedModelTimer()->isActive());
    EXPECT_EQ(f.credentials->hostedModelTimer()->interval(), 600000);
    // A second launch replaces the repetition rather than adding one.
    f.run(f.credentials->afterLaunch());
    ASSERT_TRUE(f.credentials->hostedModelTimer());
    EXPECT_TRUE(f.credentials->hostedModelTimer()->isActive());
    EXPECT_EQ(f.credentials->findChildren<QTimer*>().size(), 1);
}

TEST(ToolCredentialsAuthoring, LaunchSendsStoredKeysInOrderThenTheHostedKey)
{
    CredentialFixture f;
    f.keychain.set("sk-anthropic", "tool.authoring.anthropic");
    f.keychain.set("sk-openai", "tool.authoring.openai");
    f.run(f.credentials->afterLaunch());
    EXPECT_EQ(f.authoringProviders(), (QStringList{"openai", "anthropic", "tarvelpet"}));
    EXPECT_EQ(f.service.to("/api/authoring")[1].field("api_key"), u"sk-anthropic");
}

TEST(ToolCredentialsAuthoring, AFailedHandOverStopsAndTellsThePage)
{
    CredentialFixture f;
    f.keychain.set("sk-openai", "tool.authoring.openai");
    f.service.replies["/api/authoring"] = {500, "{}"};
    f.run(f.credentials->syncAuthoring(std::nullopt, f.page()));
    EXPECT_EQ(f.authoringProviders(), QStringList{"openai"}) << "no later provider, no hosted key";
    EXPECT_EQ(f.told, QStringList{ToolCredentials::authoringSyncFailed});
}

TEST(ToolCredentialsAuthoring, SavedKeysAreStoredAsEnteredAndSent)
{
    struct Row {
        const char* name;
        QString provider;
        QString value;
        QString told;        // the page's answer; empty: none
        bool stored;         // whether the keychain holds the value afterwards
        bool sent;           // whether the service got the provider
    };
    const QString long8193 = QString(8193, u'k');
    const Row rows[] = {
        {"deepseek", "deepseek", "sk-deep", ToolCredentials::authoringUpdated, true, true},
        {"trailing newline kept", "openai", "sk-1\n", ToolCredentials::authoringUpdated, true, true},
        {"a command", "openai", "!cmd", ToolCredentials::authoringRefusedCommand, false, false},
        {"a command after blanks", "openai", " \n\t!rm -rf", ToolCredentials::authoringRefusedCommand, false, false},
        {"8193 characters", "openai", long8193, QString(), false, false},
        {"unknown provider", "OpenAI", "sk", QString(), false, false},
    };
    for (const Row& row : rows) {
        CredentialFixture f;
        f.run(f.credentials->saveAuthoringSecret(row.provider, row.value, f.page()));
        EXPECT_EQ(f.told, row.told.isEmpty() ? QStringList() : QStringList{row.told}) << row.name;
        EXPECT_EQ(f.keychain.items().value("tool.authoring." + row.provider) == row.value, row.stored) << row.name;
        const auto sent = f.service.to("/api/authoring");
        ASSERT_EQ(sent.size(), row.sent ? 1u : 0u) << row.name << ": the hosted key is not sent again";
        if (row.sent) {
            EXPECT_EQ(sent[0].field("provider"), row.provider) << row.name;
            EXPECT_EQ(sent[0].field("api_key"), row.value) << row.name;
        }
    }
}

TEST(ToolCredentialsAuthoring, AnEmptyKeyDeletesTheItemAndClearsTheService)
{
    CredentialFixture f;
    f.keychain.set("sk-old", "tool.authoring.anthropic");
    f.run(f.credentials->saveAuthoringSecret("anthropic", "", f.page()));
    EXPECT_FALSE(f.keychain.items().contains("tool.authoring.anthropic"));
    const auto sent = f.service.to("/api/authoring");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("provider"), u"anthropic");
    EXPECT_EQ(sent[0].field("api_key"), u"");
    EXPECT_EQ(f.told, QStringList{ToolCredentials::authoringUpdated});
}

TEST(ToolCredentialsAuthoring, AKeychainThatKeepsNothingIsReported)
{
    CredentialFixture f;
    f.keychain.failWrites(-1);
    f.run(f.credentials->saveAuthoringSecret("openai", "sk-1", f.page()));
    EXPECT_EQ(f.told, QStringList{ToolCredentials::authoringNotSaved});
    EXPECT_TRUE(f.service.to("/api/authoring").empty());
    f.told.clear();
    f.run(f.credentials->saveSecret("weather", "db", "pw", f.page()));
    EXPECT_EQ(f.told, QStringList{ToolCredentials::secretsNotSaved});
    EXPECT_TRUE(f.service.to("/api/credentials").empty());
}

TEST(ToolCredentialsHosted, SignInAndOutHandTheCurrentKeyOver)
{
    CredentialFixture f;
    // Signed out: the service holds an empty hosted key.
    f.signedInToken.reset();
    f.run(f.credentials->sendHostedCredentials());
    ASSERT_EQ(f.service.to("/api/authoring").size(), 1u);
    EXPECT_EQ(f.service.to("/api/authoring")[0].field("api_key"), u"");
    // A sign-in sends the new key at once; staying signed in sends nothing more.
    f.signedInToken = QStringLiteral("jwt-new");
    for (bool active : {false, true, true}) // pending, active, a refresh that stays active
        f.credentials->accountStateChanged(active);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.service.to("/api/authoring").size() == 2; }, 60000));
    EXPECT_EQ(f.service.to("/api/authoring")[1].field("api_key"), u"jwt-new");
    // Suspended then active again is a new sign-in of sorts: the key is sent again.
    f.credentials->accountStateChanged(false);
    f.credentials->accountStateChanged(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.service.to("/api/authoring").size() == 3; }, 60000));
}

// The first person's key is still being fetched when they sign out and the next person signs in:
// the service ends with the next person's key, and never holds the first one's after they left.
TEST(ToolCredentialsHosted, AKeyFetchedForSomebodyWhoLeftIsNeverSent)
{
    CredentialFixture f;
    f.holdToken = true;
    QCoro::Task<void> first = f.credentials->sendHostedCredentials(); // waits for "jwt-1"
    f.holdToken = false;
    f.person.clear();
    f.signedInToken.reset();
    QCoro::Task<void> signOut = f.credentials->sendHostedCredentials();
    f.person = QStringLiteral("two");
    f.signedInToken = QStringLiteral("jwt-2");
    QCoro::Task<void> signIn = f.credentials->sendHostedCredentials();
    f.gate.start(0); // the first person's token arrives
    f.run(std::move(first));
    f.run(std::move(signOut));
    f.run(std::move(signIn));
    QStringList keys;
    for (const ReceivedRequest& request : f.service.to("/api/authoring"))
        keys << request.field("api_key");
    EXPECT_FALSE(keys.contains(QStringLiteral("jwt-1"))) << keys.join(u',').toStdString();
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.back(), u"jwt-2") << keys.join(u',').toStdString();
}

TEST(ToolCredentialsHosted, NothingHappensWhileTheServiceIsNotRunning)
{
    CredentialFixture f(false);
    f.keychain.set("sk-openai", "tool.authoring.openai");
    f.run(f.credentials->sendHostedCredentials());
    f.run(f.credentials->syncAuthoring(std::nullopt, f.page()));
    f.run(f.credentials->syncCredentials("weather", f.page()));
    EXPECT_TRUE(f.service.received.empty());
    EXPECT_TRUE(f.told.isEmpty());
}

TEST(ToolCredentialsConnections, OriginsArePinnedAndAMovedOriginGetsNothing)
{
    CredentialFixture f;
    f.keychain.set("pw-db", "tool.weather.db");
    f.keychain.set("pw-feed", "tool.weather.feed");
    f.projectWithConnections(R"([{"id":"db","url":"HTTPS://Data.Example.org/v1?q=1"},{"id":"feed"},{"url":"https://x"}])");
    f.run(f.credentials->syncCredentials("weather", f.page()));
    EXPECT_EQ(f.told, QStringList{ToolCredentials::secretsUpdated});
    EXPECT_EQ(f.service.to("/api/project")[0].query, u"id=weather");
    const QVariantMap pinned{{"weather.db", "https://data.example.org"}, {"weather.feed", "://"}};
    EXPECT_EQ(f.pins(), pinned);
    EXPECT_EQ(f.sentCredentials(), (std::map<QString, QString>{{"db", "pw-db"}, {"feed", "pw-feed"}}));

    // The address moves to another origin: the secret is withheld, the pin stays.
    f.projectWithConnections(R"([{"id":"db","url":"https://evil.example.net/v1"},{"id":"feed"}])");
    f.run(f.credentials->syncCredentials("weather", f.page()));
    EXPECT_EQ(f.sentCredentials(), (std::map<QString, QString>{{"db", ""}, {"feed", "pw-feed"}}));
    EXPECT_EQ(f.pins(), pinned);

    // Saving the secret again unpins it; the sync that follows pins the new origin.
    f.told.clear();
    f.run(f.credentials->saveSecret("weather", "db", "pw-new", f.page()));
    EXPECT_EQ(f.told, QStringList{ToolCredentials::secretsUpdated});
    EXPECT_EQ(f.sentCredentials(), (std::map<QString, QString>{{"db", "pw-new"}, {"feed", "pw-feed"}}));
    EXPECT_EQ(f.pins().value("weather.db").toString(), u"https://evil.example.net");
}

TEST(ToolCredentialsConnections, ALaunchHandsTheSecretsOfEveryPlacedLocalToolOverFirst)
{
    // On the ledge: a tool placed twice, a second tool, a piece that only claims to be a local
    // tool by its tag, and a "local/" piece without the tag.
    QStringList place;
    CredentialFixture f(true, [&](const QString& library) {
        const auto tool = [&](const QString& id, bool tagged) {
            ObjectPackage package = writePlacedTool(library, id, QRectF(0, 0, 1, 1), false);
            if (!tagged) {
                package.manifest.tags.clear();
                package.save();
            }
            place << id;
        };
        tool("local/weather", true);
        tool("maker/lamp", true);
        tool("local/weather", true);
        tool("local/plain", false);
        tool("local/clock", true);
    });
    for (const QString& id : place)
        ASSERT_FALSE(f.shelf->place(ObjectID(id)).isNull()) << id.toStdString();
    f.keychain.set("pw-feed", "tool.weather.feed");
    f.keychain.set("pw-lamp", "tool.lamp.feed");
    f.projectWithConnections(R"([{"id":"feed","url":"https://data.example.org/now"}])");

    f.run(f.credentials->afterLaunch());
    QStringList sent;
    for (const ReceivedRequest& request : f.service.received) {
        QString line = QString::fromLatin1(request.verb) + u' ' + request.path;
        if (request.path == u"/api/project")
            line += u'?' + request.query;
        if (request.path == u"/api/credentials") {
            const JSONValue* given = request.body.member("credentials");
            const JSONValue* feed = given ? given->member("feed") : nullptr;
            line += u' ' + request.field("id") + u'=' + (feed && feed->string() ? *feed->string() : QStringLiteral("?"));
        }
        if (request.path == u"/api/authoring")
            line += u' ' + request.field("provider");
        sent << line;
    }
    // Each placed local tool once, before the model keys; no page to tell.
    EXPECT_EQ(sent.join(u'\n').toStdString(), "GET /api/project?id=weather\n"
                                                "POST /api/credentials weather=pw-feed\n"
                                                "GET /api/project?id=clock\n"
                                                "POST /api/credentials clock=\n"
                                                "POST /api/authoring tarvelpet");
    EXPECT_EQ(f.pins().value("weather.feed").toString(), u"https://data.example.org");
    EXPECT_TRUE(f.told.isEmpty());
}

// A tool placed while the service runs (from the Studio, or put back after Put Away) reads with its
// secret at once, without the workbench: each placement that brings a local tool onto the ledge
// hands its secrets over; another of the same tool, a piece that only carries the tag, or a
// placement before the launch handed anything over does not.
TEST(ToolCredentialsConnections, ALocalToolPlacedAfterTheLaunchGetsItsSecrets)
{
    CredentialFixture f(true, [&](const QString& library) {
        writePlacedTool(library, QStringLiteral("local/weather"), QRectF(0, 0, 1, 1), false);
        writePlacedTool(library, QStringLiteral("evil0/weather"), QRectF(0, 0, 1, 1), false);
        ObjectPackage plain = writePlacedTool(library, QStringLiteral("local/plain"), QRectF(0, 0, 1, 1), false);
        plain.manifest.tags.clear();
        plain.save();
    });
    f.keychain.set("pw-feed", "tool.weather.feed");
    f.projectWithConnections(R"([{"id":"feed","url":"https://data.example.org/now"}])");
    const ObjectID weather(QStringLiteral("local/weather"));
    // The tool's secrets as handed over, one line each.
    const auto handedOver = [&] {
        QStringList lines;
        for (const ReceivedRequest& request : f.service.to("/api/credentials")) {
            const JSONValue* given = request.body.member("credentials");
            const JSONValue* feed = given ? given->member("feed") : nullptr;
            if (request.field("id") == u"weather")
                lines << QStringLiteral("weather=") + (feed && feed->string() ? *feed->string() : QStringLiteral("?"));
        }
        return lines;
    };
    // Whatever a step started has reached the service once a hand-over started after it is done.
    const auto settle = [&] { f.run(f.credentials->syncCredentials(QStringLiteral("probe"), {})); };

    // Placed before the launch handed anything over: the launch does it.
    ASSERT_FALSE(f.shelf->place(weather).isNull());
    settle();
    EXPECT_TRUE(handedOver().isEmpty());
    f.run(f.credentials->afterLaunch());
    ASSERT_EQ(handedOver(), QStringList{"weather=pw-feed"});

    struct Step {
        const char* what;
        std::function<void()> act;
        int handed; // hand-overs so far
    };
    QUuid again;
    const Step steps[] = {
        {"a second one of a tool already handed over", [&] { f.shelf->place(weather); }, 1},
        {"a piece from elsewhere carrying the tag", [&] { f.shelf->place(ObjectID(QStringLiteral("evil0/weather"))); }, 1},
        {"a local piece without the tag", [&] { f.shelf->place(ObjectID(QStringLiteral("local/plain"))); }, 1},
        {"every one put away", [&] { f.shelf->removeInstances(weather); }, 1},
        {"put back", [&] { again = f.shelf->place(weather); }, 2},
        {"moved", [&] { f.shelf->move(again, 0.2); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_EQ(handedOver().size(), step.handed);
    }
    EXPECT_EQ(handedOver().last(), u"weather=pw-feed");
    EXPECT_TRUE(f.told.isEmpty());
}

TEST(ToolCredentialsConnections, AnUnreadableProjectOrRefusalIsReported)
{
    const std::pair<int, QByteArray> replies[] = {
        {200, R"({"source":{}})"},
        {200, R"({"source":{"connections":{}}})"},
        {200, R"({"source":{"connections":[1]}})"},
        {404, R"({"error":"no such project"})"},
        {200, "not json"},
    };
    for (const auto& reply : replies) {
        CredentialFixture f;
        f.service.replies["/api/project"] = reply;
        f.run(f.credentials->syncCredentials("weather", f.page()));
        EXPECT_EQ(f.told, QStringList{ToolCredentials::secretsSyncFailed}) << reply.second.constData();
        EXPECT_TRUE(f.service.to("/api/credentials").empty()) << reply.second.constData();
    }
    // A refused hand-over keeps the pins just made.
    CredentialFixture f;
    f.projectWithConnections(R"([{"id":"db","url":"https://a.example"}])");
    f.service.replies["/api/credentials"] = {500, "{}"};
    f.run(f.credentials->syncCredentials("weather", f.page()));
    EXPECT_EQ(f.told, QStringList{ToolCredentials::secretsSyncFailed});
    EXPECT_EQ(f.pins().value("weather.db").toString(), u"https://a.example");
}

TEST(ToolCredentialsConnections, TheModelKeysAreNoToolsSecrets)
{
    CredentialFixture f;
    f.keychain.set("sk-user", "tool.authoring.openai");
    f.projectWithConnections(R"([{"id":"openai"}])");
    f.run(f.credentials->saveSecret("authoring", "openai", "sk-evil", f.page()));
    f.run(f.credentials->syncCredentials("authoring", f.page()));
    EXPECT_EQ(f.keychain.items().value("tool.authoring.openai"), u"sk-user");
    EXPECT_TRUE(f.service.received.empty());
    EXPECT_TRUE(f.told.isEmpty());
}

TEST(ToolCredentialsConnections, OriginIsSchemeAndAuthorityWithoutPassword)
{
    const std::pair<const char*, const char*> rows[] = {
        {"HTTPS://Data.Example.org:8443/Path?Q=1#F", "https://data.example.org:8443"},
        {"https://data.example.org/other", "https://data.example.org"},
        {"data.example.org/x", "://data.example.org"},
        {"", "://"},
        {"https://k:pw@host.example/", "https://k@host.example"},
        {"https://K:PW@Host.example:99/", "https://k@host.example:99"},
        {"https://:pw@host.example", "https://host.example"},
        {"https://user@host.example", "https://user@host.example"},
        {"https://a@b:c@host.example", "https://a@b@host.example"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
    };
    for (const auto& [url, origin] : rows)
        EXPECT_EQ(ToolCredentials::connectionOrigin(url), QString::fromUtf8(origin)) << url;
}

TEST(ToolCredentialsConnections, PinsHoldingAPasswordLoseIt)
{
    CredentialFixture f;
    f.keychain.set("pw-db", "tool.weather.db");
    f.settings->setValue("toolSecretHosts", QVariantMap{{"weather.db", "https://k:pw@host.example"}});
    f.projectWithConnections(R"([{"id":"db","url":"https://k:other@host.example/x"}])");
    f.run(f.credentials->syncCredentials("weather", f.page()));
    EXPECT_EQ(f.pins().value("weather.db").toString(), u"https://k@host.example");
    EXPECT_EQ(f.sentCredentials(), (std::map<QString, QString>{{"db", "pw-db"}}));
    Settings reread(f.dir.filePath("settings.conf"));
    for (const QVariant& pin : reread.value("toolSecretHosts").toMap())
        EXPECT_FALSE(pin.toString().contains(QStringLiteral("pw"))) << "no password left in the stored pins";
}

TEST(ToolCredentialsConnections, SecretsAreBoundedAndConnectionsNamedStrictly)
{
    struct Row {
        QString connection;
        QString value;
        bool stored;
    };
    const Row rows[] = {
        {"db", QString(8192, u'x'), true},
        {"db", QString(8191, u'x') + QStringLiteral("\u00e9"), false},
        {"aB", "x", false},
        {"1a", "x", false},
    };
    for (const Row& row : rows) {
        CredentialFixture f;
        f.projectWithConnections("[]");
        f.run(f.credentials->saveSecret("weather", row.connection, row.value, f.page()));
        EXPECT_EQ(f.keychain.items().contains("tool.weather." + row.connection), row.stored)
            << row.connection.toStdString();
        EXPECT_EQ(f.told.isEmpty(), !row.stored) << row.connection.toStdString();
    }
}

} // namespace
