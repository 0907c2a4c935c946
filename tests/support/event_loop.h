// Helpers that drive the Qt event loop from a test.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

namespace zelvo::testing {

// Runs the event loop until `done` is true or `timeout` passes; returns `done()`.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop for a while (real time).
void spinFor(std::chrono::milliseconds duration);

// Delivers every event already posted (queued calls, deferred deletes), without waiting for timers.
void drainEvents();

// Runs a task to its end on the event loop and returns its result; rethrows its failure.
// Fails the test (throws) when it does not finish within `timeout`.
template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10));

void failTimeout(const char* what);

template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
    bool finished = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(0);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto wrapper = runner();
    if (!spinUntil([&] { return finished; }, timeout)) failTimeout("task did not finish in time");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace zelvo::testing
