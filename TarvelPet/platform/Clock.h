#pragma once

#include <QDateTime>

// Where the app reads the time. Stores take a Clock so that tests can set the time; the app uses
// Clock::system().
class Clock {
public:
    virtual ~Clock() = default;

    // The current wall-clock time.
    virtual QDateTime now() const = 0;

    // Seconds since 1 January 2001, 00:00 UTC (the reference date of stored times and of the
    // weather's clock), with millisecond resolution.
    double secondsSinceReferenceDate() const { return referenceSeconds(msecsSinceEpoch()); }
    static double referenceSeconds(const QDateTime& time);
    static double referenceSeconds(qint64 msecsSinceEpoch);
    // Milliseconds since 1970-01-01T00:00:00Z.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    // The time of the system clock.
    static const Clock& system();
};

// The system clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // Read without a local time in between: each local time looks up the time zone again (a stat of
    // /etc/localtime), and the stage reads these seconds several times a second.
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// A clock that stands still until it is set or advanced (tests, previews).
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime time = QDateTime::fromSecsSinceEpoch(978307200)) : m_time(std::move(time)) {}

    QDateTime now() const override { return m_time; }
    void set(const QDateTime& time) { m_time = time; }
    void advance(double seconds) { m_time = m_time.addMSecs(qint64(seconds * 1000.0)); }

private:
    QDateTime m_time;
};
