// The seconds since the reference date, read straight from the system clock, agree with the system
// clock's date and time, and a set clock counts them from 2001-01-01T00:00:00Z.
#include "platform/Clock.h"

#include <QTimeZone>
#include <gtest/gtest.h>

TEST(Clock, ReferenceSecondsAgreeWithTheDateAndTime)
{
    const Clock& system = Clock::system();
    const double before = system.secondsSinceReferenceDate();
    const double read = Clock::referenceSeconds(system.now());
    const double after = system.secondsSinceReferenceDate();
    EXPECT_LE(before, read + 0.001);
    EXPECT_LE(read, after + 0.001);

    // Whatever the zone the time is given in.
    ManualClock manual(QDateTime(QDate(2001, 1, 1), QTime(2, 0, 10, 500), QTimeZone(7200)));
    EXPECT_DOUBLE_EQ(manual.secondsSinceReferenceDate(), 10.5);
    manual.advance(86400);
    EXPECT_DOUBLE_EQ(manual.secondsSinceReferenceDate(), 86410.5);
}
