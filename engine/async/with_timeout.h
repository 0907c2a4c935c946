// Waiting with a limit. withTimeout only stops waiting: the work is never cancelled. It runs on after
// the limit, and its late result (or late failure) is dropped; a late failure gets a debug log line,
// not an uncaught-error report, since giving up on it was the caller's choice.
//
//     auto status = co_await withTimeout(fetchStatus(), 5s, scheduler, "status");
//     // throws TimeoutError: "TimeoutException after 0:00:05.000000: status"
#pragma once

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include <QCoro/QCoroTask>

#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/async/shared_future.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace detail {

void logLateFailure(const std::exception_ptr& error, const std::string& message);

template <class T>
QCoro::Task<> raceAgainstLimit(QCoro::Task<T> work, Completer<T> outcome, Scheduler* scheduler, TimerId timer,
                               std::string message) {
    auto settled = settle(std::move(work));
    auto result = co_await std::move(settled);
    if (outcome.isDone()) {
        // The limit came first; nobody waits for this any more.
        if (!result.ok()) logLateFailure(result.error(), message);
        co_return;
    }
    // Only reached while the caller still waits, so the scheduler is still there.
    scheduler->cancel(timer);
    if (!result.ok()) {
        outcome.setError(result.error());
    } else if constexpr (std::is_void_v<T>) {
        outcome.setValue();
    } else {
        outcome.setValue(std::move(result).value());
    }
}

}  // namespace detail

// The work's result if it comes within `limit`, else TimeoutError(limit, message). The scheduler
// must outlive the wait.
template <class T>
QCoro::Task<T> withTimeout(QCoro::Task<T> work, std::chrono::milliseconds limit, Scheduler& scheduler,
                           std::string message = {}) {
    Completer<T> outcome;
    const TimerId timer = scheduler.schedule(limit, [outcome, limit, message]() mutable {
        if (!outcome.isDone()) outcome.setError(std::make_exception_ptr(TimeoutError(limit, message)));
    });
    detail::raceAgainstLimit(std::move(work), outcome, &scheduler, timer, message);
    co_return co_await outcome.future();
}

}  // namespace zelvo
