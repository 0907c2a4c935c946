// The demo backend signs the account store in: an e-mail with the code it "sent" at once, the full
// account's e-mail after the device-limit step, the demo login and password; wrong proofs are refused.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/backend/demo_backend_data.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using testing::runTask;

class DemoSignInTest : public testing::AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        testing::installDemoBackendData(backend, [this](const std::string& email, const std::string& code) {
            mailed[email] = code;
        });
    }
    // Requests a code for `email` and gives the one the backend "sent".
    std::string mailedCode(const std::string& email) {
        runTask(store->requestEmailCode(email));
        return mailed.at(email);
    }
    std::map<std::string, std::string> mailed;
};

TEST_F(DemoSignInTest, DemoAccountSignsInDirectlyOrAfterTheDeviceLimit) {
    EXPECT_TRUE(runTask(store->signInWithEmailCode(mailedCode("someone@zelvo.test"), "someone@zelvo.test")));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    // The demo account has a login: it names the account, whatever the sign-in used.
    EXPECT_EQ(store->identityLabel(), testing::kDemoLogin);
    runTask(store->logout());

    EXPECT_FALSE(runTask(store->signInWithEmailCode(mailedCode(testing::kDemoDeviceLimitEmail),
                                                    testing::kDemoDeviceLimitEmail)));
    ASSERT_TRUE(store->pendingDeviceLimit().value().has_value());
    EXPECT_EQ(store->pendingDeviceLimit().value()->deviceLimitState.devices_size(), 2);
    EXPECT_TRUE(runTask(store->resolveDeviceLimit("dev-old-laptop")));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(client->cachedUserId(), testing::kDemoUserId);
}

TEST_F(DemoSignInTest, WrongProofsAreRefusedAndTheDemoLoginSignsIn) {
    const std::string code = mailedCode("someone@zelvo.test");
    const std::string wrong = code == "000000" ? "000001" : "000000";
    EXPECT_FALSE(runTask(store->signInWithEmailCode(wrong, "someone@zelvo.test")));
    EXPECT_FALSE(runTask(store->signInWithEmailCode(code, "other@zelvo.test"))) << "a code belongs to its address";
    EXPECT_FALSE(runTask(store->signInWithLoginPassword(testing::kDemoLogin, "not-the-password")));
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
    EXPECT_THROW(runTask(store->requestEmailCode("no-at-sign")), Error);

    EXPECT_TRUE(runTask(store->signInWithLoginPassword(testing::kDemoLogin, testing::kDemoPassword)));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
}

}  // namespace
}  // namespace zelvo
