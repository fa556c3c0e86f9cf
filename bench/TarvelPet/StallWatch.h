#pragma once

// How long the main thread stalls while a piece of work runs: a 5 ms heartbeat on the main thread
// and the longest gap between two of its ticks (the last gap closes when the watch stops), with the
// wall time of the work.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class StallWatch {
public:
    StallWatch()
    {
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    void start()
    {
        m_longest = 0;
        m_wall.start();
        m_sinceTick.start();
        m_heartbeat.start(5);
    }
    void stop()
    {
        m_longest = std::max(m_longest, m_sinceTick.elapsed());
        m_heartbeat.stop();
        m_seconds = m_wall.elapsed() / 1000.0;
    }
    // The longest gap between two ticks, in ms, and the wall time from start to stop, in s.
    qint64 longestMs() const { return m_longest; }
    double seconds() const { return m_seconds; }

private:
    QTimer m_heartbeat;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_wall;
    qint64 m_longest = 0;
    double m_seconds = 0;
};
