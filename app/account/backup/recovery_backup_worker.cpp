#include "app/account/backup/recovery_backup_worker.h"

#include <exception>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QThreadPool>

#include "engine/async/main_thread.h"
#include "engine/async/shared_future.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

// Runs `work` on a pool thread; its result or error is handed over on the main thread. The pool is
// Qt's global one, which the application waits for when it quits.
QCoro::Task<std::string> runOnWorker(std::function<std::string()> work) {
    if (!QCoreApplication::instance()) throw StateError("no QCoreApplication to deliver the worker's result on");
    Completer<std::string> completer;
    const SharedFuture<std::string> result = completer.future();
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

}  // namespace

QCoro::Task<std::string> encodeRecoveryBackupOnWorker(std::string phrase, int iterations, std::string password) {
    auto task = runOnWorker([phrase = std::move(phrase), iterations, password = std::move(password)] {
        return RecoveryBackupService::encode(phrase, iterations, password);
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::string> decodeRecoveryBackupOnWorker(RecoveryBackupService service, std::string text,
                                                      std::string password) {
    auto task = runOnWorker([service, text = std::move(text), password = std::move(password)] {
        return service.decode(text, password);
    });
    co_return co_await std::move(task);
}

}  // namespace zelvo
