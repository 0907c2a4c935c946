// The demo backend serves the security screen: after a re-authentication of the demo account, a login
// and password, an e-mail linked with the code it printed and a linked Telegram account, each shown
// by the profile that the next refresh loads.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/account/security/account_security_controller.h"
#include "testing/backend/demo_backend_data.h"
#include "tests/app/account/auth/auth_test_support.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

class DemoAccountSecurityTest : public testing::AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        // A Telegram challenge confirms itself 300 ms after its creation (the demo's own delay, shortened).
        testing::installDemoBackendData(
            backend, [this](const std::string& email, const std::string& code) { mailed[email] = code; }, 300ms);
        ASSERT_TRUE(runTask(store->signInWithLoginPassword(testing::kDemoLogin, testing::kDemoPassword)));
        security = AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(*store),
                                                     {.api = *client, .clock = clock});
    }

    std::map<std::string, std::string> mailed;
    std::shared_ptr<AccountSecurityController> security;
};

TEST_F(DemoAccountSecurityTest, ChangesHoldAndShowInTheProfile) {
    EXPECT_EQ(security->currentStatus().verifiedEmail, "demo@zelvo.test");
    // The demo account signs in with a login: it has one, with a password.
    EXPECT_EQ(security->currentStatus().login, testing::kDemoLogin);
    EXPECT_TRUE(security->currentStatus().passwordConfigured);
    ASSERT_TRUE(runTask(store->reauthenticateWithLoginPassword(testing::kDemoLogin, testing::kDemoPassword)));
    // The confirmation dialog picks the demo account's e-mail: its mailed code confirms the same account.
    runTask(store->requestEmailCode("demo@zelvo.test"));
    ASSERT_EQ(mailed.count("demo@zelvo.test"), 1u);
    ASSERT_TRUE(runTask(store->reauthenticateWithEmailCode(mailed.at("demo@zelvo.test"), "demo@zelvo.test")));
    security->markSignInConfirmed();

    EXPECT_FALSE(runTask(security->setLoginPassword("anna", "short")).success);
    EXPECT_TRUE(runTask(security->setLoginPassword(" anna ", "long enough pw")).success);

    EXPECT_EQ(runTask(security->requestEmailLinkCode(testing::kDemoDeviceLimitEmail)).errorCode, "email_already_linked");
    ASSERT_TRUE(runTask(security->requestEmailLinkCode(" Anna@Zelvo.TEST ")).success);
    ASSERT_EQ(mailed.count("anna@zelvo.test"), 1u);
    const std::string code = mailed.at("anna@zelvo.test");
    EXPECT_EQ(runTask(security->confirmEmailLink("anna@zelvo.test", code == "000000" ? "000001" : "000000")).errorCode,
              "email_code_invalid");
    EXPECT_TRUE(runTask(security->confirmEmailLink("anna@zelvo.test", " " + code + " ")).success);

    runTask(store->refreshSession());
    ASSERT_TRUE(store->profile().value().has_value());
    EXPECT_EQ(store->profile().value()->login(), "anna");
    EXPECT_TRUE(store->profile().value()->password_auth_configured());
    EXPECT_EQ(store->profile().value()->email(), "anna@zelvo.test");
    EXPECT_FALSE(store->profile().value()->telegram_linked());

    // The new login signs in from now on.
    runTask(store->logout());
    EXPECT_TRUE(runTask(store->signInWithLoginPassword("anna", "long enough pw")));
}

TEST_F(DemoAccountSecurityTest, TelegramLinksWithAConfirmedChallengeOnce) {
    security->markSignInConfirmed();
    const TelegramAuthChallenge challenge = runTask(store->createTelegramChallenge());

    const AccountActionResult early = runTask(security->linkTelegram(challenge));
    EXPECT_FALSE(early.success);
    EXPECT_EQ(early.errorCode, "telegram_challenge_not_confirmed");

    testing::spinFor(400ms);
    EXPECT_TRUE(runTask(security->linkTelegram(challenge)).success);
    EXPECT_TRUE(security->currentStatus().telegramLinked);
    EXPECT_EQ(runTask(security->linkTelegram(challenge)).errorCode, "telegram_challenge_used");

    runTask(store->refreshSession());
    ASSERT_TRUE(store->profile().value().has_value());
    EXPECT_TRUE(store->profile().value()->telegram_linked());
}

}  // namespace
}  // namespace zelvo
