#include "base/OneShotTimer.h"

#include <algorithm>

OneShotTimer::OneShotTimer(Qt::TimerType type)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(type);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // Taken out first: `fire` may start the timer again with a new one.
        if (auto fire = std::move(m_fire)) {
            m_fire = nullptr;
            fire();
        }
    });
}

void OneShotTimer::start(int milliseconds, std::function<void()> fire)
{
    m_fire = std::move(fire);
    m_timer.start(std::max(milliseconds, 0));
}

void OneShotTimer::stop()
{
    m_timer.stop();
    m_fire = nullptr;
}
