// The usage-analytics wrapper over a recording client: when it starts at all, consent followed
// without a restart, once-a-day events by the local day, identify once per user, the path scrub,
// and the daily snapshot's counts.
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "base/Analytics.h"
#include "shell/RecordingAnalyticsClient.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using TarvelKit::Instance;
using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

namespace {

// The zone the wrapper counts its days in. In June it is four hours behind UTC, so between 00:00
// and 04:00 UTC the two dates differ, and counting by UTC days would fail the tests below.
const QTimeZone newYork(QByteArrayLiteral("America/New_York"));

// A wrapper with a recording client and a hand-moved clock around it. The callbacks capture this
// Rig by address and read preview and counts when they are called, so a test may change those
// fields after construction, but the Rig must stay where it was built. Nothing is started here, so
// a test can store settings before it calls start().
struct Rig {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    // 2024-06-01 20:00 in New York (00:00 UTC on the 2nd).
    ManualClock clock{QDateTime(QDate(2024, 6, 2), QTime(0, 0), QTimeZone::utc())};
    RecordingAnalyticsClient client;
    bool preview = false;
    int registered = 0;
    Analytics::Counts counts{.pets = 2, .pieces = 5};
    // Must stay last: members are built in this order and destroyed in reverse, so what the
    // wrapper is given exists before it and outlives it.
    Analytics analytics;

    explicit Rig(QString key = QStringLiteral("phc_key"), QUrl host = QUrl(QStringLiteral("https://eu.example.com")))
        : analytics(client, settings, clock,
                    {.key = std::move(key),
                     .host = std::move(host),
                     .preview = [this] { return preview; },
                     .registerDefaults =
                         [this] {
                             ++registered;
                             // Gives the consent switch a default of true for when nothing is
                             // stored, which is why an untouched Rig opts in when it starts.
                             settings.registerDefaults({{QStringLiteral("sharesUsageStatistics"), true}});
                         },
                     .languages = [] { return QStringList{"de-AT", "en"}; },
                     .counts = [this] { return counts; },
                     .dockAccess = [] { return true; },
                     .zone = newYork})
    {
    }
};

// Returns the properties of the first snapshot event, so later snapshots do not change the result.
// With no snapshot it returns an empty map, which makes a comparison fail.
QVariantMap snapshotOf(const RecordingAnalyticsClient& client)
{
    for (const auto& event : client.captured)
        if (event.name == u"tarvel_today")
            return event.properties;
    return {};
}

} // namespace

