/*
 * Checks when the guard holds the weather outright (paused) and when it merely holds it until
 * mains power returns (waits). The tests set a fake system source and a settings file, build the
 * hooks on that source, then the guard on hooks, source and settings, and read the guard's
 * answers. Low power mode, session changes and settings reach the guard as soon as they are
 * written, while battery and mains readings wait for the next poll of the hooks. Values set before
 * construction are the starting state; values set after it exercise the update path.
 */
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "world/PowerGuard.h"
#include "world/SystemHooks.h"

#include <gtest/gtest.h>

namespace {

// The folder is declared first because the settings path is taken from it, and members are
// destroyed in reverse, so the folder outlives the settings. GoogleTest builds a new fixture for
// each test.
struct GuardFixture : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    ManualClock clock;
};

// The defaults describe a state that holds nothing: full, on mains, awake, unlocked and active. A
// row therefore names just what differs, in the order of the fields, as designated initialisers
// require.
struct Inputs {
    const char* name;
    bool lowPowerMode = false;
    double level = 1.0;
    bool charging = false;
    bool pluggedIn = true;
    bool asleep = false;
    bool locked = false;
    bool active = true;
    bool pluggedInOnly = false;
    bool paused = false; // expected
    bool waits = false;  // expected
};

TEST_F(GuardFixture, PauseRules)
{
    // Low means under 0.2 and not charging: 0.19 pauses unless charging, 0.2 does not, and 0.1
    // pauses even on mains when no charge flows. Waiting needs the setting on and the mains off,
    // whatever the battery level; the last row shows both answers true together.
    const Inputs cases[] = {
        {.name = "nothing holds"},
        {.name = "power saver", .lowPowerMode = true, .paused = true},
        {.name = "low battery, charging", .level = 0.19, .charging = true},
        {.name = "low battery, not charging", .level = 0.19, .pluggedIn = false, .paused = true},
        {.name = "exactly 0.2 is not low", .level = 0.2, .pluggedIn = false},
        {.name = "low battery on mains but not charging", .level = 0.1, .paused = true},
        {.name = "screens asleep", .asleep = true, .paused = true},
        {.name = "locked", .locked = true, .paused = true},
        {.name = "another session active", .active = false, .paused = true},
        {.name = "weather on mains only, on battery", .level = 0.8, .pluggedIn = false, .pluggedInOnly = true,
         .waits = true},
        {.name = "weather on mains only, on mains", .pluggedInOnly = true},
        {.name = "on battery, weather always", .level = 0.8, .pluggedIn = false},
        {.name = "both flags", .level = 0.05, .pluggedIn = false, .locked = true, .pluggedInOnly = true,
         .paused = true, .waits = true},
    };
    for (const Inputs& c : cases) {
        SCOPED_TRACE(c.name);
        // Every input is written again for each row, because source and settings are shared by the
        // whole loop and a lock from one row would otherwise reach the next.
        source.setPower(SystemSource::PowerReading{c.level, c.charging, c.pluggedIn});
        source.setLowPowerMode(c.lowPowerMode);
        source.setScreensAsleep(c.asleep);
        source.setScreenLocked(c.locked);
        source.setSessionActive(c.active);
        settings.setValue(PowerGuard::pluggedInOnlyKey, c.pluggedInOnly);
        // Built after the inputs, so each row tests what the guard works out at construction.
        SystemHooks hooks(source, clock);
        PowerGuard guard(hooks, source, settings);
        EXPECT_EQ(guard.weatherPaused(), c.paused);
        EXPECT_EQ(guard.weatherWaitsForPower(), c.waits);
    }
}

