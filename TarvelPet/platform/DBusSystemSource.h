#pragma once

#include "platform/SystemSource.h"

#include <QDBusConnection>
#include <QVariantMap>

// The system source of a Linux desktop, over D-Bus:
// - the battery: UPower's display device (level, charging) and its daemon's OnBattery; without
//   UPower, the power_supply folder in /sys;
// - low power mode: power-profiles-daemon's active profile is "power-saver";
// - sleep, lock and session: logind's PrepareForSleep, the session's Lock / Unlock signals and its
//   Active and LockedHint properties;
// - blanked screens: the ScreenSaver interface's ActiveChanged.
// Everything is read once at start and then kept current from the services' change signals, so
// reading the source never blocks and nothing wakes while nothing changes. A service that is not
// running is left out and its readings keep their defaults.
class DBusSystemSource final : public SystemSource {
    Q_OBJECT
public:
    struct Options {
        QString powerSupplyFolder = QStringLiteral("/sys/class/power_supply");
        // Process whose logind session is followed.
        quint32 pid = 0; // 0: this process
        // Limit for each call made at start, in milliseconds.
        int callTimeout = 1000;
    };

    // The system and session buses of this process.
    explicit DBusSystemSource(QObject* parent = nullptr);
    // Given buses (tests pass a private bus for both).
    DBusSystemSource(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, Options options,
                     QObject* parent = nullptr);

    std::optional<PowerReading> power() const override;
    bool lowPowerMode() const override { return m_lowPowerMode; }
    bool screensAsleep() const override { return m_preparingForSleep || m_screenSaverActive; }
    bool screenLocked() const override { return m_locked; }
    bool sessionActive() const override { return m_sessionActive; }

    // Which services answered at start (for the log and for tests).
    bool hasUPower() const { return m_hasUPower; }
    bool hasPowerProfiles() const { return !m_profilesService.isEmpty(); }
    bool hasLogin() const { return m_hasLogin; }
    QString sessionPath() const { return m_sessionPath; }

private slots:
    void deviceChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void daemonChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void profilesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void sessionChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void prepareForSleep(bool start);
    void sessionLock();
    void sessionUnlock();
    void screenSaverActiveChanged(bool active);

private:
    void start();
    void startUPower();
    void startPowerProfiles();
    void startLogin();
    void startScreenSaver();
    bool isRegistered(QDBusConnection& bus, const QString& service) const;
    std::optional<QVariantMap> getAll(QDBusConnection& bus, const QString& service, const QString& path,
                                      const QString& interface) const;
    void refreshDevice();
    void applyDevice(const QVariantMap& properties);
    void applyProfiles(const QVariantMap& properties);
    void applySession(const QVariantMap& properties);
    void setScreensAsleep(bool preparingForSleep, bool screenSaverActive);
    void setLocked(bool locked);

    QDBusConnection m_system;
    QDBusConnection m_session;
    Options m_options;

    bool m_hasUPower = false;
    bool m_devicePresent = false;
    std::optional<double> m_percentage;
    std::optional<quint32> m_deviceState;
    std::optional<bool> m_onBattery;

    QString m_profilesService;
    bool m_lowPowerMode = false;

    bool m_hasLogin = false;
    QString m_sessionPath;
    bool m_preparingForSleep = false;
    bool m_screenSaverActive = false;
    bool m_locked = false;
    bool m_sessionActive = true;
};
