// The daily heartbeat against a server on 127.0.0.1: the regional default of sharing, one accepted
// heartbeat per UTC day, 204 only, no doubled request, the kept install id, the body's members,
// and the try after waking.
#include "LoopbackServer.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "services/Heartbeat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// A heartbeat with its own settings file, clock and network, posting to a loopback server.
struct Rig {
    // The members are set up from top to bottom, and the heartbeat comes last because its
    // constructor takes the settings, clock, network and the server's URL. They go in the reverse
    // order, so the heartbeat is gone before anything it refers to.
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    // Noon UTC leaves room on both sides: advancing an hour for the next hourly call stays within
    // 2024-03-10.
    ManualClock clock{QDateTime(QDate(2024, 3, 10), QTime(12, 0), QTimeZone::utc())};
    QNetworkAccessManager network;
    LoopbackServer server;
    Heartbeat heartbeat;

    explicit Rig(QString region = QStringLiteral("US"), QString appVersion = QStringLiteral("0.3.1"))
        : heartbeat(settings, clock, network,
                    {.endpoint = server.url(QStringLiteral("/heartbeat")),
                     .region = std::move(region),
                     .appVersion = std::move(appVersion),
                     .osVersion = QStringLiteral("12.0.0"),
                     .model = QStringLiteral("ThinkPad X1")})
    {
        server.handler = [](const LoopbackServer::Request&) {
            return std::optional<LoopbackServer::Response>(LoopbackServer::Response{204});
        };
        // Puts the region's sharing default into the settings, which the cases then read through
        // the same Settings object.
        heartbeat.registerDefaults();
    }

    // Sends and waits until the request (if any) was answered; the number of requests after it.
    int sendAndSettle()
    {
        heartbeat.send();
        // If send() decided to send nothing, inFlight() is false at once and the wait ends
        // immediately. The count returned covers the whole life of the rig, so a second call that
        // sends nothing repeats the earlier number.
        LoopbackServer::waitFor([&] { return !heartbeat.inFlight(); });
        return int(server.requests.size());
    }

    // Replaces the 204 handler set by the constructor, so it has to be called before the send it
    // is meant for.
    void answer(int status)
    {
        server.handler = [status](const LoopbackServer::Request&) {
            return std::optional<LoopbackServer::Response>(LoopbackServer::Response{status});
        };
    }
};

} // namespace