TEST_F(GuardFixture, SessionChangesActAtOnceAndOverlap)
{
    SystemHooks hooks(source, clock);
    PowerGuard guard(hooks, source, settings);
    std::vector<bool> published;
    QObject::connect(&guard, &PowerGuard::weatherPausedChanged, [&](bool paused) { published.push_back(paused); });

    source.setLowPowerMode(true);
    EXPECT_TRUE(guard.weatherPaused());
    source.setLowPowerMode(false);
    EXPECT_FALSE(guard.weatherPaused());

    // A lock while the screens sleep holds until both have ended.
    source.setScreensAsleep(true);
    // The weather is already paused here, so the lock publishes nothing. Sleep and lock together
    // give one true and one false in the list below.
    source.setScreenLocked(true);
    source.setScreensAsleep(false);
    EXPECT_TRUE(guard.weatherPaused());
    source.setScreenLocked(false);
    EXPECT_FALSE(guard.weatherPaused());

    source.setSessionActive(false);
    EXPECT_TRUE(guard.away());
    EXPECT_TRUE(guard.weatherPaused());
    source.setSessionActive(true);
    EXPECT_FALSE(guard.weatherPaused());

    // Only real changes are published.
    EXPECT_EQ(published, (std::vector<bool>{true, false, true, false, true, false}));
    // Recomputing or polling with unchanged inputs emits nothing, so the count stays at three
    // pairs.
    guard.recompute();
    hooks.poll();
    EXPECT_EQ(published.size(), 6u);
}

TEST_F(GuardFixture, StateAtStartCounts)
{
    // The screen was locked before the app started: motion is held from the start.
    source.setScreenLocked(true);
    // The lock came before the hooks existed, so no change signal can carry it: the state has to
    // be read at construction.
    SystemHooks hooks(source, clock);
    PowerGuard guard(hooks, source, settings);
    EXPECT_TRUE(guard.locked());
    EXPECT_TRUE(guard.weatherPaused());
    source.setScreenLocked(false);
    EXPECT_FALSE(guard.weatherPaused());
}

TEST_F(GuardFixture, BatteryAndMainsReachTheGuardAtTheNextPoll)
{
    source.setPower(SystemSource::PowerReading{0.5, false, true});
    settings.setValue(PowerGuard::pluggedInOnlyKey, true);
    SystemHooks hooks(source, clock);
    PowerGuard guard(hooks, source, settings);
    EXPECT_FALSE(guard.weatherWaitsForPower());

    // Unplugged and draining: the guard does not read the source itself...
    source.setPower(SystemSource::PowerReading{0.15, false, false});
    // A recompute works from the last polled reading. With the new one, 0.15 and not charging
    // would pause, and being on battery would wait.
    guard.recompute();
    EXPECT_FALSE(guard.weatherPaused());
    EXPECT_FALSE(guard.weatherWaitsForPower());
    // ...the next poll of the hooks brings it.
    hooks.poll();
    EXPECT_TRUE(guard.weatherPaused());
    EXPECT_TRUE(guard.weatherWaitsForPower());

    // Plugged in again: the weather shows after the next poll.
    source.setPower(SystemSource::PowerReading{0.16, true, true});
    // 0.16 is still under 0.2: charging lifts the pause, and being plugged in lifts the wait.
    hooks.poll();
    EXPECT_FALSE(guard.weatherPaused());
    EXPECT_FALSE(guard.weatherWaitsForPower());
}

TEST_F(GuardFixture, TheMainsOnlySettingActsWhenWritten)
{
    source.setPower(SystemSource::PowerReading{0.8, false, false});
    SystemHooks hooks(source, clock);
    PowerGuard guard(hooks, source, settings);
    EXPECT_FALSE(guard.weatherWaitsForPower());
    // Neither a poll nor a recompute follows: writing the key is enough, and removing it below
    // counts as off.
    settings.setValue(PowerGuard::pluggedInOnlyKey, true);
    EXPECT_TRUE(guard.weatherWaitsForPower());
    EXPECT_FALSE(guard.weatherPaused());
    settings.remove(PowerGuard::pluggedInOnlyKey);
    EXPECT_FALSE(guard.weatherWaitsForPower());
}

TEST_F(GuardFixture, NoPowerSourceRunsAsOnMains)
{
    // With no reading the hooks answer full, not charging and on mains. The mains-only setting is
    // on so that a wrong answer about the mains would show up as waiting.
    source.setPower(std::nullopt);
    settings.setValue(PowerGuard::pluggedInOnlyKey, true);
    SystemHooks hooks(source, clock);
    PowerGuard guard(hooks, source, settings);
    EXPECT_EQ(hooks.batteryLevel(), 1.0);
    EXPECT_FALSE(hooks.isCharging());
    EXPECT_TRUE(hooks.isPluggedIn());
    EXPECT_FALSE(guard.weatherPaused());
    EXPECT_FALSE(guard.weatherWaitsForPower());
}

} // namespace
