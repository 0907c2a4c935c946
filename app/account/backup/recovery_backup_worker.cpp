/*
 * Moves the codec's work to a worker thread: both functions pack their arguments into a closure
 * that owns them, start it and await its result.
 */
#include "app/account/backup/recovery_backup_worker.h"

#include <exception>
#include <functional>
#include <utility>

#include "engine/async/run_on_worker.h"

namespace zelvo {

QCoro::Task<std::string> encodeRecoveryBackupOnWorker(std::string phrase, int iterations, std::string password) {
    // The strings are moved into the closure, so `phrase` and `password` of this coroutine are
    // spent after this statement.
    auto task = runOnWorker<std::string>([phrase = std::move(phrase), iterations, password = std::move(password)] {
        return RecoveryBackupService::encode(phrase, iterations, password);
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::string> decodeRecoveryBackupOnWorker(RecoveryBackupService service, std::string text,
                                                      std::string password) {
    auto task = runOnWorker<std::string>([service, text = std::move(text), password = std::move(password)] {
        return service.decode(text, password);
    });
    co_return co_await std::move(task);
}

}  // namespace zelvo
