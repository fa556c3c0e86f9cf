/*
 * Copies the power source's readings and the local time of day into members, from which QML and
 * C++ read them. The constructor reads both once, so the values are there before the timer first
 * fires; after that each timeout runs the same two reads. The source and the clock are held by
 * reference and must outlive this object.
 */
#include "world/SystemHooks.h"

#include "base/Composed.h"
#include "platform/Clock.h"
#include "platform/SystemSource.h"

#include <QJSEngine>

SystemHooks::SystemHooks(SystemSource& source, const Clock& clock, QObject* parent)
    : QObject(parent), m_source(source), m_clock(clock)
{
    readPower();
    readTimeOfDay();
    // Thirty seconds, give or take a second: the system may group the wake-up with others.
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    m_timer.setInterval(pollInterval);
    connect(&m_timer, &QTimer::timeout, this, &SystemHooks::poll);
    m_timer.start();
}

SystemHooks& SystemHooks::shared()
{
    return Composed<SystemHooks>::instance();
}

SystemHooks* SystemHooks::create(QQmlEngine*, QJSEngine*)
{
    SystemHooks* hooks = &shared();
    // Without this the QML engine would take ownership of the object its factory returns and
    // delete it along with itself, while C++ still uses it.
    QJSEngine::setObjectOwnership(hooks, QJSEngine::CppOwnership);
    return hooks;
}

void SystemHooks::readPower()
{
    const auto reading = m_source.power();
    if (!reading)
        return;
    if (reading->level) {
        m_batteryLevel = *reading->level;
        emit batteryLevelChanged();
    }
    if (reading->charging) {
        m_isCharging = *reading->charging;
        emit isChargingChanged();
    }
    if (reading->pluggedIn) {
        m_isPluggedIn = *reading->pluggedIn;
        emit isPluggedInChanged();
    }
}

void SystemHooks::readTimeOfDay()
{
    m_timeOfDay = timeOfDay(m_clock.now().toLocalTime().time());
    emit timeOfDayChanged();
}

void SystemHooks::poll()
{
    readPower();
    readTimeOfDay();
    // Comes last, so that listeners find the power values and the time of day already read.
    emit polled();
}

SystemHooks::TimeOfDay SystemHooks::timeOfDay(const QTime& time)
{
    // Hours as a fraction: 16:29 gives about 16.48 and is still day, 16:30 gives 16.5 and is
    // golden hour.
    const double x = time.hour() + time.minute() / 60.0;
    if (x >= 6 && x < 10)
        return TimeOfDay::morning;
    if (x >= 10 && x < 16.5)
        return TimeOfDay::day;
    if (x >= 16.5 && x < 19.5)
        return TimeOfDay::goldenHour;
    return TimeOfDay::night;
}

QString SystemHooks::rawValue(TimeOfDay time)
{
    switch (time) {
    case TimeOfDay::morning:
        return QStringLiteral("morning");
    case TimeOfDay::day:
        return QStringLiteral("day");
    case TimeOfDay::goldenHour:
        return QStringLiteral("goldenHour");
    case TimeOfDay::night:
        return QStringLiteral("night");
    }
    return QStringLiteral("day");
}

std::optional<SystemHooks::TimeOfDay> SystemHooks::timeOfDayFromRawValue(const QString& raw)
{
    // Comparing through rawValue keeps the spellings in one place, but a new enumerator has to
    // join this list too. The match is case-sensitive: "Day" gives none.
    for (TimeOfDay time : {TimeOfDay::morning, TimeOfDay::day, TimeOfDay::goldenHour, TimeOfDay::night}) {
        if (rawValue(time) == raw)
            return time;
    }
    return std::nullopt;
}

#include "moc_SystemHooks.cpp"
