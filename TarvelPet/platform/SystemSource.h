#pragma once

#include <QObject>
#include <QString>
#include <optional>

// What the app asks of the system about power and the user's session: the battery, the power
// saver, the screens sleeping, the screen lock and whether the login session is the active one.
// The app uses SystemSource::shared() (D-Bus, see DBusSystemSource); tests use FakeSystemSource.
// Where nothing answers, the readings say "on mains power, awake, unlocked, active".
class SystemSource : public QObject {
    Q_OBJECT
public:
    // One power source's reading. A value the source does not report is left empty.
    struct PowerReading {
        std::optional<double> level;   // charge as a fraction of full capacity (not clamped)
        std::optional<bool> charging;  // the battery is charging
        std::optional<bool> pluggedIn; // running on mains power
        bool operator==(const PowerReading&) const = default;
    };

    using QObject::QObject;

    // The power source as last known; nothing when the machine reports no battery. Cheap: the
    // answer comes from what the system last told us, never from a blocking call.
    virtual std::optional<PowerReading> power() const = 0;
    // The power saver (low power mode) is on.
    virtual bool lowPowerMode() const = 0;
    // The screens are off: the system is going to sleep or the screen saver blanked them.
    virtual bool screensAsleep() const = 0;
    // The screen is locked.
    virtual bool screenLocked() const = 0;
    // The user's login session is the active one (no other user switched in).
    virtual bool sessionActive() const = 0;

    // The system's source, made at first use (DBusSystemSource).
    static SystemSource& shared();

    // Reads the batteries and mains supplies of a power_supply folder (/sys/class/power_supply):
    // the first battery by name that is not a peripheral's gives the level and charging state;
    // any online mains or USB supply means plugged in. Nothing when there is no such battery.
    static std::optional<PowerReading> readPowerSupplyFolder(const QString& folder);

signals:
    void lowPowerModeChanged(bool on);
    void screensAsleepChanged(bool asleep);
    void screenLockedChanged(bool locked);
    void sessionActiveChanged(bool active);
};
