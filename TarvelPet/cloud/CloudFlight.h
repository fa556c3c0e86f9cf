#pragma once

// One job that many coroutines wait for (the session's load, a token refresh, a pet's
// registration): the first caller runs it, sets `result` or `error` and finishes the flight; the
// others await it. Waiters resume from the event loop, after the finishing caller has returned to
// it. Main thread only.

#include <QMetaObject>
#include <QCoreApplication>
#include <coroutine>
#include <exception>
#include <utility>
#include <optional>
#include <vector>

template <class T>
struct CloudFlight {
    bool finished = false;
    std::optional<T> result;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        finished = true;
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    auto wait()
    {
        struct Awaiter {
            CloudFlight* flight;
            bool await_ready() const noexcept { return flight->finished; }
            void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
};
