// The codec on a worker: results and errors arrive on the main thread, and the main thread's event loop
// keeps running while the keys are derived.
#include "app/account/backup/recovery_backup_worker.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/app/account/backup/recovery_backup_test_files.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using testing::backup::kGoldenPassword;
using testing::backup::kGoldenPhrase;
using testing::backup::readTestData;

TEST(RecoveryBackupWorker, encodesAndDecodesOffTheMainThreadWhileTheLoopRuns) {
    // A timer on the main thread stands for the window: it must keep firing during the derivation.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    // The full count this program writes, and the largest one it reads.
    auto encoding = encodeRecoveryBackupOnWorker(kGoldenPhrase, RecoveryBackupService::kIterations, kGoldenPassword);
    EXPECT_FALSE(encoding.isReady()) << "the derivation ran on the caller's thread";
    const std::string file = runTask(std::move(encoding), std::chrono::seconds(60));
    EXPECT_GT(ticks, 0);

    const std::string heavy = RecoveryBackupService::encode(kGoldenPhrase, RecoveryBackupService::kMaxReadIterations,
                                                            kGoldenPassword);
    ticks = 0;
    auto decoding = decodeRecoveryBackupOnWorker(RecoveryBackupService{}, heavy, kGoldenPassword);
    EXPECT_FALSE(decoding.isReady()) << "the derivation ran on the caller's thread";
    EXPECT_EQ(runTask(std::move(decoding), std::chrono::seconds(60)), kGoldenPhrase);
    EXPECT_GT(ticks, 0);

    auto again = decodeRecoveryBackupOnWorker(RecoveryBackupService{}, file, kGoldenPassword);
    EXPECT_EQ(runTask(std::move(again), std::chrono::seconds(60)), kGoldenPhrase);
}

TEST(RecoveryBackupWorker, errorsArriveThroughTheTask) {
    const std::string golden = readTestData("recovery_backup_golden.zelvobak");
    auto wrongPassword = decodeRecoveryBackupOnWorker(RecoveryBackupService{}, golden, "not the password");
    EXPECT_THROW(runTask(std::move(wrongPassword)), RecoveryBackupPasswordError);

    auto notABackup = decodeRecoveryBackupOnWorker(RecoveryBackupService{}, "{\"schema\":\"other\"}", kGoldenPassword);
    try {
        runTask(std::move(notABackup));
        FAIL() << "decoded a file of another kind";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), "Unsupported recovery backup");
    }

    auto emptyPhrase = encodeRecoveryBackupOnWorker("", 1000, kGoldenPassword);
    EXPECT_THROW(runTask(std::move(emptyPhrase)), FormatError);
}

}  // namespace
}  // namespace zelvo
