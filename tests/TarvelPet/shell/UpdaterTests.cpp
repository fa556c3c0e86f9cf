// The package-managed updater against a release feed on 127.0.0.1: newer, same and broken feeds,
// only https pages offered, announcements only from automatic checks with the switch on, and
// automatic checking switched on at every start.
#include "LoopbackServer.h"
#include "TempFolder.h"
#include "platform/Settings.h"
#include "services/Updater.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// `updater` comes after the settings, network and server it is built from, so it is also destroyed
// before them. The callbacks capture `this`, so a rig must not be moved.
struct Rig {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    QNetworkAccessManager network;
    LoopbackServer server;
    // Read by the handler when a request arrives, so `feed` and `feedStatus` have to be set before
    // the check starts.
    QByteArray feed;
    int feedStatus = 200;
    // 0.4.2 is the running version that the feeds are measured against.
    Updater updater{settings, network, server.url(QStringLiteral("/releases/latest.json")), QStringLiteral("0.4.2")};
    int dialogs = 0;
    QList<QUrl> opened;

    Rig()
    {
        server.handler = [this](const LoopbackServer::Request&) {
            return std::optional<LoopbackServer::Response>(LoopbackServer::Response{feedStatus, feed});
        };
        // Stand in for the dialog and the browser, so that a test can count the one and list what
        // the other would open.
        updater.presentDialog = [this] { ++dialogs; };
        updater.openUrl = [this](const QUrl& url) { opened << url; };
    }

    // The spy is made before `start` runs, because a check may finish inside that call.
    // QSignalSpy::wait() only notices signals that come after it begins, so the count is looked at
    // first; otherwise such a check would wait out the full minute and be reported as missing.
    bool waitForCheck(const std::function<void()>& start)
    {
        QSignalSpy finished(&updater, &Updater::checkFinished);
        start();
        return finished.count() > 0 || finished.wait(60000);
    }
};

} // namespace

