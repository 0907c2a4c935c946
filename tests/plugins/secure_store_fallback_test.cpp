// The session store when the keyring is gone: memory only, said once in the log, values kept out of it.
#include <gtest/gtest.h>

#include "engine/async/outcome.h"
#include "engine/async/shared_future.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/memory_fallback_secure_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

// A keyring that is locked: each operation that reaches it while locked asks the user (counted) and
// waits for the answer the test gives. Refused, it fails as a locked keyring does.
class LockedKeyring : public SecureStore {
public:
    // Tasks are named before they are awaited: g++ 12 mishandles temporaries inside co_await.
    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        auto asking = ask();
        co_await std::move(asking);
        auto reading = values.read(std::move(key));
        co_return co_await std::move(reading);
    }
    QCoro::Task<> write(std::string key, std::string value) override {
        auto asking = ask();
        co_await std::move(asking);
        auto writing = values.write(std::move(key), std::move(value));
        co_await std::move(writing);
    }
    QCoro::Task<> remove(std::string key) override {
        auto asking = ask();
        co_await std::move(asking);
        auto removing = values.remove(std::move(key));
        co_await std::move(removing);
    }

    void lock() {
        unlocked_ = false;
        answer_ = Completer<void>();
    }
    void answer(bool unlock) {
        unlocked_ = unlock;
        answer_.setValue();
    }

    int prompts = 0;
    InMemorySecureStore values;

private:
    QCoro::Task<> ask() {
        if (unlocked_) co_return;
        ++prompts;
        const SharedFuture<void> answered = answer_.future();
        co_await answered;
        if (!unlocked_) throw PlatformError(kSecureStoreLocked, "the user did not unlock the keyring");
    }

    bool unlocked_ = false;
    Completer<void> answer_;
};

// What the launch does at once: several reads before anything is on screen.
std::vector<QCoro::Task<Outcome<std::optional<std::string>>>> readsAtLaunch(SecureStore& store) {
    std::vector<QCoro::Task<Outcome<std::optional<std::string>>>> reads;
    for (const char* key : {"grpc_access_token", "grpc_refresh_token", "grpc_user_id", "device_client_id",
                            "install_rollout_hash", "grpc_access_token"})
        reads.push_back(settle(store.read(key)));
    return reads;
}

TEST(SecureStoreFallbackTest, ALockedKeyringAsksOnceAndARefusalCarriesOnInMemory) {
    auto keyring = std::make_shared<LockedKeyring>();
    MemoryFallbackSecureStore store(keyring);
    auto reads = readsAtLaunch(store);
    testing::drainEvents();
    EXPECT_EQ(keyring->prompts, 1) << "every read of the launch asked";

    keyring->answer(false);
    for (auto& read : reads) {
        const auto outcome = runTask(std::move(read));
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(outcome.value(), std::nullopt);
    }
    EXPECT_FALSE(store.keepsValuesAfterExit());
    // The sign-in that follows works, in memory, without asking again.
    runTask(store.write("grpc_access_token", "tok"));
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "tok");
    runTask(store.remove("grpc_access_token"));
    EXPECT_EQ(keyring->prompts, 1);
    EXPECT_TRUE(keyring->values.entries().empty());
}

