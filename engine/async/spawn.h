// Starting a coroutine without waiting for it. A QCoro task that nobody awaits runs to its end, but
// its exception is lost; spawn() awaits it on the caller's behalf and hands a failure to the
// uncaught-error handler with `context` (e.g. "AccountStore.refresh"), so nothing fails silently.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

#include "engine/async/outcome.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo {

namespace detail {

template <class T>
QCoro::Task<> reportFailure(QCoro::Task<Outcome<T>> settled, std::string context) {
    const auto outcome = co_await std::move(settled);
    if (!outcome.ok()) reportUncaughtError(outcome.error(), context);
}

}  // namespace detail

// Lets `task` (already started) run on; its result is dropped, its failure reported.
template <class T>
void spawn(QCoro::Task<T> task, std::string context) {
    detail::reportFailure(settle(std::move(task)), std::move(context));
}

// Calls `callable` (which returns a QCoro::Task) and lets its task run on, keeping the callable alive
// until the task ends. A failure thrown before the first suspension is reported too.
template <class F>
    requires std::invocable<F&> && detail::isQCoroTask<std::invoke_result_t<F&>>
void spawn(F callable, std::string context) {
    detail::reportFailure(settle(std::move(callable)), std::move(context));
}

}  // namespace zelvo
