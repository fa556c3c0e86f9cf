#include "AsyncLimit.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace TarvelKit {

QString CancellationError::describe() const
{
    return QStringLiteral("The job was cancelled before it could start.");
}

// All state sits behind one mutex, so every operation sees the limiter whole. Callbacks and the
// destruction of stop callbacks always happen outside the mutex: a stop callback may be running
// on another thread and waiting for it.
struct AsyncLimit::State : std::enable_shared_from_this<AsyncLimit::State> {
    enum class Phase { queued, granted, cancelled };

    struct Waiter {
        std::function<void(bool)> done;
        std::stop_token stop;
        std::shared_ptr<State> keepAlive; // a queued waiter keeps the limiter alive
        Phase phase = Phase::queued;
        bool armed = false; // its stop callback is in place; whoever decides it finishes it
        std::list<std::shared_ptr<Waiter>>::iterator place;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };
    using WaiterPtr = std::shared_ptr<Waiter>;

    mutable std::mutex mutex;
    qint64 available;
    std::list<WaiterPtr> waiting; // arrival order; non-empty only while `available` is 0

    explicit State(qint64 limit) : available(std::max<qint64>(limit, 1)) {}

    void acquire(std::stop_token stop, std::function<void(bool)> done)
    {
        auto waiter = std::make_shared<Waiter>();
        {
            std::unique_lock lock(mutex);
            // A cancelled job never takes a slot, even a free one.
            if (stop.stop_requested()) {
                lock.unlock();
                done(false);
                return;
            }
            if (available > 0) {
                --available;
                lock.unlock();
                done(true);
                return;
            }
            waiter->done = std::move(done);
            waiter->stop = stop;
            waiter->keepAlive = shared_from_this();
            waiter->place = waiting.insert(waiting.end(), waiter);
        }

        // Runs at once when `stop` was triggered meanwhile; then it takes the waiter out again.
        waiter->onStop.emplace(stop, [weakState = weak_from_this(), weakWaiter = std::weak_ptr<Waiter>(waiter)] {
            const auto state = weakState.lock();
            const auto w = weakWaiter.lock();
            if (state && w)
                state->cancel(w);
        });

        Phase phase;
        {
            std::lock_guard lock(mutex);
            waiter->armed = true;
            phase = waiter->phase;
        }
        // Decided while the stop callback was being put in place: nobody else will finish it.
        if (phase != Phase::queued)
            finish(waiter, phase == Phase::granted);
    }

    void release()
    {
        std::vector<WaiterPtr> cancelled;
        WaiterPtr granted;
        {
            std::lock_guard lock(mutex);
            bool handedOn = false;
            while (!waiting.empty()) {
                WaiterPtr w = std::move(waiting.front());
                waiting.pop_front();
                if (w->stop.stop_requested()) {
                    // Cancelled as the slot came: it passes the slot straight on.
                    w->phase = Phase::cancelled;
                    if (w->armed)
                        cancelled.push_back(std::move(w));
                    continue;
                }
                // The slot goes straight to this waiter; the free slots stay as they are. A
                // waiter still arming its stop callback finishes itself.
                w->phase = Phase::granted;
                handedOn = true;
                if (w->armed)
                    granted = std::move(w);
                break;
            }
            if (!handedOn)
                ++available;
        }
        for (const auto& w : cancelled)
            finish(w, false);
        if (granted)
            finish(granted, true);
    }

    void cancel(const WaiterPtr& waiter)
    {
        {
            std::lock_guard lock(mutex);
            if (waiter->phase != Phase::queued)
                return; // already handed a slot or already cancelled
            waiting.erase(waiter->place);
            waiter->phase = Phase::cancelled;
            if (!waiter->armed)
                return; // the acquiring thread is still arming and will finish it
        }
        finish(waiter, false);
    }

    void finish(const WaiterPtr& waiter, bool granted)
    {
        // Take the stop callback away first. When this runs inside that very callback the standard
        // allows it; on another thread it waits for a running callback to return.
        waiter->onStop.reset();
        auto done = std::move(waiter->done);
        // The waiter's hold on the limiter ends here; keep it alive until this call returns.
        const auto self = std::move(waiter->keepAlive);
        if (granted && waiter->stop.stop_requested()) {
            release();
            granted = false;
        }
        done(granted);
    }
};

AsyncLimit::AsyncLimit(qint64 limit) : m_state(std::make_shared<State>(limit)) {}

void AsyncLimit::acquire(std::stop_token stop, std::function<void(bool granted)> done)
{
    m_state->acquire(std::move(stop), std::move(done));
}

void AsyncLimit::acquire(std::stop_token stop)
{
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<bool> granted;
    };
    auto answer = std::make_shared<Answer>();
    m_state->acquire(stop, [answer](bool granted) {
        {
            std::lock_guard lock(answer->mutex);
            answer->granted = granted;
        }
        answer->ready.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->ready.wait(lock, [&] { return answer->granted.has_value(); });
    if (!*answer->granted)
        throw CancellationError();
    if (stop.stop_requested()) {
        release();
        throw CancellationError();
    }
}

void AsyncLimit::release()
{
    m_state->release();
}

qint64 AsyncLimit::available() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->available;
}

qint64 AsyncLimit::waiting() const
{
    std::lock_guard lock(m_state->mutex);
    return qint64(m_state->waiting.size());
}

} // namespace TarvelKit
