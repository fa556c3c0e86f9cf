/*
 * Stores each new value and emits its signal only on a real change. The exchange writes the member
 * before the comparison, so a slot that reads the getter during the signal already sees the new
 * value.
 */
#include "platform/FakeSystemSource.h"

void FakeSystemSource::setLowPowerMode(bool on)
{
    if (std::exchange(m_lowPowerMode, on) != on)
        emit lowPowerModeChanged(on);
}

void FakeSystemSource::setScreensAsleep(bool asleep)
{
    if (std::exchange(m_screensAsleep, asleep) != asleep)
        emit screensAsleepChanged(asleep);
}

void FakeSystemSource::setScreenLocked(bool locked)
{
    if (std::exchange(m_screenLocked, locked) != locked)
        emit screenLockedChanged(locked);
}

void FakeSystemSource::setSessionActive(bool active)
{
    if (std::exchange(m_sessionActive, active) != active)
        emit sessionActiveChanged(active);
}

#include "moc_FakeSystemSource.cpp"
