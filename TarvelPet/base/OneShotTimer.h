#pragma once

// A one-shot timer on the thread that makes it: start(milliseconds, fire) calls `fire` once after
// the delay (0 or more; a negative delay counts as 0), dropping whatever an earlier start would
// have called; stop() drops it. `fire` may start the timer again. The stores' timer seams
// (LifeTimer, CloudAccountTimer, PetHomeTimer) run on it in the app; tests put in their own clocks.

#include <QTimer>
#include <functional>

class OneShotTimer {
public:
    explicit OneShotTimer(Qt::TimerType type = Qt::CoarseTimer);

    void start(int milliseconds, std::function<void()> fire);
    void stop();
    bool active() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};
