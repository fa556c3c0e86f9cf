#pragma once

#include "platform/SystemSource.h"

// A SystemSource that answers what a test sets. Each setter emits the matching signal when the
// value changes, as the system would.
class FakeSystemSource final : public SystemSource {
    Q_OBJECT
public:
    using SystemSource::SystemSource;

    std::optional<PowerReading> power() const override { return m_power; }
    bool lowPowerMode() const override { return m_lowPowerMode; }
    bool screensAsleep() const override { return m_screensAsleep; }
    bool screenLocked() const override { return m_screenLocked; }
    bool sessionActive() const override { return m_sessionActive; }

    void setPower(std::optional<PowerReading> reading) { m_power = reading; }
    void setLowPowerMode(bool on);
    void setScreensAsleep(bool asleep);
    void setScreenLocked(bool locked);
    void setSessionActive(bool active);

private:
    std::optional<PowerReading> m_power;
    bool m_lowPowerMode = false;
    bool m_screensAsleep = false;
    bool m_screenLocked = false;
    bool m_sessionActive = true;
};
