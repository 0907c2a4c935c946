// The session store when the keyring is gone: memory only, said once in the log, values kept out of it.
#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/memory_fallback_secure_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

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