TEST(Heartbeat, SharingDefaultsByRegion)
{
    struct Case {
        const char* region;
        bool shares;
    };
    // Regions are matched exactly: "DE" turns sharing off, while lowercase "de", the empty region
    // and "419" are not on the list and leave it on.
    const Case cases[] = {{"DE", false}, {"GB", false}, {"CH", false}, {"SE", false},
                          {"US", true},  {"JP", true},  {"", true},     {"419", true}, {"de", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        Rig rig(QString::fromLatin1(c.region));
        // The fallback passed is the opposite of the expected value, so a default that was never
        // registered fails here instead of passing by luck.
        EXPECT_EQ(rig.settings.boolean(QStringLiteral("sharesUsageStatistics"), !c.shares), c.shares);
        EXPECT_EQ(rig.sendAndSettle(), c.shares ? 1 : 0);
        EXPECT_FALSE(rig.settings.contains(QStringLiteral("sharesUsageStatistics"))) << "a default is never stored";
    }
    // Pins the length of the list: adding or removing a region means changing this number too.
    EXPECT_EQ(Heartbeat::regionsWithSharingOff().size(), 32);
}

TEST(Heartbeat, TheUsersChoiceBeatsTheRegion)
{
    Rig rig(QStringLiteral("DE"));
    rig.settings.setValue(QStringLiteral("sharesUsageStatistics"), true);
    // The constructor registered the default for DE before the choice was stored. Registering it
    // again afterwards shows that the stored true wins in either order.
    rig.heartbeat.registerDefaults();
    EXPECT_EQ(rig.sendAndSettle(), 1);
}

TEST(Heartbeat, OnlyA204IsAcceptedAndStoresTheUtcDay)
{
    struct Case {
        int status;
        bool accepted;
    };
    for (const Case c : {Case{204, true}, Case{200, false}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        Rig rig;
        rig.answer(c.status);
        EXPECT_EQ(rig.sendAndSettle(), 1);
        // After a 200 or 500 the key must be absent, not merely hold another day.
        EXPECT_EQ(rig.settings.string(QStringLiteral("heartbeatDay")),
                  c.accepted ? std::optional<QString>(QStringLiteral("2024-03-10")) : std::nullopt);
        // The next hourly call: nothing more once accepted, another try otherwise.
        rig.clock.advance(3600);
        // Totals, not new requests: after a 204 the count stays 1, after a 200 or 500 the retry
        // makes it 2.
        EXPECT_EQ(rig.sendAndSettle(), c.accepted ? 1 : 2);
    }
}

TEST(Heartbeat, AServerThatIsDownLeavesTheDayDue)
{
    Rig rig;
    // Taken while the server still listens, so the URL names a port that refuses connections once
    // the server is closed.
    const QUrl gone = rig.server.url(QStringLiteral("/heartbeat"));
    rig.server.server.close();
    // Works on the rig's settings, where the sharing default for US is already registered.
    Heartbeat heartbeat(rig.settings, rig.clock, rig.network, {.endpoint = gone});
    heartbeat.send();
    // Without this check, a heartbeat that never started would pass the wait below at once.
    ASSERT_TRUE(heartbeat.inFlight());
    ASSERT_TRUE(LoopbackServer::waitFor([&] { return !heartbeat.inFlight(); }));
    EXPECT_FALSE(rig.settings.contains(QStringLiteral("heartbeatDay")));
}

TEST(Heartbeat, ARequestUnderWayIsNotDoubled)
{
    Rig rig;
    // An empty optional holds the request open until answerHeld() replies to it.
    rig.server.handler = [](const LoopbackServer::Request&) { return std::optional<LoopbackServer::Response>(); };
    rig.heartbeat.send();
    // Waits for the request to reach the server, so that the later count of 1 is about the second
    // call alone.
    ASSERT_TRUE(LoopbackServer::waitFor([&] { return rig.server.requests.size() == 1; }));
    EXPECT_TRUE(rig.heartbeat.inFlight());
    rig.clock.advance(3600);
    rig.heartbeat.send(); // the hourly call while the first is unanswered
    // Gives a doubled request time to arrive; counting straight after send() would miss it because
    // the event loop had not run.
    QTest::qWait(100);
    EXPECT_EQ(rig.server.requests.size(), 1);

    rig.server.answerHeld({204});
    ASSERT_TRUE(LoopbackServer::waitFor([&] { return !rig.heartbeat.inFlight(); }));
    // The day kept is the one the request was made on.
    EXPECT_EQ(rig.settings.string(QStringLiteral("heartbeatDay")), QStringLiteral("2024-03-10"));
}

TEST(Heartbeat, TheDayTurnsAtUtcMidnightNotLocalMidnight)
{
    Rig rig;
    // 23:30 UTC on the 10th is already the 11th in Auckland (UTC+13).
    const QTimeZone auckland(QByteArrayLiteral("Pacific/Auckland"));
    ASSERT_TRUE(auckland.isValid());
    // toTimeZone() keeps the instant and changes only the zone, so the clock reads 12:30 on the
    // 11th while the UTC day is still the 10th.
    rig.clock.set(QDateTime(QDate(2024, 3, 10), QTime(23, 30), QTimeZone::utc()).toTimeZone(auckland));
    // Makes sure the clock kept the Auckland zone; in UTC the two dates would agree and the case
    // would prove nothing.
    ASSERT_EQ(rig.clock.now().date(), QDate(2024, 3, 11));
    EXPECT_EQ(rig.sendAndSettle(), 1);
    EXPECT_EQ(rig.settings.string(QStringLiteral("heartbeatDay")), QStringLiteral("2024-03-10"));

    rig.clock.advance(20 * 60); // 23:50 UTC: the same UTC day
    EXPECT_EQ(rig.sendAndSettle(), 1);
    rig.clock.advance(40 * 60); // 00:30 UTC: a new UTC day, the same local one
    ASSERT_EQ(rig.clock.now().date(), QDate(2024, 3, 11));
    // A heartbeat counting local days would still see the 11th here and stay at 1.
    EXPECT_EQ(rig.sendAndSettle(), 2);
    EXPECT_EQ(rig.settings.string(QStringLiteral("heartbeatDay")), QStringLiteral("2024-03-11"));
}

TEST(Heartbeat, TheBodyHasExactlySixMembersAndKeepsTheInstallId)
{
    Rig rig(QStringLiteral("US"), QString());
    ASSERT_EQ(rig.sendAndSettle(), 1);
    const LoopbackServer::Request& first = rig.server.requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, QStringLiteral("/heartbeat"));
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(first.body).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical, and one extra or
    // missing member fails the comparison.
    EXPECT_EQ(body.keys(), (QStringList{"app_id", "app_version", "folded", "install_id", "model", "os_version"}));
    EXPECT_EQ(body.value("app_id").toString(), QStringLiteral("tarvel"));
    EXPECT_EQ(body.value("app_version").toString(), QStringLiteral("1.0")) << "no version: 1.0";
    EXPECT_EQ(body.value("os_version").toString(), QStringLiteral("12.0.0"));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("ThinkPad X1"));
    // Checked before the value, since toBool() also gives false for a member that is missing or
    // not a boolean.
    EXPECT_TRUE(body.value("folded").isBool());
    EXPECT_FALSE(body.value("folded").toBool());
    const QString id = body.value("install_id").toString();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(rig.settings.string(QStringLiteral("installID")), id);

    // Sharing off and on again, and a day later: the same install.
    rig.settings.setValue(QStringLiteral("sharesUsageStatistics"), false);
    // A full day makes a new heartbeat due on the 11th, so the count stays at 1 only because
    // sharing is off.
    rig.clock.advance(86400);
    EXPECT_EQ(rig.sendAndSettle(), 1);
    rig.settings.setValue(QStringLiteral("sharesUsageStatistics"), true);
    ASSERT_EQ(rig.sendAndSettle(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(rig.server.requests[1].body).object().value("install_id").toString(), id);
}

TEST(Heartbeat, NoEndpointSendsNothing)
{
    Rig rig;
    Heartbeat off(rig.settings, rig.clock, rig.network, {.endpoint = QUrl()});
    off.send();
    EXPECT_FALSE(off.inFlight());
    // Sharing is on and the day is due, yet no install id is made when there is nowhere to send
    // it.
    EXPECT_FALSE(rig.settings.contains(QStringLiteral("installID")));
}

TEST(Heartbeat, WakingUpTriesAgain)
{
    Rig rig;
    FakeSystemSource system;
    rig.heartbeat.followSleep(system);
    system.setScreensAsleep(true);
    EXPECT_FALSE(rig.heartbeat.inFlight());
    system.setScreensAsleep(false);
    // No events are run between waking and this check, so the request must start directly from the
    // wake signal.
    EXPECT_TRUE(rig.heartbeat.inFlight());
    LoopbackServer::waitFor([&] { return !rig.heartbeat.inFlight(); });
    EXPECT_EQ(rig.server.requests.size(), 1);
}

TEST(Heartbeat, SystemFacts)
{
    // Missing numbers become 0 and a fourth is dropped. Each part is read as a number up to its
    // first other character, so "04" gives 4 and "7rc1" gives 7; text without leading digits gives
    // 0.0.0.
    const std::pair<const char*, const char*> versions[] = {
        {"12", "12.0.0"}, {"15.1", "15.1.0"}, {"11.7.2", "11.7.2"}, {"11.7.2.1", "11.7.2"},
        {"24.04", "24.4.0"}, {"7rc1", "7.0.0"}, {"n/a", "0.0.0"}, {"", "0.0.0"}};
    for (const auto& [given, expected] : versions)
        EXPECT_EQ(Heartbeat::threeNumberVersion(QString::fromLatin1(given)), QString::fromLatin1(expected)) << given;

    TempFolder folder;
    // The outer spaces and the newline are trimmed, while the space inside the name stays.
    const QString file = folder.write(QStringLiteral("product_name"), "  Latitude 7420\n");
    EXPECT_EQ(Heartbeat::machineModel(file), QStringLiteral("Latitude 7420"));
    EXPECT_EQ(Heartbeat::machineModel(folder.file(QStringLiteral("missing"))), QString());
}
