// Writing and reading a recovery backup away from the main thread. Deriving the keys takes a quarter of
// a second at the count this program writes, and up to ten times that for the largest count the reader
// accepts; run on the main thread it would stop the window for that long. These run the codec on a
// thread of Qt's global pool and resume the awaiting coroutine on the main thread with its result or
// its error (RecoveryBackupPasswordError, FormatError, as RecoveryBackupService gives them).
//
//     auto task = decodeRecoveryBackupOnWorker(RecoveryBackupService{}, std::move(text), password);
//     const std::string phrase = co_await std::move(task);
//
// The worker holds copies of its arguments only; an awaiting object that may die meanwhile guards the
// wait with its AliveGuard as any other wait.
#pragma once

#include <string>

#include <QCoro/QCoroTask>

#include "app/account/backup/recovery_backup.h"

namespace zelvo {

// RecoveryBackupService::encode(phrase, iterations, password) on a worker.
QCoro::Task<std::string> encodeRecoveryBackupOnWorker(std::string phrase, int iterations, std::string password);

// service.decode(text, password) on a worker.
QCoro::Task<std::string> decodeRecoveryBackupOnWorker(RecoveryBackupService service, std::string text,
                                                      std::string password);

}  // namespace zelvo
