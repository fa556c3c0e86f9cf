// The transport against the fake backend: what each call sends, how replies and failures come
// back.

#include "CloudTestSupport.h"
#include "HostileServer.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using K = CloudError::Kind;
using namespace std::chrono_literals;

namespace {

// A port on 127.0.0.1 that refuses connections.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // closed when `server` goes
}

// Points the rig's client at another server; the session stays signed in.
void pointAt(CloudRig& rig, const QUrl& base)
{
    rig.values.info.cloudURL = base.toString();
    *rig.config = rig.values.make();
}

// Preview mode for one scope.
struct PreviewMode {
    ScopedEnv preview{"TARVEL_PREVIEW", QByteArray("")};
};

// A holder of the client who could read a token: one it hands out to any caller.
template <class Client>
concept HandsOutAToken = requires(Client& client) { client.toolServiceToken(60.0); } ||
                         requires(Client& client) { client.accessToken(60.0); };

} // namespace

// The tokens stay inside the client: a holder of it authorises its calls through the client's
// senders and cannot read a bearer to send around them.
static_assert(!HandsOutAToken<CloudClient>);

TEST(CloudClient, PostSendsTheJSONBodyWithKeyAndBearer)
{
    CloudRig rig;
    rig.cloud.addRPC("echo", [](const FakeCloud::Request& r, const FakeCloud::Caller&) {
        return FakeCloud::Reply{200, r.body};
    }, FakeCloud::Access::anyone);
    const auto reply = run(rig.client->post("rest/v1/rpc/echo", {{"p_n", 3}, {"p_s", "a/b"}}, std::nullopt));
    ASSERT_TRUE(reply.value) << (reply.cloudError() ? reply.cloudError()->describe().toStdString() : "");
    EXPECT_EQ(*reply.value, R"({"p_n":3,"p_s":"a/b"})");
    ASSERT_EQ(rig.cloud.requests().size(), 1);
    const FakeCloud::Request& sent = rig.cloud.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "rest/v1/rpc/echo");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("apikey"), rig.cloud.apiKey().toUtf8());
    EXPECT_EQ(sent.header("authorization"), "Bearer " + rig.cloud.apiKey().toUtf8());

    run(rig.client->post("rest/v1/rpc/echo", {}, QStringLiteral("user-token")));
    EXPECT_EQ(rig.cloud.requests().last().header("authorization"), "Bearer user-token");
}

TEST(CloudClient, PathsResolveAgainstTheBaseAndKeepTheirQuery)
{
    CloudRig rig;
    rig.values.info.cloudURL = rig.cloud.baseURL().toString() + "project/";
    *rig.config = rig.values.make();
    run(rig.client->post("auth/v1/token?grant_type=refresh_token", {{"refresh_token", "r"}}, std::nullopt));
    ASSERT_EQ(rig.cloud.requests().size(), 1);
    EXPECT_EQ(rig.cloud.requests()[0].path, "project/auth/v1/token");
    EXPECT_EQ(rig.cloud.requests()[0].query, "grant_type=refresh_token");

    const auto bad = run(rig.client->post("rest/v1/rpc/a b", {}, std::nullopt));
    ASSERT_TRUE(bad.cloudError());
    EXPECT_EQ(*bad.cloudError(), CloudError::server("bad_url"));
    EXPECT_EQ(rig.cloud.requests().size(), 1);
}

TEST(CloudClient, StatusDecidesSuccess)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool succeeds;
        std::optional<CloudError> error = std::nullopt;
    };
    const Case cases[] = {
        {.name = "204 empty", .status = 204, .body = "", .succeeds = true},
        {.name = "299", .status = 299, .body = "[1]", .succeeds = true},
        {.name = "300 without a location", .status = 300, .body = "", .succeeds = false,
         .error = CloudError::server("http_300")},
        {.name = "400 with a code", .status = 400, .body = R"({"message":"insufficient_coins"})", .succeeds = false,
         .error = CloudError(K::insufficientCoins)},
        {.name = "401 without a code", .status = 401, .body = "{}", .succeeds = false, .error = CloudError(K::notSignedIn)},
        {.name = "503 html", .status = 503, .body = "<h1>down</h1>", .succeeds = false, .error = CloudError::server("http_503")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudRig rig;
        rig.cloud.script("rest/v1/rpc/x", {.status = c.status, .body = c.body});
        const auto reply = run(rig.client->rpc("x", {}, false));
        EXPECT_EQ(reply.value.has_value(), c.succeeds);
        if (c.succeeds)
            EXPECT_EQ(*reply.value, c.body);
        else
            EXPECT_EQ(reply.cloudError(), c.error);
    }
}

