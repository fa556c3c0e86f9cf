#pragma once

// Runs a function on Qt's shared pool of background threads and lets a coroutine await its result;
// an exception the function throws comes out of the co_await unchanged. `work` is taken by value
// and must own everything it uses.

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>

template <class F>
auto offThread(F work) -> QCoro::Task<decltype(work())>
{
    using Result = decltype(work());
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    // The future is held in a variable: GCC 12 destroys some temporaries of a co_await
    // expression twice.
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}
