// Runs blocking work (file walks, key derivation) on a pool thread of Qt's global pool and resumes
// the awaiting coroutine on the main thread with its result or its error. The pool is the one the
// application waits for when it quits; when the application is already gone, the result is dropped.
//
//   auto index = co_await runOnWorker<IconIndex>([folders] { return indexIcons(folders); });
#pragma once

#include <exception>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include "engine/async/main_thread.h"
#include "engine/async/shared_future.h"
#include "engine/core/errors.h"

namespace zelvo {

template <class T>
QCoro::Task<T> runOnWorker(std::function<T()> work) {
    if (!QCoreApplication::instance()) throw StateError("no QCoreApplication to deliver the worker's result on");
    Completer<T> completer;
    const SharedFuture<T> result = completer.future();
    QThreadPool::globalInstance()->start([work = std::move(work), completer]() mutable {
        std::function<void()> deliver;
        try {
            deliver = [completer, value = work()]() mutable { completer.setValue(std::move(value)); };
        } catch (...) {
            deliver = [completer, error = std::current_exception()]() mutable { completer.setError(error); };
        }
        try {
            detail::postToMainThread(std::move(deliver));
        } catch (const StateError&) {
            // The application is gone: nobody waits for the result any more.
        }
    });
    co_return co_await result;
}

}  // namespace zelvo