TEST(CloudClient, TransportFailuresAreOffline)
{
    struct Case {
        const char* name;
        FakeCloud::Script script = {};
        bool closed = false;
    };
    const Case cases[] = {
        {.name = "refused", .closed = true},
        {.name = "dropped connection", .script = {.drop = true}},
        {.name = "stalled past the time-out", .script = {.delay = 3000ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudRig rig({.requestTimeout = 300ms});
        if (c.closed) {
            rig.values.info.cloudURL = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
            *rig.config = rig.values.make();
        } else {
            rig.cloud.script("rest/v1/rpc/slow", c.script);
        }
        const auto reply = run(rig.client->rpc("slow", {}, false));
        EXPECT_EQ(reply.cloudError(), CloudError(K::offline));
    }
}

TEST(CloudClient, ACallersCancelIsCancelled)
{
    CloudRig rig;
    rig.cloud.script("rest/v1/rpc/slow", {.delay = 5000ms});
    const CloudCancel cancel = CloudCancel::make();
    auto outcome = start(rig.client->rpc("slow", {}, false, cancel));
    ASSERT_TRUE(spinUntil([&] { return rig.cloud.count("rest/v1/rpc/slow") == 1; }));
    cancel.cancel();
    ASSERT_TRUE(spinUntil([&] { return outcome->finished; }));
    EXPECT_TRUE(outcome->failedWith<Cancelled>());
    EXPECT_FALSE(outcome->cloudError());

    // Cancelled before it starts: nothing is sent.
    const auto early = run(rig.client->rpc("slow", {}, false, cancel));
    EXPECT_TRUE(early.failedWith<Cancelled>());
    EXPECT_EQ(rig.cloud.count("rest/v1/rpc/slow"), 1);
}

TEST(CloudClient, NothingIsSentWhenTheCloudIsOffOrInPreview)
{
    {
        CloudRig rig;
        rig.values.info.cloudURL.clear();
        *rig.config = rig.values.make();
        EXPECT_EQ(run(rig.client->rpc("x", {}, false)).cloudError(), CloudError(K::offline));
        EXPECT_EQ(run(rig.client->sendCode("a@b.example", true)).cloudError(), CloudError(K::offline));
        EXPECT_TRUE(rig.cloud.requests().isEmpty());
    }
    {
        CloudRig rig;
        rig.signIn();
        rig.cloud.clearLog();
        PreviewMode preview;
        CloudClient fresh(*rig.config, rig.clock, rig.keychain);
        EXPECT_EQ(run(fresh.rpc("x", {}, false)).cloudError(), CloudError(K::offline));
        // Preview runs with no session, although the keychain holds one.
        EXPECT_EQ(run(CloudClientTestAccess::accessToken(fresh, 60)).cloudError(), CloudError(K::notSignedIn));
        EXPECT_FALSE(run(fresh.signOut()).error);
        EXPECT_TRUE(rig.cloud.requests().isEmpty());
        EXPECT_TRUE(rig.keychain.items().contains(CloudClient::sessionAccount()));
    }
}

TEST(CloudClient, BodiesThatAreNotJSONAreRefusedBeforeSending)
{
    CloudRig rig;
    const auto reply = run(rig.client->rpc("x", {{"n", std::numeric_limits<double>::infinity()}}, false));
    EXPECT_TRUE(reply.failedWith<TarvelKit::EncodeError>());
    EXPECT_TRUE(rig.cloud.requests().isEmpty());
}

TEST(CloudClient, RepliesPastTheCapFailAsAServerErrorAndTheTransferStops)
{
    struct Case {
        const char* name;
        HostileServer::Mode mode;
        bool function; // a function of the signed-in user, else the catalog procedure
    };
    const Case cases[] = {
        {.name = "an endless catalog", .mode = HostileServer::Mode::endless, .function = false},
        {.name = "an endless function reply", .mode = HostileServer::Mode::endless, .function = true},
        {.name = "a terabyte announced", .mode = HostileServer::Mode::announced, .function = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudRig rig;
        rig.signIn();
        HostileServer server(c.mode);
        pointAt(rig, server.baseURL());
        const auto reply = run(c.function ? rig.client->function("generate/status", {{"step_id", "s"}})
                                          : rig.client->rpc("catalog", {}, false));
        // Without the cap the call would still be reading (and the process growing) when the
        // test gives up waiting.
        ASSERT_TRUE(reply.finished);
        EXPECT_EQ(reply.cloudError(), CloudError::server("reply_too_large"));
    }
}

TEST(CloudClient, ADripFedReplyTimesOutAsOffline)
{
    CloudRig rig;
    const CloudSession session = rig.signIn();
    // The same signed-in user, on a client whose idle span is short.
    CloudClient quick(*rig.config, rig.clock, rig.keychain, nullptr, {.requestTimeout = 300ms, .storageTimeout = 300ms});
    HostileServer server(HostileServer::Mode::drip);
    server.dripInterval = 20ms; // far more often than the span: an inactivity timer alone never fires
    pointAt(rig, server.baseURL());
    TempFolder folder;

    EXPECT_EQ(run(quick.rpc("catalog", {}, false)).cloudError(), CloudError(K::offline));
    const QString destination = folder.file("package.zip");
    EXPECT_EQ(run(quick.download("pet-vault", session.userId + "/p.zip", destination, qint64(1) << 20)).cloudError(),
              CloudError(K::offline));
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_GT(server.bytesSent(), 0); // it did drip
}

TEST(CloudClient, ARedirectIsAFailedReplyAndItsTargetHearsNothing)
{
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        CloudRig rig;
        const CloudSession session = rig.signIn();
        HostileServer elsewhere(HostileServer::Mode::answer);
        HostileServer redirecting(HostileServer::Mode::redirect);
        redirecting.redirectStatus = status;
        redirecting.target = elsewhere.baseURL();
        pointAt(rig, redirecting.baseURL());
        TempFolder folder;
        const QString file = folder.write("package.zip", "zip");
        const CloudError failed = CloudError::server("http_" + QString::number(status));

        EXPECT_EQ(run(rig.client->rpc("catalog", {}, false)).cloudError(), failed);
        EXPECT_EQ(run(rig.client->rpc("me", {}, true)).cloudError(), failed);
        EXPECT_EQ(run(rig.client->function("generate/status", {{"step_id", "s"}})).cloudError(), failed);
        EXPECT_EQ(run(rig.client->upload("pet-vault", session.userId + "/p.zip", file, "application/zip")).cloudError(),
                  failed);
        EXPECT_EQ(run(rig.client->download("pet-vault", session.userId + "/p.zip", folder.file("back.zip"), 1 << 20))
                      .cloudError(),
                  failed);
        EXPECT_FALSE(run(rig.client->remove("pet-vault", {session.userId + "/p.zip"})).error);

        // Every request reached the backend's address with its key and token, and none went on.
        ASSERT_EQ(redirecting.requests().size(), 6);
        EXPECT_EQ(redirecting.requests()[1].headers.value("authorization"), "Bearer " + CloudClientTestAccess::accessToken(session).toUtf8());
        EXPECT_TRUE(elsewhere.requests().isEmpty());
    }
}

// Every kind of call made for one person, answered only after that person signed out (and, in
// the second round, after another person signed in), reaches nobody: it ends as PersonLeft, not as a cancel, and
// what it would have written is not written.
TEST(CloudClient, CallsOfASessionThatEndedReachNobody)
{
    using Call = std::function<QCoro::Task<>(CloudRig&, const CloudSession&, const QString& folder)>;
    struct Kind {
        const char* name;
        QString heldPath; // the request the fake holds back; "<uid>" is the first person's id
        Call call;
    };
    const auto swallow = [](QCoro::Task<QByteArray> task) -> QCoro::Task<> { co_await std::move(task); };
    const Kind kinds[] = {
        {"a signed-in procedure", "rest/v1/rpc/held",
         [swallow](CloudRig& rig, const CloudSession&, const QString&) { return swallow(rig.client->rpc("held", {}, true)); }},
        {"a procedure with the project key", "rest/v1/rpc/held",
         [swallow](CloudRig& rig, const CloudSession&, const QString&) { return swallow(rig.client->rpc("held", {}, false)); }},
        {"a function", "functions/v1/api/held",
         [swallow](CloudRig& rig, const CloudSession&, const QString&) { return swallow(rig.client->function("held", {})); }},
        {"a post with a token taken before", "rest/v1/rpc/held",
         [](CloudRig& rig, const CloudSession&, const QString&) -> QCoro::Task<> {
             const QString token = co_await CloudClientTestAccess::accessToken(*rig.client, 60);
             co_await rig.client->post("rest/v1/rpc/held", {}, token);
         }},
        {"an upload", "storage/v1/object/pet-vault/<uid>/up.zip",
         [](CloudRig& rig, const CloudSession& a, const QString& folder) {
             writeTestFile(folder + "/up.zip", "zip");
             return rig.client->upload("pet-vault", a.userId + "/up.zip", folder + "/up.zip", "application/zip");
         }},
        {"a download", "storage/v1/object/authenticated/pet-vault/<uid>/kept.zip",
         [](CloudRig& rig, const CloudSession& a, const QString& folder) {
             return rig.client->download("pet-vault", a.userId + "/kept.zip", folder + "/got.zip", 1000);
         }},
        {"a public fetch", "storage/v1/object/public/pet-media/<uid>/face.png",
         [](CloudRig& rig, const CloudSession& a, const QString& folder) {
             return rig.client->fetch(rig.client->publicURL("pet-media", a.userId + "/face.png"), folder + "/face.png", 1000);
         }},
    };
    for (const bool anotherSignsIn : {false, true}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (anotherSignsIn ? ", another person signed in" : ", signed out"));
            CloudRig rig;
            TempFolder folder;
            const auto echo = [](const FakeCloud::Request&, const FakeCloud::Caller& c) {
                return FakeCloud::Reply::json(QJsonObject{{"for", c.userId.value_or("nobody")}});
            };
            rig.cloud.addRPC("held", echo, FakeCloud::Access::anyone);
            rig.cloud.addFunction("held", echo);
            const CloudSession a = rig.signIn(QStringLiteral("a@example.com"));
            rig.cloud.putObject("pet-vault", a.userId + "/kept.zip", "kept");
            rig.cloud.putObject("pet-media", a.userId + "/face.png", "png");
            QString held = kind.heldPath;
            held.replace(QStringLiteral("<uid>"), a.userId);
            rig.cloud.script(held, {.hold = true});

            const auto outcome = start(kind.call(rig, a, folder.path()));
            ASSERT_TRUE(spinUntil([&] { return rig.cloud.heldCount() == 1; }));
            run(rig.client->signOut());
            if (anotherSignsIn)
                rig.signIn(QStringLiteral("b@example.com"));
            rig.cloud.releaseHeld();
            ASSERT_TRUE(spinUntil([&] { return outcome->finished; }));
            EXPECT_TRUE(outcome->failedWith<PersonLeft>());
            EXPECT_FALSE(QFileInfo::exists(folder.path() + "/got.zip"));
            EXPECT_FALSE(QFileInfo::exists(folder.path() + "/face.png"));
        }
    }
}

