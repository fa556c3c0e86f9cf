/*
 * These tests drive SystemHooks with a fake power source and a hand-set clock, so nothing depends
 * on the machine's battery or the hour. Each test sets the source or clock first, then makes the
 * hooks take it in through construction, poll() or readPower(), and only then looks at the getters
 * or counted signals. Both fakes are declared before the hooks, which take them as arguments and
 * are destroyed first.
 */
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "world/SystemHooks.h"

#include <gtest/gtest.h>

TEST(SystemHooks, TimeOfDayBoundaries)
{
    // Each period owns its starting moment: 05:59:59 is still night and 06:00:00 is morning. Night
    // appears at both ends of the table because it runs from 19:30 across midnight to 06:00.
    const std::pair<QTime, SystemHooks::TimeOfDay> cases[] = {
        {QTime(0, 0), SystemHooks::TimeOfDay::night},
        {QTime(5, 59, 59), SystemHooks::TimeOfDay::night},
        {QTime(6, 0), SystemHooks::TimeOfDay::morning},
        {QTime(9, 59, 59), SystemHooks::TimeOfDay::morning},
        {QTime(10, 0), SystemHooks::TimeOfDay::day},
        {QTime(16, 29, 59), SystemHooks::TimeOfDay::day},
        {QTime(16, 30), SystemHooks::TimeOfDay::goldenHour},
        {QTime(19, 29), SystemHooks::TimeOfDay::goldenHour},
        {QTime(19, 30), SystemHooks::TimeOfDay::night},
        {QTime(23, 59), SystemHooks::TimeOfDay::night},
    };
    FakeSystemSource source;
    ManualClock clock;
    SystemHooks hooks(source, clock);
    for (const auto& [time, expected] : cases) {
        SCOPED_TRACE(time.toString().toStdString());
        clock.set(QDateTime(QDate(2025, 6, 21), time));
        // Moving the clock comes first, because the poll is what should carry the new time into
        // timeOfDay().
        hooks.poll();
        EXPECT_EQ(hooks.timeOfDay(), expected);
    }
    EXPECT_EQ(SystemHooks::rawValue(SystemHooks::TimeOfDay::goldenHour), QStringLiteral("goldenHour"));
    EXPECT_EQ(SystemHooks::timeOfDayFromRawValue(QStringLiteral("night")), SystemHooks::TimeOfDay::night);
    // An unknown name gives no value instead of falling back to some period.
    EXPECT_EQ(SystemHooks::timeOfDayFromRawValue(QStringLiteral("dawn")), std::nullopt);
}

TEST(SystemHooks, ReadsWhatThePowerSourceReports)
{
    FakeSystemSource source;
    ManualClock clock;
    // The reading is in place before the hooks exist and no poll follows, so the values below must
    // come from a read during construction.
    source.setPower(SystemSource::PowerReading{0.45, true, false});
    SystemHooks hooks(source, clock);
    EXPECT_DOUBLE_EQ(hooks.batteryLevel(), 0.45);
    EXPECT_TRUE(hooks.isCharging());
    EXPECT_FALSE(hooks.isPluggedIn());

    // A value the source leaves out stays as it was; a level above 1 is not clamped.
    source.setPower(SystemSource::PowerReading{std::nullopt, false, std::nullopt});
    hooks.readPower();
    EXPECT_DOUBLE_EQ(hooks.batteryLevel(), 0.45);
    EXPECT_FALSE(hooks.isCharging());
    EXPECT_FALSE(hooks.isPluggedIn());
    source.setPower(SystemSource::PowerReading{1.02, std::nullopt, true});
    hooks.readPower();
    EXPECT_DOUBLE_EQ(hooks.batteryLevel(), 1.02);
    EXPECT_TRUE(hooks.isPluggedIn());

    // No source at all: nothing changes.
    source.setPower(std::nullopt);
    hooks.readPower();
    EXPECT_DOUBLE_EQ(hooks.batteryLevel(), 1.02);
    EXPECT_TRUE(hooks.isPluggedIn());
}

TEST(SystemHooks, EveryPollPublishesAllFourEvenWhenUnchanged)
{
    FakeSystemSource source;
    ManualClock clock;
    source.setPower(SystemSource::PowerReading{0.7, false, true});
    SystemHooks hooks(source, clock);
    int level = 0, charging = 0, plugged = 0, time = 0, polls = 0;
    QObject::connect(&hooks, &SystemHooks::batteryLevelChanged, [&] { ++level; });
    QObject::connect(&hooks, &SystemHooks::isChargingChanged, [&] { ++charging; });
    QObject::connect(&hooks, &SystemHooks::isPluggedInChanged, [&] { ++plugged; });
    QObject::connect(&hooks, &SystemHooks::timeOfDayChanged, [&] { ++time; });
    QObject::connect(&hooks, &SystemHooks::polled, [&] { ++polls; });
    // The slots were connected after construction, so the counters see just these two polls. The
    // reading and the clock stay the same between them, yet each counter must reach 2.
    hooks.poll();
    hooks.poll();
    EXPECT_EQ(level, 2);
    EXPECT_EQ(charging, 2);
    EXPECT_EQ(plugged, 2);
    EXPECT_EQ(time, 2);
    EXPECT_EQ(polls, 2);
}