TEST(Updater, AnswersTheUsersCheckByFeed)
{
    using S = Updater::State;
    struct Case {
        const char* name;
        int status;
        const char* feed;
        S state;
        const char* latest;
        const char* page;
    };
    // "0.4.10" is newer than 0.4.2 because 10 is greater than 2, although as text it would sort
    // before it. A feed that is the same or older still reports its version. The 404 case carries
    // a body that would otherwise count as an update, so it shows that the status alone fails the
    // check.
    const Case cases[] = {
        {"newer", 200, R"({"version": "0.5.0", "page": "https://example.org/tarvelpet/0.5.0"})", S::UpdateAvailable,
         "0.5.0", "https://example.org/tarvelpet/0.5.0"},
        {"newer by a two-digit part", 200, R"({"version": "0.4.10", "page": "https://example.org/d"})",
         S::UpdateAvailable, "0.4.10", "https://example.org/d"},
        {"the same", 200, R"({"version": "0.4.2", "page": "https://example.org/d"})", S::UpToDate, "0.4.2", ""},
        {"older", 200, R"({"version": "0.3.9", "page": "https://example.org/d"})", S::UpToDate, "0.3.9", ""},
        {"not JSON", 200, "<html>maintenance</html>", S::Failed, "", ""},
        {"no version", 200, R"({"page": "https://example.org/d"})", S::Failed, "", ""},
        {"a version that is no number", 200, R"({"version": "latest", "page": "https://example.org/d"})", S::Failed,
         "", ""},
        {"a plain http page is not offered", 200, R"({"version": "9.0", "page": "http://example.org/d"})", S::Failed,
         "", ""},
        {"a file page is not offered", 200, R"({"version": "9.0", "page": "file:///usr/bin/sh"})", S::Failed, "", ""},
        {"not found", 404, R"({"version": "9.0", "page": "https://example.org/d"})", S::Failed, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.feedStatus = c.status;
        rig.feed = c.feed;
        QSignalSpy announced(&rig.updater, &Updater::updateAnnounced);
        // Stops here if the check never finishes, as the state below would then say nothing about
        // the feed.
        ASSERT_TRUE(rig.waitForCheck([&] { rig.updater.checkForUpdates(); }));
        EXPECT_EQ(rig.dialogs, 1);
        EXPECT_EQ(rig.updater.state(), c.state);
        EXPECT_EQ(rig.updater.latestVersion(), QString::fromLatin1(c.latest));
        EXPECT_EQ(rig.updater.page(), QUrl(QString::fromLatin1(c.page)));
        // A problem text is there exactly when the check failed.
        EXPECT_EQ(rig.updater.problem().isEmpty(), c.state != S::Failed);
        EXPECT_EQ(announced.count(), 0) << "the user's own check answers in the dialog only";

        // Called in every case on purpose: only an available update may lead to an opened page,
        // even if something asks for it in another state.
        rig.updater.openPage();
        EXPECT_EQ(rig.opened, c.state == S::UpdateAvailable ? QList<QUrl>{QUrl(QString::fromLatin1(c.page))}
                                                            : QList<QUrl>{});
        // One check makes one request, and openPage() does not ask the feed again.
        EXPECT_EQ(rig.server.count(QStringLiteral("/releases/latest.json")), 1);
    }
}

// The feed offers 1.0 over the running 0.4.2, so there is news in both passes. With the switch off
// the check still runs and finishes; only the announcement is withheld.
TEST(Updater, AutomaticChecksAnnounceOnlyWithTheSwitchOn)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Rig rig;
        rig.feed = R"({"version": "1.0", "page": "https://example.org/d"})";
        // Set before the automatic check starts, since that check decides whether to announce.
        rig.updater.setInstallsAutomatically(on);
        QSignalSpy announced(&rig.updater, &Updater::updateAnnounced);
        ASSERT_TRUE(rig.waitForCheck([&] { rig.updater.startAutomaticChecks(); }));
        EXPECT_EQ(rig.dialogs, 0) << "an automatic check shows no dialog";
        // An ASSERT, because at(0) below needs a recorded signal. Nothing waits after
        // checkFinished, so the announcement has to be out by then.
        ASSERT_EQ(announced.count(), on ? 1 : 0);
        if (on) {
            EXPECT_EQ(announced.at(0).at(0).toString(), QStringLiteral("1.0"));
            EXPECT_EQ(announced.at(0).at(1).toUrl(), QUrl(QStringLiteral("https://example.org/d")));
        }
    }
}

TEST(Updater, ChecksAutomaticallyAfterEveryStartAndKeepsTheInstallSwitch)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("settings.conf"));
    QNetworkAccessManager network;
    {
        // The inner scope is the first run of the app: its updater and settings are gone before
        // the same file is opened again below.
        Settings settings(file);
        Updater first(settings, network, QUrl(), QStringLiteral("1.0"));
        EXPECT_TRUE(first.installsAutomatically()) << "on until the user turns it off";
        EXPECT_TRUE(first.checksAutomatically());
        first.setInstallsAutomatically(false);
        // Something turned automatic checks off while the app ran.
        settings.setValue(QStringLiteral("updates.checkAutomatically"), false);
        EXPECT_FALSE(first.checksAutomatically());
    }
    Settings settings(file);
    Updater next(settings, network, QUrl(), QStringLiteral("1.0"));
    // Both values were left false by the first run. Only automatic checking comes back on; the
    // install switch is the user's choice and stays off.
    EXPECT_TRUE(next.checksAutomatically());
    EXPECT_FALSE(next.installsAutomatically());
}

// No spy and no event loop here: the failure has to be set before checkForUpdates() returns.
TEST(Updater, WithoutAFeedTheCheckFailsAtOnce)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    QNetworkAccessManager network;
    Updater updater(settings, network, QUrl(), QStringLiteral("1.0"));
    updater.checkForUpdates();
    EXPECT_EQ(updater.state(), Updater::State::Failed);
    EXPECT_FALSE(updater.problem().isEmpty());
}

// The counterpart of the test above: a check the user asks for fails with a problem text, while
// the automatic start stays idle and emits no checkFinished.
TEST(Updater, WithoutAFeedTheServiceIsOffAndSaysWhy)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    QNetworkAccessManager network;
    Updater off(settings, network, QUrl(), QStringLiteral("1.0"));
    EXPECT_FALSE(off.canCheck());
    EXPECT_EQ(off.offReason(), QStringLiteral("This copy of TarvelPet gets its updates from your system's package manager."));
    QSignalSpy finished(&off, &Updater::checkFinished);
    off.startAutomaticChecks();
    EXPECT_EQ(off.state(), Updater::State::Idle) << "nothing is checked, nothing fails";
    EXPECT_EQ(finished.count(), 0);

    // With a feed address the service is on from construction; no check is started on this one, so
    // nothing is fetched.
    Updater on(settings, network, QUrl(QStringLiteral("https://example.org/release.json")), QStringLiteral("1.0"));
    EXPECT_TRUE(on.canCheck());
    EXPECT_EQ(on.offReason(), QString());
}

// Parts are compared as numbers from the left, and the first difference decides: "3.0" beats
// "2.99.99" at 3 against 2, and "2" is below "10". A missing part counts as 0, so "1.2" equals
// "1.2.0" while "1.0.1" is above "1.0".
TEST(Updater, ComparesVersionsNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {{"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"2", "10", -1}, {"0.4.2", "0.4.2", 0},
                          {"1.0.1", "1.0", 1}, {"3.0", "2.99.99", 1}};
    for (const Case& c : cases) {
        const int result = Updater::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign of the result matters, so it is reduced to 1, 0 or -1 first: a result of 5
        // gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}
