// The demo backend's Telegram challenge confirms itself and signs the screen in with the demo account.
#include <gtest/gtest.h>

#include <optional>

#include "app/account/telegram/telegram_sign_in_screen_state.h"
#include "engine/async/virtual_scheduler.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_telegram_challenges.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::spinFor;
using testing::spinUntil;

class DemoTelegramSignInTest : public testing::AuthFixture {
protected:
    // The demo data goes in first and the Telegram challenges on top of it. The session given out
    // on confirmation carries the demo user's id, which the test later compares with the client's
    // cached user id.
    void SetUp() override {
        AuthFixture::SetUp();
        testing::installDemoBackendData(backend);
        // The demo's own delay, shortened: the challenge confirms itself 300 ms after its creation.
        testing::installDemoTelegramChallenges(
            backend, [] { return testing::signedInAnswer(testing::kDemoAccessToken, testing::kDemoRefreshToken,
                                                         testing::kDemoUserId); },
            300ms);
    }
};

TEST_F(DemoTelegramSignInTest, ChallengeConfirmsItselfAndSignsIn) {
    // The scheduler drives the same virtual clock that the screen is given, so its poll timer and
    // its idea of the present time move together.
    auto scheduler = std::make_shared<VirtualScheduler>(clock);
    TelegramSignInDependencies dependencies;
    dependencies.calls = TelegramChallengeCalls::of(*store);
    dependencies.scheduler = scheduler;
    dependencies.clock = clock;
    TelegramSignInScreenState screen(std::move(dependencies));
    std::optional<bool> result;
    // Connected before start(), so that a result cannot be emitted with nobody listening.
    QObject::connect(&screen, &TelegramSignInScreenState::finished, [&](bool r) { result = r; });
    screen.start();
    // Waits for the creation and for the poll that follows it at once, so the fields below are
    // read with no request under way.
    ASSERT_TRUE(spinUntil([&] { return screen.challenge() && !screen.polling(); }));
    EXPECT_EQ(screen.challenge()->phase, TelegramAuthChallengePhase::pending);
    EXPECT_EQ(screen.challenge()->botUsername, testing::kDemoTelegramBot);
    EXPECT_FALSE(telegramBotLinks(screen.challenge()->botDeepLinkUrl, screen.challenge()->botMessage,
                                  screen.challenge()->botUsername)
                     .empty());

    // Two kinds of time are at work. The backend confirms after 300 ms of real time, so 400 ms are
    // really waited; the poll timer is virtual and fires only on advance(). Advancing first would
    // poll a challenge that is still pending.
    spinFor(400ms);
    scheduler->advance(TelegramSignInScreenState::kPollInterval);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(store->authMethod(), "telegram");
    EXPECT_EQ(client->cachedUserId(), testing::kDemoUserId);
}

}  // namespace
}  // namespace zelvo
