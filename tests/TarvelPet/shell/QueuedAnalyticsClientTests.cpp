// Our analytics client against a server on 127.0.0.1: the gzip batch with the key, the queue that
// outlives a server that is down, opting out, identity, and the terminate handler's last event.
#include "LoopbackServer.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "shell/QueuedAnalyticsClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <zlib.h>

namespace {

// Inflates a complete gzip body in pieces of 16 KiB. A broken or truncated body comes back as an
// empty array, which parses to an empty JSON object, so the checks on the batch fail instead of
// passing on partial text.
QByteArray gunzip(const QByteArray& data)
{
    z_stream stream{};
    // 15 allows the largest window, and adding 16 makes zlib accept the gzip wrapper alone, so a
    // body in the plain zlib format is refused.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray out;
    char chunk[16384];
    // next_in is not const unless zlib is built for it; inflate reads the input and does not write
    // to it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    int result = Z_OK;
    // Z_OK means more is to come. Input that stops too early ends the loop as well, since inflate
    // then reports Z_BUF_ERROR.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        // avail_out is now the unfilled rest of the chunk, so the difference is what this round
        // produced: with 384 left, 16000 bytes are appended.
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    // Z_STREAM_END is reached after the checksum and length in the gzip trailer have matched.
    return result == Z_STREAM_END ? out : QByteArray();
}

// The order of the members matters: the client is handed the folder's path, the clock and the
// network manager, so it is declared last, built last and destroyed first.
struct Rig {
    TempFolder folder;
    // The 250 ms are there to be seen: a timestamp that lost its milliseconds would fail the exact
    // text compared in the batch test.
    ManualClock clock{QDateTime(QDate(2024, 6, 2), QTime(9, 30, 15, 250), QTimeZone::utc())};
    QNetworkAccessManager network;
    LoopbackServer server;
    QueuedAnalyticsClient client{folder.file(QStringLiteral("analytics")), clock, &network};

    explicit Rig(bool serverUp = true)
    {
        server.handler = [](const LoopbackServer::Request&) {
            return std::optional<LoopbackServer::Response>(LoopbackServer::Response{200, "{\"status\":1}"});
        };
        // Read while the server still listens. With serverUp false the client is then given an
        // address that has stopped answering.
        QUrl host = server.url(QString());
        if (!serverUp)
            server.server.close();
        client.setup({.key = QStringLiteral("phc_test_key"), .host = host});
    }

    // Flushes and waits for the answer; whether the batch was sent.
    std::optional<bool> flush()
    {
        // wait() counts signals that arrive while it runs, so the answer has to come through the
        // event loop and not from inside flush() itself.
        QSignalSpy spy(&client, &QueuedAnalyticsClient::flushed);
        client.flush();
        // nullopt means no answer within a minute, which is different from false, an answer saying
        // the batch was not sent. Compared with true or false, it fails either way.
        if (!spy.wait(60000))
            return std::nullopt;
        return spy.at(0).at(0).toBool();
    }
};

} // namespace

