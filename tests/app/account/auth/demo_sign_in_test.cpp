// The demo backend signs the account store in: any e-mail at once, and the full account's e-mail
// after the device-limit step.
#include <gtest/gtest.h>

#include "testing/backend/demo_backend_data.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using testing::runTask;

class DemoSignInTest : public testing::AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        testing::installDemoBackendData(backend);
    }
};

TEST_F(DemoSignInTest, DemoAccountSignsInDirectlyOrAfterTheDeviceLimit) {
    EXPECT_TRUE(runTask(store->signInWithEmailCode("000000", "someone@zelvo.test")));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(store->identityLabel(), "demo@zelvo.test");
    runTask(store->logout());

    EXPECT_FALSE(runTask(store->signInWithEmailCode("000000", testing::kDemoDeviceLimitEmail)));
    ASSERT_TRUE(store->pendingDeviceLimit().value().has_value());
    EXPECT_EQ(store->pendingDeviceLimit().value()->deviceLimitState.devices_size(), 2);
    EXPECT_TRUE(runTask(store->resolveDeviceLimit("dev-old-laptop")));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(client->cachedUserId(), testing::kDemoUserId);
}

}  // namespace
}  // namespace zelvo
