#pragma once

// Runs a coroutine to its end in an event loop that sleeps while it waits, as the app's loop
// does, and hands back its result; an exception it throws comes out unchanged.

#include <QCoreApplication>
#include <QEventLoop>
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

template <class T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<> task)
{
    runTask([&]() -> QCoro::Task<int> {
        co_await std::move(task);
        co_return 0;
    }());
}
