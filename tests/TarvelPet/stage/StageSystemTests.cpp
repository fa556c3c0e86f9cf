// The stage following the session, lock and sleep state of the system (a fake source).
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "platform/x11/StageWindowSystem.h"
#include "stage/DockObserver.h"
#include "stage/StageController.h"
#include "world/PowerGuard.h"
#include "world/SystemHooks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Record = std::pair<QString, StageFields>;

// Members are built in the order written and destroyed in reverse, and most are handed references
// to earlier ones: the guard needs the hooks, system and settings, and the controller needs the
// observer, settings, clock and windows. Keep a member below everything it refers to.
struct Stage {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock;
    FakeDockSource dockSource;
    FakeStageWindows windows;
    FakeSystemSource system;
    SystemHooks hooks{system, clock};
    PowerGuard guard{hooks, system, settings};
    // Observer and controller both append here, so their events share one list in the order they
    // happen. It stands above them so that it outlives their callbacks.
    std::vector<Record> records;
    DockObserver observer{dockSource, clock, [this](const QString& e, const StageFields& f) { records.emplace_back(e, f); }};
    StageController controller{observer, settings, clock, windows, nullptr, nullptr,
                               [this](const QString& e, const StageFields& f) { records.emplace_back(e, f); }};

    // Passing false leaves the controller not yet following the system, so a test can change the
    // system's state first.
    explicit Stage(bool follow = true)
    {
        dockSource.setScreens({{QStringLiteral("primary"), QRectF(0, 0, 1920, 1080)}});
        // The dock sits flush with the bottom of the screen (1016 + 64 = 1080) and centred on it
        // (460 + 1000 / 2 = 960).
        dockSource.setFrame(QRectF(460, 1016, 1000, 64));
        controller.setPowerGuard(guard);
        if (follow)
            controller.followSystem(system);
    }

    // The ledge panel may be null, which counts as not shown.
    bool shown() const { return controller.ledgePanel() && controller.ledgePanel()->isVisible(); }
    QString state() const { return controller.lastState().value_or(QString()); }
    // One entry for each matching record, oldest first, so comparing the whole list also checks
    // how often the event came.
    std::vector<QString> values(const QString& event, const QString& field) const
    {
        std::vector<QString> found;
        for (const auto& [name, fields] : records)
            if (name == event)
                found.push_back(fields.value(field));
        return found;
    }
};

} // namespace

TEST(StageSystem, AwayStatesHideTheStageAndComingBackShowsItAgain)
{
    struct Case {
        const char* name;
        // Takes away, not the raw state: the session case has to invert it, since an active
        // session means present.
        std::function<void(FakeSystemSource&, bool away)> set;
        QString hideWord;
        QString refreshReason;
    } cases[] = {
        {"lock", [](FakeSystemSource& s, bool away) { s.setScreenLocked(away); }, "screen_locked", "screen_unlocked"},
        {"sleep", [](FakeSystemSource& s, bool away) { s.setScreensAsleep(away); }, "screen_sleep", "screen_wake"},
        {"session", [](FakeSystemSource& s, bool away) { s.setSessionActive(!away); }, "session_inactive",
         "session_active"},
    };
    for (const Case& c : cases) {
        // A new stage for each case, so no records or away state carry over from the one before.
        Stage stage;
        stage.controller.start();
        ASSERT_TRUE(stage.shown()) << c.name;

        c.set(stage.system, true);
        EXPECT_FALSE(stage.shown()) << c.name;
        EXPECT_FALSE(stage.controller.model().visible()) << c.name;
        EXPECT_EQ(stage.state(), c.hideWord) << c.name;
        // While away, a fresh dock sample does not bring the stage back.
        stage.observer.mustPublish = true;
        stage.observer.sample();
        EXPECT_FALSE(stage.shown()) << c.name;
        // The sample replaces the specific word with the general one, so hideWord has to be
        // checked before sampling.
        EXPECT_EQ(stage.state(), QStringLiteral("suspended_or_app_hidden")) << c.name;

        c.set(stage.system, false);
        // Exactly one refresh since the start, made within the setter call itself: no events are
        // processed in between.
        EXPECT_EQ(stage.values(QStringLiteral("dock_refresh"), QStringLiteral("reason")),
                  std::vector<QString>{c.refreshReason})
            << c.name;
        EXPECT_TRUE(stage.shown()) << c.name;
        EXPECT_EQ(stage.state(), QStringLiteral("visible")) << c.name;
    }
}

TEST(StageSystem, AStageStartedWhileLockedStaysHiddenUntilUnlocked)
{
    Stage stage(false);
    stage.system.setScreenLocked(true); // locked before the app follows the system
    stage.controller.followSystem(stage.system);
    stage.controller.start();
    EXPECT_FALSE(stage.shown());
    // No lock change arrives after following began, so the state is the general word and not
    // "screen_locked".
    EXPECT_EQ(stage.state(), QStringLiteral("suspended_or_app_hidden"));

    stage.system.setScreenLocked(false);
    EXPECT_TRUE(stage.shown());
    EXPECT_EQ(stage.state(), QStringLiteral("visible"));
}

TEST(StageSystem, ABurstOfScreenChangesRefreshesTheDockOnce)
{
    Stage stage;
    stage.controller.start();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const auto screenRefreshes = [&stage] {
        const auto reasons = stage.values(QStringLiteral("dock_refresh"), QStringLiteral("reason"));
        return std::count(reasons.begin(), reasons.end(), QStringLiteral("screen_parameters"));
    };
    // The signals are emitted by hand with the current values; the screen itself does not change.
    emit screen->geometryChanged(screen->geometry());
    emit screen->availableGeometryChanged(screen->availableGeometry());
    emit qApp->primaryScreenChanged(screen);
    // Nothing is refreshed during the signals. The refresh waits for the event loop, where the
    // three requests become one; refreshing per signal would count 3.
    EXPECT_EQ(screenRefreshes(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(screenRefreshes(), 1);
}