// A token handed out for one person is never sent once who is signed in changed; a refresh of
// the same person's token ends nothing, and the new person's calls go through.
TEST(CloudClient, ATokenOfAnEndedSessionIsNeverSent)
{
    CloudRig rig;
    rig.cloud.addRPC("who", [](const FakeCloud::Request&, const FakeCloud::Caller& c) {
        return FakeCloud::Reply::json(QJsonObject{{"for", c.userId.value_or("nobody")}});
    });
    rig.cloud.setTokenLifetime(3600);
    rig.signIn(QStringLiteral("a@example.com"));
    const quint64 before = rig.client->sessionEpoch();
    const QString oldToken = *run(CloudClientTestAccess::accessToken(*rig.client, 60)).value;
    // The same person's token refreshed: the session goes on.
    rig.clock.advance(3599);
    const auto refreshed = run(CloudClientTestAccess::accessToken(*rig.client, 60));
    ASSERT_TRUE(refreshed.value);
    EXPECT_NE(*refreshed.value, oldToken);
    EXPECT_EQ(rig.client->sessionEpoch(), before);
    EXPECT_TRUE(run(rig.client->post("rest/v1/rpc/who", {}, *refreshed.value)).value);

    const QString aToken = *refreshed.value;
    run(rig.client->signOut());
    const CloudSession b = rig.signIn(QStringLiteral("b@example.com"));
    EXPECT_NE(rig.client->sessionEpoch(), before);
    rig.cloud.clearLog();
    EXPECT_TRUE(run(rig.client->post("rest/v1/rpc/who", {}, aToken)).failedWith<PersonLeft>());
    EXPECT_EQ(rig.cloud.count("rest/v1/rpc/who"), 0);
    const auto asB = run(rig.client->rpc("who", {}, true));
    ASSERT_TRUE(asB.value);
    EXPECT_EQ(QJsonDocument::fromJson(*asB.value).object().value("for").toString(), b.userId);
}

