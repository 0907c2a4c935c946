#include <gtest/gtest.h>

#include <QUuid>

#include "engine/core/errors.h"
#include "plugins/keychain_secure_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

// Runs against the real keyring: scripts/test starts a private D-Bus session with an unlocked keyring.
TEST(SecureStoreTest, WriteReadRemoveOnTheSystemKeyring) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session (run scripts/test)";
    KeychainSecureStore store(QStringLiteral("com.quennaford.zelvo.test-") + QUuid::createUuid().toString(QUuid::Id128));
    using zelvo::testing::runTask;
    EXPECT_EQ(runTask(store.read("grpc_access_token")), std::nullopt);
    runTask(store.write("grpc_access_token", "secret-ü-1"));
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "secret-ü-1");
    runTask(store.write("grpc_access_token", "secret-2"));
    EXPECT_EQ(runTask(store.read("grpc_access_token")), "secret-2");
    runTask(store.remove("grpc_access_token"));
    EXPECT_EQ(runTask(store.read("grpc_access_token")), std::nullopt);
    EXPECT_NO_THROW(runTask(store.remove("grpc_access_token")));  // removing what is gone is fine
}

}  // namespace
}  // namespace zelvo