TEST(SecureStoreFallbackTest, AnUnlockedKeyringServesEveryReadAfterOnePrompt) {
    auto keyring = std::make_shared<LockedKeyring>();
    runTask(keyring->values.write("grpc_user_id", "user-1"));
    MemoryFallbackSecureStore store(keyring);
    auto reads = readsAtLaunch(store);
    testing::drainEvents();
    keyring->answer(true);
    std::vector<std::optional<std::string>> values;
    for (auto& read : reads) values.push_back(runTask(std::move(read)).value());
    EXPECT_EQ(values[2], "user-1");
    EXPECT_EQ(keyring->prompts, 1);
    EXPECT_TRUE(store.keepsValuesAfterExit());

    // Locked again later and refused: memory from then on, asked once. A removal the keyring refused is
    // still a failure (the keyring keeps the value); the write is kept in memory.
    keyring->lock();
    auto removal = settle(store.remove("grpc_user_id"));
    auto write = settle(store.write("grpc_access_token", "tok"));
    testing::drainEvents();
    keyring->answer(false);
    EXPECT_TRUE(errorAs<PlatformError>(runTask(std::move(removal)).error()));
    EXPECT_TRUE(runTask(std::move(write)).ok());
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "tok");
    EXPECT_EQ(runTask(store.read("grpc_user_id")), std::nullopt);
    EXPECT_EQ(keyring->prompts, 2);
    EXPECT_FALSE(store.keepsValuesAfterExit());
    EXPECT_EQ(keyring->values.entries().at("grpc_user_id"), "user-1");
}

TEST(SecureStoreFallbackTest, UsesTheKeyringWhileItAnswers) {
    auto keyring = std::make_shared<InMemorySecureStore>();
    MemoryFallbackSecureStore store(keyring);
    runTask(store.write("grpc_access_token", "v1"));
    EXPECT_EQ(keyring->entries().at("grpc_access_token"), "v1");
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "v1");
    runTask(store.remove("grpc_access_token"));
    EXPECT_TRUE(keyring->entries().empty());
    EXPECT_FALSE(store.usesMemoryOnly());
}

// Once the keyring has answered, it is the store for the run: a later failure is the caller's to see,
// or a sign-out would "succeed" while the keyring keeps the token for the next launch.
TEST(SecureStoreFallbackTest, AKeyringThatAnsweredFirstReportsItsLaterFailures) {
    LogCapture log;
    auto keyring = std::make_shared<InMemorySecureStore>();
    MemoryFallbackSecureStore store(keyring);
    runTask(store.write("grpc_access_token", "tok-secret-1"));

    keyring->setUnreachable(true);  // locked, or a brief D-Bus failure
    EXPECT_THROW(runTask(store.remove("grpc_access_token")), PlatformError);
    EXPECT_THROW(runTask(store.write("grpc_access_token", "tok-secret-2")), PlatformError);
    EXPECT_THROW(runTask(store.read("grpc_access_token")), PlatformError);
    EXPECT_FALSE(store.usesMemoryOnly());

    keyring->setUnreachable(false);
    EXPECT_EQ(keyring->entries().at("grpc_access_token"), "tok-secret-1");
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "tok-secret-1");
    runTask(store.remove("grpc_access_token"));
    EXPECT_TRUE(keyring->entries().empty());
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("kept in memory only"), std::string::npos) << line;
        EXPECT_EQ(line.find("tok-secret"), std::string::npos) << line;
    }
}

TEST(SecureStoreFallbackTest, KeepsTheSessionInMemoryOnceTheKeyringFailsAndSaysSoOnce) {
    LogCapture log;
    auto keyring = std::make_shared<InMemorySecureStore>();
    keyring->setUnreachable(true);
    MemoryFallbackSecureStore store(keyring);

    EXPECT_EQ(runTask(store.read("grpc_access_token")), std::nullopt);
    runTask(store.write("grpc_access_token", "tok-secret-77"));
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "tok-secret-77");
    keyring->setUnreachable(false);  // a keyring that comes back later is not mixed in
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "tok-secret-77");
    EXPECT_TRUE(keyring->entries().empty());
    runTask(store.remove("grpc_access_token"));
    EXPECT_EQ(runTask(store.read("grpc_access_token")), std::nullopt);
    EXPECT_TRUE(store.usesMemoryOnly());

    int notices = 0;
    for (const std::string& line : log.lines()) {
        notices += line.find("kept in memory only and will not survive a restart") != std::string::npos;
        EXPECT_EQ(line.find("tok-secret"), std::string::npos) << line;
    }
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace zelvo