namespace {

// A kept-alive HTTP/1.1 server that answers the first request of a connection and drops the
// connection on the next one without a word, as a server does whose idle connection timed out
// just as a request went out on it. It counts every request it read, by path.
class DroppingServer {
public:
    DroppingServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto state = std::make_shared<std::pair<QByteArray, int>>(); // bytes read, requests answered
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] { read(socket, *state); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    int count(const QString& pathEnd) const
    {
        return int(std::count_if(m_paths.begin(), m_paths.end(), [&](const QString& p) { return p.endsWith(pathEnd); }));
    }

private:
    void read(QTcpSocket* socket, std::pair<QByteArray, int>& state)
    {
        QByteArray& buffer = state.first;
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        m_paths << QString::fromUtf8(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
        buffer.remove(0, end + 4 + length);
        if (state.second++ > 0) {
            socket->abort();
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    }

    QTcpServer m_server;
    QStringList m_paths;
};

} // namespace

// A kept-alive connection that closes before the answer: Qt's network access sends an ordinary
// request again on a new connection, but a charged one leaves once and fails as offline, since
// whether it charged is not known.
TEST(CloudClient, AChargedRequestIsNeverSentTwiceWhenItsConnectionDrops)
{
    for (const bool charged : {false, true}) {
        SCOPED_TRACE(charged ? "a charged request" : "an ordinary request");
        CloudRig rig;
        rig.signIn();
        DroppingServer server;
        pointAt(rig, server.baseURL());
        // The connection is opened and kept alive by a first call.
        ASSERT_TRUE(run(rig.client->function("generate/quote", {{"packs", "a"}})).value);
        const CloudSpendingPass pass = CloudClientTestAccess::spendingPass(*rig.client);
        const auto sent = charged ? run(rig.client->function("generate/train", {{"pet_id", "p"}}, pass))
                                  : run(rig.client->function("generate/job", {{"job_id", "j"}}));
        if (charged) {
            EXPECT_EQ(sent.cloudError(), CloudError(K::offline));
            EXPECT_EQ(server.count("generate/train"), 1) << "one press, one charged request";
        } else {
            // The mechanism the charged request is kept from: the same drop, sent again.
            EXPECT_TRUE(sent.value);
            EXPECT_EQ(server.count("generate/job"), 2);
        }
    }
}