TEST(Analytics, DropsEverythingUntilItStarts)
{
    struct Case {
        const char* name;
        const char* key;
        const char* host;
        bool preview;
        bool starts;
    };
    const Case cases[] = {
        {.name = "key and host", .key = "k", .host = "https://a.example", .preview = false, .starts = true},
        {.name = "preview mode", .key = "k", .host = "https://a.example", .preview = true, .starts = false},
        {.name = "empty key", .key = "", .host = "https://a.example", .preview = false, .starts = false},
        {.name = "empty host", .key = "k", .host = "", .preview = false, .starts = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(QString::fromLatin1(c.key), QUrl(QString::fromLatin1(c.host)));
        rig.preview = c.preview;
        // Before start: dropped, not queued for later.
        rig.analytics.capture(QStringLiteral("early"), {});
        rig.analytics.screen(QStringLiteral("market"));
        rig.analytics.identify(QStringLiteral("u1"), false);
        rig.analytics.start();
        rig.analytics.capture(QStringLiteral("late"), {});
        EXPECT_EQ(rig.analytics.started(), c.starts);
        EXPECT_FALSE(rig.client.calls.contains(QStringLiteral("capture early")));
        EXPECT_FALSE(rig.client.calls.contains(QStringLiteral("identify u1")));
        EXPECT_EQ(rig.client.calls.contains(QStringLiteral("capture late")), c.starts);
        if (!c.starts) {
            // An empty list says more than the checks above: the early screen call and the setup
            // must not have reached the client either.
            EXPECT_TRUE(rig.client.calls.isEmpty()) << rig.client.calls.join(u", ").toStdString();
            continue;
        }
        // Set up once, in order: the regional default before consent is read.
        EXPECT_EQ(rig.registered, 1);
        // Only the first four calls are compared. start() itself sends the daily snapshot, so that
        // event comes fourth, ahead of the late one.
        EXPECT_EQ(rig.client.calls.mid(0, 4), (QStringList{"setup", "register", "optIn", "capture tarvel_today"}));
        EXPECT_TRUE(rig.client.configuration.captureLifecycleEvents);
        EXPECT_TRUE(rig.client.configuration.captureExceptions);
        EXPECT_EQ(rig.client.superProperties.value("platform").toString(), QStringLiteral("linux"));
        EXPECT_EQ(rig.client.superProperties.value("language").toString(), QStringLiteral("de-AT"));
        rig.analytics.start();
        EXPECT_EQ(rig.client.calls.count(QStringLiteral("setup")), 1);
    }
}

TEST(Analytics, ConsentFollowsTheSwitchWithoutARestart)
{
    Rig rig;
    // Stored before the start, so this explicit false has to win over the default of true that
    // start() registers.
    rig.settings.setValue(QStringLiteral("sharesUsageStatistics"), false);
    rig.analytics.start();
    EXPECT_EQ(rig.client.optedIn, false);
    // No method of the wrapper is called here: the change of the setting alone has to reach the
    // client.
    rig.settings.setValue(QStringLiteral("sharesUsageStatistics"), true);
    EXPECT_EQ(rig.client.optedIn, true);
    rig.settings.setValue(QStringLiteral("sharesUsageStatistics"), false);
    EXPECT_EQ(rig.client.optedIn, false);
    // Opted out, events still go to the client, which then drops them itself.
    rig.analytics.capture(QStringLiteral("pet_stroked"), {});
    EXPECT_TRUE(rig.client.calls.contains(QStringLiteral("capture pet_stroked")));
}

TEST(Analytics, CaptureDailyOncePerLocalDayPerEvent)
{
    Rig rig;
    rig.analytics.start();
    const auto sent = [&](const char* event) { return int(rig.client.calls.count(QStringLiteral("capture ") + event)); };

    // Two calls on the same day give one event, while another event name is still free to go out.
    // The day is remembered per event name in the settings.
    rig.analytics.captureDaily(QStringLiteral("pet_stroked"));
    rig.analytics.captureDaily(QStringLiteral("pet_stroked"));
    rig.analytics.captureDaily(QStringLiteral("species_wanted"));
    EXPECT_EQ(sent("pet_stroked"), 1);
    EXPECT_EQ(sent("species_wanted"), 1) << "each event has its own day";
    // The local day (New York), not the UTC one: 20:00 on 1 June.
    EXPECT_EQ(rig.settings.string(QStringLiteral("analytics.daily.pet_stroked")), QStringLiteral("2024-06-01"));

    rig.clock.advance(3.5 * 3600); // 23:30 local: 2 June in UTC, still 1 June here
    rig.analytics.captureDaily(QStringLiteral("pet_stroked"));
    EXPECT_EQ(sent("pet_stroked"), 1);
    // The clock started at 20:00 local time, so 3.5 hours and then 1 more lead just past midnight.
    // In UTC it is 04:30 on 2 June, the same date as at the start, so a count by UTC days would
    // stay at 1.
    rig.clock.advance(3600); // 00:30 local on 2 June
    rig.analytics.captureDaily(QStringLiteral("pet_stroked"));
    EXPECT_EQ(sent("pet_stroked"), 2);
}

TEST(Analytics, IdentifiesEachUserOnceUntilSignedOut)
{
    Rig rig;
    rig.analytics.start();
    rig.analytics.identify(QStringLiteral("u1"), false);
    rig.analytics.identify(QStringLiteral("u1"), false);
    rig.analytics.identify(QStringLiteral("u2"), true);
    // Signing out forgets who was identified, so the same u2 is sent again afterwards. The
    // signed_out event must come before the reset, while the client still holds that user.
    rig.analytics.signedOut();
    rig.analytics.identify(QStringLiteral("u2"), true);

    QStringList identityCalls;
    // Keeps only the calls about identity, since start() has already recorded its setup, consent
    // and snapshot calls.
    for (const QString& call : rig.client.calls)
        if (call.startsWith(u"identify") || call == u"reset" || call == u"capture signed_out")
            identityCalls << call;
    EXPECT_EQ(identityCalls,
              (QStringList{"identify u1", "identify u2", "capture signed_out", "reset", "identify u2"}));
    ASSERT_EQ(rig.client.identified.size(), 3u);
    EXPECT_TRUE(rig.client.identified[0].isEmpty()) << "no person properties for an ordinary user";
    EXPECT_EQ(rig.client.identified[1], (QVariantMap{{"$internal_or_test_user", true}}));
}

TEST(Analytics, ScrubsUserNamesFromPaths)
{
    // Lies outside /home and /Users, so only the home argument can explain a replacement here, not
    // the rule for those two folders.
    const QString home = QStringLiteral("/var/lib/juna");
    struct Case {
        const char* name;
        QVariant given;
        QVariant expected;
    };
    // Two rules are at work. Under /Users/ or /home/ the name that follows becomes ~ and ends at a
    // slash or a quote. The given home folder is replaced whole, but only where its last name
    // ends: /var/lib/junapet merely begins with /var/lib/juna and stays. Nested lists and maps are
    // walked, and the number and the switch come back unchanged.
    const Case cases[] = {
        {"a Mac home", QStringLiteral("/Users/bob/x"), QStringLiteral("/Users/~/x")},
        {"a Linux home", QStringLiteral("/home/bob/x"), QStringLiteral("/home/~/x")},
        {"the real home folder", QStringLiteral("open /var/lib/juna/Pictures/cat.png"),
         QStringLiteral("open ~/Pictures/cat.png")},
        {"a longer folder name is not the home", QStringLiteral("/var/lib/junapet/x"),
         QStringLiteral("/var/lib/junapet/x")},
        {"/Users/ alone", QStringLiteral("/Users/"), QStringLiteral("/Users/")},
        {"the name ends at a quote", QStringLiteral("'/Users/bob' and \"/home/eve\""),
         QStringLiteral("'/Users/~' and \"/home/~\"")},
        {"two paths in one text", QStringLiteral("/Users/a/1 /Users/b/2"), QStringLiteral("/Users/~/1 /Users/~/2")},
        {"a nested list", QVariantList{QStringLiteral("/Users/bob/a"), QVariantList{QStringLiteral("/home/bob/b"), 3}},
         QVariantList{QStringLiteral("/Users/~/a"), QVariantList{QStringLiteral("/home/~/b"), 3}}},
        {"a nested map", QVariantMap{{"file", QVariantMap{{"path", QStringLiteral("/Users/bob/c")}}}, {"n", 2}},
         QVariantMap{{"file", QVariantMap{{"path", QStringLiteral("/Users/~/c")}}}, {"n", 2}}},
        {"a number", 42, 42},
        {"a switch", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Analytics::scrub(c.given, home), c.expected);
    }
}

TEST(Analytics, EveryEventLeavesScrubbed)
{
    Rig rig;
    rig.analytics.start();
    rig.analytics.capture(QStringLiteral("look_failed"),
                          {{"file", QStringLiteral("/home/bob/Pictures/cat.png")}, {"size", 3}});
    // The snapshot from start() is in this list already, so the name check on the last entry is
    // what shows that the new event arrived.
    ASSERT_FALSE(rig.client.captured.empty());
    const auto& last = rig.client.captured.back();
    EXPECT_EQ(last.name, QStringLiteral("look_failed"));
    EXPECT_EQ(last.properties.value("file").toString(), QStringLiteral("/home/~/Pictures/cat.png"));
    EXPECT_EQ(last.properties.value("size").toInt(), 3);
}

TEST(Analytics, TheDailySnapshot)
{
    Rig rig;
    rig.settings.setValue(QStringLiteral("tarvel.stage.flat"), true);
    rig.analytics.start();
    const QVariantMap snapshot = snapshotOf(rig.client);
    // The whole map is compared, so a key added to the snapshot fails here too. The 2 and 5 are
    // the Rig's counts, passed on through its callback.
    EXPECT_EQ(snapshot, (QVariantMap{{"shown", true},
                                     {"pets", 2},
                                     {"pieces", 5},
                                     {"on_dock", true},
                                     {"menu_bar_only", false},
                                     {"accessibility", true}}));
    // The hourly attempts send it again only on the next local day.
    rig.analytics.dailySnapshot();
    EXPECT_EQ(rig.client.calls.count(QStringLiteral("capture tarvel_today")), 1);
    // 20:00 plus 5 hours is 01:00 on 2 June in New York, a new local day.
    rig.clock.advance(5 * 3600);
    rig.analytics.dailySnapshot();
    EXPECT_EQ(rig.client.calls.count(QStringLiteral("capture tarvel_today")), 2);
}

TEST(Analytics, CountsPetsByTheirPackages)
{
    const auto package = [](const char* id, std::vector<QString> tags) {
        ObjectManifest manifest;
        manifest.id = ObjectID(QString::fromLatin1(id));
        manifest.tags = std::move(tags);
        return ObjectPackage(QStringLiteral("/packages/") + QString::fromLatin1(id), manifest);
    };
    // Each piece gets its own random id, so plant and generated stay two pieces although they
    // share a template.
    const auto placed = [](const char* templateID) {
        return Instance(QUuid::createUuid(), ObjectID(QString::fromLatin1(templateID)),
                        TarvelKit::Placement(0.5, TarvelKit::Placement::Layer::ledge, 1, false), {}, {}, QDateTime());
    };
    std::map<ObjectID, ObjectPackage> templates;
    templates.emplace(ObjectID(QStringLiteral("tarvel/black-cat")), package("tarvel/black-cat", {"pet"}));
    templates.emplace(ObjectID(QStringLiteral("tarvel/plant")), package("tarvel/plant", {"plant"}));

    const Instance cat = placed("tarvel/black-cat");
    const Instance plant = placed("tarvel/plant");
    const Instance missing = placed("tarvel/gone");
    const Instance generated = placed("tarvel/plant"); // its run-time package makes it a pet
    // Keyed by the piece's own id, not the template's, so this package applies to generated and
    // leaves plant alone.
    std::map<QUuid, ObjectPackage> runtime;
    runtime.emplace(generated.id(), package("me/made-cat", {"pet", "cat"}));

    EXPECT_EQ(Analytics::count({}, {}, {}), (Analytics::Counts{0, 0}));
    EXPECT_EQ(Analytics::count({cat, plant, missing}, {}, templates), (Analytics::Counts{.pets = 1, .pieces = 3}))
        << "a piece whose package is missing counts as a piece, not a pet";
    // The black cat counts through its template. The other piece has a template tagged plant, so
    // the result is 2 only if its run-time package takes precedence.
    EXPECT_EQ(Analytics::count({cat, generated}, runtime, templates), (Analytics::Counts{.pets = 2, .pieces = 2}));
}