TEST(QueuedAnalyticsClient, PostsOneGzipBatchWithTheKey)
{
    Rig rig;
    // Registered before the first capture, so pet_stroked must carry "platform" beside its own
    // "times".
    rig.client.registerSuperProperties({{"platform", "linux"}});
    rig.client.capture(QStringLiteral("pet_stroked"), {{"times", 3}});
    rig.client.screen(QStringLiteral("market"));
    rig.client.identify(QStringLiteral("user-7"), {{"$internal_or_test_user", true}});
    // All three are still waiting here; the test sends them with one explicit flush.
    ASSERT_EQ(rig.client.queued().size(), 3);

    EXPECT_EQ(rig.flush(), true);
    // Three events, one request. The assertion also guards the access to requests[0].
    ASSERT_EQ(rig.server.requests.size(), 1);
    const LoopbackServer::Request& request = rig.server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/batch/"));
    EXPECT_EQ(request.headers.value("content-encoding"), "gzip");
    const QJsonObject body = QJsonDocument::fromJson(gunzip(request.body)).object();
    EXPECT_EQ(body.value("api_key").toString(), QStringLiteral("phc_test_key"));
    const QJsonArray batch = body.value("batch").toArray();
    ASSERT_EQ(batch.size(), 3);

    const QJsonObject stroked = batch[0].toObject();
    // keys() is sorted, hence the alphabetical order here. An additional key in the event would
    // fail the comparison too.
    EXPECT_EQ(stroked.keys(), (QStringList{"distinct_id", "event", "properties", "timestamp", "uuid"}));
    EXPECT_EQ(stroked.value("event").toString(), QStringLiteral("pet_stroked"));
    EXPECT_EQ(stroked.value("properties").toObject(), (QJsonObject{{"platform", "linux"}, {"times", 3}}));
    EXPECT_EQ(stroked.value("timestamp").toString(), QStringLiteral("2024-06-02T09:30:15.250Z"));
    // Remembered because the identify event must name this id again.
    const QString anonymous = stroked.value("distinct_id").toString();
    EXPECT_EQ(anonymous.size(), 36);
    EXPECT_EQ(batch[1].toObject().value("event").toString(), QStringLiteral("$screen"));
    EXPECT_EQ(batch[1].toObject().value("properties").toObject().value("$screen_name").toString(),
              QStringLiteral("market"));
    const QJsonObject identify = batch[2].toObject();
    EXPECT_EQ(identify.value("event").toString(), QStringLiteral("$identify"));
    EXPECT_EQ(identify.value("distinct_id").toString(), QStringLiteral("user-7"));
    // The event travels under the new id and carries the old one, which ties what was captured
    // before to the identified user.
    EXPECT_EQ(identify.value("properties").toObject().value("$anon_distinct_id").toString(), anonymous);
    EXPECT_NE(stroked.value("uuid").toString(), identify.value("uuid").toString());

    EXPECT_TRUE(rig.client.queued().isEmpty()) << "a sent batch leaves the queue";
    // reset: a fresh anonymous id, kept on disk for the next start.
    rig.client.reset();
    EXPECT_NE(rig.client.distinctId(), QStringLiteral("user-7"));
    // A second client on the same folder, without setup(): the id it reports can come from the
    // disk alone.
    QueuedAnalyticsClient later(rig.folder.file(QStringLiteral("analytics")), rig.clock, &rig.network);
    EXPECT_EQ(later.distinctId(), rig.client.distinctId());
}

TEST(QueuedAnalyticsClient, AServerThatIsDownKeepsTheQueue)
{
    // Two ways to fail: false closes the port, true keeps a server that answers 500. Both must
    // leave the two events queued.
    for (const bool up : {false, true}) {
        SCOPED_TRACE(up ? "answers 500" : "down");
        Rig rig(up);
        // Replaces the handler that the Rig installed, which answers 200.
        rig.server.handler = [](const LoopbackServer::Request&) {
            return std::optional<LoopbackServer::Response>(LoopbackServer::Response{500});
        };
        rig.client.capture(QStringLiteral("a"), {});
        rig.client.capture(QStringLiteral("b"), {});
        EXPECT_EQ(rig.flush(), false);
        EXPECT_EQ(rig.client.queued().size(), 2);
        // Events queued meanwhile and the kept ones go out together once the service is back.
        if (up) {
            rig.server.handler = [](const LoopbackServer::Request&) {
                return std::optional<LoopbackServer::Response>(LoopbackServer::Response{200});
            };
            rig.client.capture(QStringLiteral("c"), {});
            EXPECT_EQ(rig.flush(), true);
            EXPECT_TRUE(rig.client.queued().isEmpty());
            // last() steps past the attempt that was answered with 500. The three events are a, b
            // and c.
            const QJsonObject body = QJsonDocument::fromJson(gunzip(rig.server.requests.last().body)).object();
            EXPECT_EQ(body.value("batch").toArray().size(), 3);
        }
    }
}

