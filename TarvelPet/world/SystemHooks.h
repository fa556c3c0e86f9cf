#pragma once

#include <QObject>
#include <QTime>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Clock;
class QJSEngine;
class QQmlEngine;
class SystemSource;

// The app's reader of the machine's power source and of the clock. Every 30 seconds it reads
// the battery level, whether the battery charges, whether the machine runs on mains power and
// the time of day, and publishes all four, changed or not (views that follow the clock rely on
// that beat).
class SystemHooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double batteryLevel READ batteryLevel NOTIFY batteryLevelChanged)
    Q_PROPERTY(bool isCharging READ isCharging NOTIFY isChargingChanged)
    Q_PROPERTY(bool isPluggedIn READ isPluggedIn NOTIFY isPluggedInChanged)
    // The raw value of the time of day ("morning", "day", "goldenHour", "night").
    Q_PROPERTY(QString timeOfDay READ timeOfDayRawValue NOTIFY timeOfDayChanged)

public:
    enum class TimeOfDay { morning, day, goldenHour, night };
    Q_ENUM(TimeOfDay)

    static constexpr int pollInterval = 30'000; // milliseconds

    // Reads the power source, then the clock, then starts the 30 s poll.
    SystemHooks(SystemSource& source, const Clock& clock, QObject* parent = nullptr);

    static SystemHooks& shared();
    static SystemHooks* create(QQmlEngine*, QJSEngine*);

    double batteryLevel() const { return m_batteryLevel; }
    bool isCharging() const { return m_isCharging; }
    bool isPluggedIn() const { return m_isPluggedIn; }
    TimeOfDay timeOfDay() const { return m_timeOfDay; }
    QString timeOfDayRawValue() const { return rawValue(m_timeOfDay); }

    // Reads the power source; a value it does not report stays as it was, and nothing changes
    // when it reports no source. Publishes each value it assigns.
    void readPower();
    // Reads the clock's hour and minute and publishes the time of day.
    void readTimeOfDay();
    // What each firing of the poll does: readPower, readTimeOfDay, then polled().
    void poll();

    // morning 6:00–10:00, day 10:00–16:30, golden hour 16:30–19:30, night otherwise (seconds
    // ignored).
    static TimeOfDay timeOfDay(const QTime& time);
    static QString rawValue(TimeOfDay time);
    static std::optional<TimeOfDay> timeOfDayFromRawValue(const QString& raw);

signals:
    void batteryLevelChanged();
    void isChargingChanged();
    void isPluggedInChanged();
    void timeOfDayChanged();
    // After each poll of the timer.
    void polled();

private:
    SystemSource& m_source;
    const Clock& m_clock;
    double m_batteryLevel = 1.0;
    bool m_isCharging = false;
    bool m_isPluggedIn = true;
    TimeOfDay m_timeOfDay = TimeOfDay::day;
    QTimer m_timer;
};
