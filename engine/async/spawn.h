// Starting a coroutine without waiting for it. A QCoro task that nobody awaits runs to its end, but
// its exception is lost; spawn() awaits it on the caller's behalf and hands a failure to the
// uncaught-error handler with `context` (e.g. "AccountStore.refresh"), so nothing fails silently.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

#include "engine/core/uncaught_errors.h"

namespace zelvo {

namespace detail {

QCoro::Task<> runSpawned(QCoro::Task<> task, std::string context);

template <class T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

template <class F>
QCoro::Task<> runSpawnedCallable(F callable, std::string context) {
    // The callable lives in this frame until its task ends: a coroutine lambda's captures stay valid.
    std::exception_ptr error;
    try {
        co_await callable();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) reportUncaughtError(error, context);
}

template <class R>
inline constexpr bool isTask = false;
template <class T>
inline constexpr bool isTask<QCoro::Task<T>> = true;

}  // namespace detail

// Lets `task` (already started) run on; its result is dropped, its failure reported.
template <class T>
void spawn(QCoro::Task<T> task, std::string context) {
    if constexpr (std::is_void_v<T>) {
        detail::runSpawned(std::move(task), std::move(context));
    } else {
        detail::runSpawned(detail::discardResult(std::move(task)), std::move(context));
    }
}

// Calls `callable` (which returns a QCoro::Task) and lets its task run on, keeping the callable alive
// until the task ends. A failure thrown before the first suspension is reported too.
template <class F>
    requires std::invocable<F&> && detail::isTask<std::invoke_result_t<F&>>
void spawn(F callable, std::string context) {
    detail::runSpawnedCallable(std::move(callable), std::move(context));
}

}  // namespace zelvo