TEST(QueuedAnalyticsClient, OptedOutNothingIsQueuedOrSent)
{
    Rig rig;
    rig.client.capture(QStringLiteral("before"), {});
    ASSERT_EQ(rig.client.queued().size(), 1);
    rig.client.optOut();
    EXPECT_TRUE(rig.client.queued().isEmpty()) << "opting out empties the queue";
    rig.client.capture(QStringLiteral("during"), {});
    rig.client.screen(QStringLiteral("settings"));
    EXPECT_TRUE(rig.client.queued().isEmpty());
    rig.client.flush();
    // No request is expected, so there is nothing to wait for; this runs the event loop long
    // enough for a stray one to show up.
    QTest::qWait(100);
    EXPECT_TRUE(rig.server.requests.isEmpty());

    // The choice outlives the process.
    QueuedAnalyticsClient later(rig.folder.file(QStringLiteral("analytics")), rig.clock, &rig.network);
    EXPECT_TRUE(later.optedOut());
    // The choice is changed through one client and the next capture goes through the other: both
    // share the folder, and the first must notice.
    later.optIn();
    rig.client.capture(QStringLiteral("after"), {});
    EXPECT_EQ(rig.client.queued().size(), 1);
}

TEST(QueuedAnalyticsClient, TheQueueIsCapped)
{
    // With the server closed no batch can leave, so the cap alone decides how many events remain.
    Rig rig(false);
    // Five more than fit: e0 to e4 are dropped and e5 becomes the first.
    for (int i = 0; i < QueuedAnalyticsClient::maxQueued + 5; ++i)
        rig.client.capture(QStringLiteral("e%1").arg(i), {});
    const QList<QByteArray> queued = rig.client.queued();
    ASSERT_EQ(queued.size(), QueuedAnalyticsClient::maxQueued);
    EXPECT_EQ(QJsonDocument::fromJson(queued.first()).object().value("event").toString(), QStringLiteral("e5"))
        << "the oldest go first";
}

TEST(QueuedAnalyticsClient, BeforeSendHooksSeeEveryEvent)
{
    Rig rig;
    // A second setup() on the same client, this time with a hook. The event is inspected while
    // still queued, so the hook must have run by then, before any flush.
    rig.client.setup({.key = QStringLiteral("k"),
                      .host = rig.server.url(QString()),
                      .beforeSend = {[](AnalyticsClient::Event event) -> std::optional<AnalyticsClient::Event> {
                          // The event arrives by value, so the change counts because the altered
                          // copy is returned.
                          event.properties.insert(QStringLiteral("seen"), true);
                          return event;
                      }}});
    rig.client.capture(QStringLiteral("x"), {});
    ASSERT_EQ(rig.client.queued().size(), 1);
    EXPECT_TRUE(QJsonDocument::fromJson(rig.client.queued()[0]).object()["properties"].toObject()["seen"].toBool());
}

TEST(QueuedAnalyticsClientDeathTest, AnUncaughtExceptionLeavesOneEventAndNoRequest)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares the parent's folder
    TempFolder folder;
    const QString analyticsFolder = folder.file(QStringLiteral("analytics"));
    ManualClock clock;
    // The client is created inside the statement, which runs in the child process, so the parent
    // sees nothing but what the child left on disk. The empty pattern accepts any error output;
    // what is checked is that the process dies.
    EXPECT_DEATH(
        {
            QueuedAnalyticsClient client(analyticsFolder, clock);
            // A host nobody listens on: a request would fail, but none may even be tried.
            client.setup({.key = QStringLiteral("k"),
                          .host = QUrl(QStringLiteral("http://127.0.0.1:9")),
                          .captureExceptions = true});
            // Escaping a noexcept function ends the process through std::terminate.
            const std::function<void()> fail = [] { throw std::runtime_error("the ledge fell over"); };
            [&]() noexcept { fail(); }();
        },
        "");
    QueuedAnalyticsClient reader(analyticsFolder, clock);
    const QList<QByteArray> queued = reader.queued();
    // Exactly one: the crash must be neither lost nor recorded twice.
    ASSERT_EQ(queued.size(), 1);
    const QJsonObject event = QJsonDocument::fromJson(queued[0]).object();
    EXPECT_EQ(event.value("event").toString(), QStringLiteral("$exception"));
    EXPECT_EQ(event.value("properties").toObject().value("$exception_message").toString(),
              QStringLiteral("the ledge fell over"));
}
