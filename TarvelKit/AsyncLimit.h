#pragma once

// A cap on how many jobs run at once. A job acquires a slot, runs, then releases it; while every
// slot is taken, further acquirers wait first-in, first-out until a release hands them a slot. A
// waiter whose stop token is triggered leaves the queue at once and fails with CancellationError;
// it then holds no slot and must not release one.
//
// The limiter is a reference: copies share one set of slots, and a queued acquirer keeps it alive
// until it is resumed. Every operation may be called from any thread.
//
// Three ways to wait:
//
//   limit.acquire(stop);                          // blocks the calling thread; throws when cancelled
//
//   limit.acquire(stop, [](bool granted) { … });  // callback, at once or on the thread that
//                                                 // releases or cancels
//
//   co_await limit.acquired(stop, this);          // in a coroutine; resumes on `this` object's
//                                                 // thread through its event loop; throws when
//                                                 // cancelled
//   …
//   limit.release();
//
// Every acquire that succeeded is matched by exactly one release. A release without a matching
// acquire is not detected and adds a slot beyond the limit.

#include "Error.h"

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <stop_token>

namespace TarvelKit {

// A wait that ended because its stop token was triggered; no slot is held.
class TARVELKIT_EXPORT CancellationError : public Error {
public:
    QString describe() const override;
};

class TARVELKIT_EXPORT AsyncLimit {
public:
    // `limit` slots; 0 and negative limits give 1.
    explicit AsyncLimit(qint64 limit);

    // Blocks until a slot is held. Throws CancellationError when `stop` is triggered before a slot
    // is held, also when one is free at the time of the call.
    void acquire(std::stop_token stop = {});

    // Calls `done(true)` once a slot is held, or `done(false)` when `stop` is triggered first (no
    // slot is held then). `done` runs exactly once: on the calling thread when the answer is known
    // at once, else on the thread that releases the slot or triggers `stop`, never inside the
    // limiter's lock. A waiter that is handed a slot just as `stop` is triggered passes the slot
    // on and gets `done(false)`.
    void acquire(std::stop_token stop, std::function<void(bool granted)> done);

    // Returns one slot: to the longest waiter when there is one, else to the free slots.
    void release();

    // Free slots and queued waiters, as of the moment of the call.
    qint64 available() const;
    qint64 waiting() const;

    class Acquired;
    // An awaitable for `co_await`: resumes holding a slot, or throws CancellationError. With a
    // `context`, the coroutine resumes through the event loop of the context's thread (which must
    // run one and the context must outlive the wait); without, it resumes on the thread that
    // releases the slot or triggers `stop`.
    Acquired acquired(std::stop_token stop = {}, QObject* context = nullptr) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

class AsyncLimit::Acquired {
public:
    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        auto shared = m_shared;
        shared->handle = handle;
        m_limit.acquire(m_stop, [shared](bool granted) {
            shared->granted = granted;
            // The second of the two sides to get here resumes: when await_suspend is still
            // running, it sees the answer and does not suspend at all.
            if (shared->decided.exchange(true))
                resume(shared);
        });
        return !shared->decided.exchange(true);
    }

    void await_resume()
    {
        if (!m_shared->granted)
            throw CancellationError();
        if (m_stop.stop_requested()) {
            // Handed a slot as the job was being cancelled: pass it on.
            m_limit.release();
            throw CancellationError();
        }
    }

private:
    friend class AsyncLimit;

    struct Shared {
        std::atomic<bool> decided{false};
        bool granted = false;
        std::coroutine_handle<> handle;
        QObject* context = nullptr;
    };

    Acquired(AsyncLimit limit, std::stop_token stop, QObject* context)
        : m_limit(std::move(limit)), m_stop(std::move(stop)), m_shared(std::make_shared<Shared>())
    {
        m_shared->context = context;
    }

    static void resume(const std::shared_ptr<Shared>& shared)
    {
        const std::coroutine_handle<> handle = shared->handle;
        if (shared->context) {
            QMetaObject::invokeMethod(shared->context, [handle] { handle.resume(); }, Qt::QueuedConnection);
            return;
        }
        handle.resume();
    }

    AsyncLimit m_limit;
    std::stop_token m_stop;
    std::shared_ptr<Shared> m_shared;
};

inline AsyncLimit::Acquired AsyncLimit::acquired(std::stop_token stop, QObject* context) const
{
    return Acquired(*this, std::move(stop), context);
}

} // namespace TarvelKit
