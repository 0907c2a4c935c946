// The home screen's side of the plans sheet over the real parts: what the sheet is opened with and
// how fresh values reach it only while it is open, the channel bonus and the plan paid from the
// balance with their notices, and the way to Telegram linking through the profile.
#include <gtest/gtest.h>

#include "app/account/policy/client_version_policy_service.h"
#include "app/billing/purchases/balance_purchase_answers.h"
#include "tests/app/billing/support/held_answers.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

using BonusAnswer = usermanager::ClaimChannelSubscriptionRewardResponse;
using PlanAnswer = usermanager::PurchaseSubscriptionWithBalanceResponse;
using RewardStatus = usermanager::GetChannelSubscriptionRewardStatusResponse;

// Drives the home state through the plans sheet against a fake backend and recorded sheets,
// checking answers, notices and sheet calls. SetUp creates the state, so tests script the backend
// after that. Opening a sheet leaves a suspended task in the fixture, and the test must later
// close the sheet to run that task to its end. In between, the test releases backend answers or
// triggers the sheet's actions, then reads the values the sheet follows. The bonus and payment
// tests run tables of cases through one state, so notices and call counts are cleared or measured
// afresh for each case.
class HomePlansTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        createState();
    }
    // The plans sheet opened and held open; gives the values it follows.
    PlansSheetSource openHeldSheet() {
        sheets->holdPlansSheet = true;
        // The task outlives this helper: openPlansSheet stays suspended until the sheet closes, so
        // closeHeldSheet needs it later.
        opening = std::make_unique<QCoro::Task<>>(state->openPlansSheet());
        // The close promise exists only once the sheet has been asked for, so waiting for it comes
        // before reading plansRequests.back(). EXPECT is used because ASSERT cannot return from a
        // function that gives a value.
        EXPECT_TRUE(run([&] { return sheets->plansSheetClosed.has_value(); }));
        return sheets->plansRequests.back().values;
    }
    void closeHeldSheet() {
        // Needs a preceding openHeldSheet, once per opening: both the promise and the task are
        // dereferenced unchecked, and the task is moved out. The promise is fulfilled first,
        // otherwise finish would wait on a sheet that never closes.
        sheets->plansSheetClosed->setValue();
        EXPECT_EQ(finish(std::move(*opening)), nullptr);
    }
    // With no notice shown this gives an empty string, so a comparison fails instead of reading
    // the back of an empty list.
    QString lastNotice() const { return shownNotices.empty() ? QString() : shownNotices.back().text; }

    std::unique_ptr<QCoro::Task<>> opening;
};

TEST_F(HomePlansTest, TheOpenSheetTakesTheFreshPlansAndBonusStatusButAClosedOneDoesNot) {
    RewardStatus claimed;
    claimed.set_success(true);
    claimed.set_claimed(true);
    // Set up before the first opening, which sends the status request. There is one answer for
    // each of the two openings, and each stays held until releaseOne.
    auto held = holdAnswers<usermanager::GetChannelSubscriptionRewardStatusRequest, RewardStatus>(
        api.backend, kUserManager, "GetChannelSubscriptionRewardStatus", {claimed, claimed});

    PlansSheetSource values = openHeldSheet();
    ASSERT_TRUE(values);
    EXPECT_EQ(state->plansSheetValues(), values);
    // The fresh plan list arrives while the sheet is open: priced above 0, no longer loading.
    ASSERT_TRUE(run([&] { return !values->value().loading && !values->value().plans.empty(); }));
    // The wait above also required a non-empty list, so this loop cannot pass by checking nothing.
    for (const auto& plan : values->value().plans) EXPECT_GT(plan.price, 0);
    // The status answer is still held, so the plans reached the sheet without waiting for it.
    EXPECT_FALSE(values->value().rewardClaimed);
    ASSERT_TRUE(held->waitForArrivals(1));
    held->releaseOne();
    ASSERT_TRUE(run([&] { return values->value().rewardClaimed; }));
    closeHeldSheet();
    EXPECT_EQ(state->plansSheetValues(), nullptr);

    // Closed before the bonus status arrives: the late answer changes nothing in that sheet.
    account->setChannelRewardClaimed(false);
    PlansSheetSource second = openHeldSheet();
    // The account was put back to unclaimed before this opening, so a claimed value seen later
    // could come only from the late answer.
    EXPECT_FALSE(second->value().rewardClaimed);
    // Arrivals are counted over the whole test, so the second opening's request is number 2. It
    // must be under way before the sheet closes, or the answer would not be a late one.
    ASSERT_TRUE(held->waitForArrivals(2));
    closeHeldSheet();
    held->releaseOne();
    // Waiting for the account to change proves the late answer was processed; without this, the
    // next check could pass simply because nothing had arrived yet.
    ASSERT_TRUE(run([&] { return account->channelRewardClaimed().value() == std::optional<bool>(true); }));
    EXPECT_FALSE(second->value().rewardClaimed);
}

TEST_F(HomePlansTest, TheBonusNeedsTelegramAndEachAnswerHasItsThreeSecondNotice) {
    struct Case {
        const char* name;
        bool linked;
        std::function<void()> answer;  // empty: no call expected
        bool result;
        QString notice;
        bool error;
    };
    // Returns a closure instead of queuing at once, so building the table leaves the backend
    // untouched and each case queues only its own answer. The flags are captured by value because
    // the parameters are gone by then.
    const auto enqueue = [&](bool success, bool claimedNow, bool extended, const char* code) {
        return [this, success, claimedNow, extended, code] {
            BonusAnswer answer;
            answer.set_success(success);
            answer.set_claimed(claimedNow);
            answer.set_extended_existing_subscription(extended);
            answer.set_error_code(code);
            api.backend.enqueue<BonusAnswer>(kUserManager, "ClaimChannelSubscriptionReward", answer);
        };
    };
    // A refusal is not always a failure: "already claimed" has success false, yet the claim
    // returns true with a plain notice, while "channel_subscription_required" returns false with
    // an error notice.
    const Case cases[] = {
        {"not linked", false, {}, false, "Link or sign in with Telegram first.", true},
        {"extended", true, enqueue(true, true, true, ""), true, "Subscription extended by 3 days.", false},
        {"trial", true, enqueue(true, true, false, ""), true, "Trial bonus activated for 3 days.", false},
        {"already claimed", true, enqueue(false, false, false, "channel_reward_already_claimed"), true,
         "The 3-day channel bonus has already been issued for this account.", false},
        {"refused", true, enqueue(false, false, false, "channel_subscription_required"), false,
         channelRewardErrorText(lookupAppLocalizations(AppLanguage::en), "channel_subscription_required"), true},
        {"call failed", true,
         [this] {
             api.backend.enqueueError(kUserManager, "ClaimChannelSubscriptionReward", grpc::StatusCode::UNAVAILABLE, "down");
         },
         false, "Could not grant the 3-day bonus. Try again in a moment.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sheets->telegramLinked = c.linked;
        shownNotices.clear();
        // Calls add up across the cases, so the difference is what counts: the unlinked case gives
        // 0 - 0 = 0, "extended" 1 - 0 = 1 and "trial" 2 - 1 = 1.
        const auto before = api.backend.callsTo(kUserManager, "ClaimChannelSubscriptionReward").size();
        if (c.answer) c.answer();
        // Starts as the opposite of the expected value, so a claim that never assigns a result
        // fails the case.
        bool result = !c.result;
        // The lambda is a named local because its coroutine reads the captures through the
        // closure, which must live until finish returns.
        auto claiming = [&]() -> QCoro::Task<> { result = co_await state->claimChannelBonus(); };
        EXPECT_EQ(finish(claiming()), nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(api.backend.callsTo(kUserManager, "ClaimChannelSubscriptionReward").size() - before, c.answer ? 1u : 0u);
        ASSERT_FALSE(shownNotices.empty());
        EXPECT_EQ(lastNotice(), c.notice);
        EXPECT_EQ(shownNotices.back().duration, HomePageState::kBonusNoticeDuration);
        EXPECT_EQ(shownNotices.back().kind, c.error ? HomeNotice::Kind::error : HomeNotice::Kind::plain);
        pass(21s);  // past the window in which a repeated text is held back
    }
}

TEST_F(HomePlansTest, APlanPaidFromTheBalanceSaysHowItWentForTwoSeconds) {
    SubscriptionPlan plan;
    plan.id = "sub-month";
    plan.price = 299;
    plan.durationDays = 30;
    struct Case {
        const char* name;
        std::function<void()> answer;
        bool paid;
        QString notice;
    };
    const auto enqueue = [&](bool success, bool insufficient, const char* code) {
        return [this, success, insufficient, code] {
            PlanAnswer answer;
            answer.set_success(success);
            answer.set_insufficient_funds(insufficient);
            answer.set_error_code(code);
            api.backend.enqueue<PlanAnswer>(kUserManager, "PurchaseSubscriptionWithBalance", answer);
        };
    };
    // The "not enough money" answer sets both the flag and the code, so it does not show which of
    // them picks the text. A refusal is worded by its code, while a failed call gets the general
    // text.
    const Case cases[] = {
        {"paid", enqueue(true, false, ""), true, "Subscription 1 month paid from balance"},
        {"not enough money", enqueue(false, true, "insufficient_funds"), false, "Not enough funds in the account."},
        {"refused", enqueue(false, false, "invalid_amount"), false, "Enter a valid payment amount."},
        {"call failed",
         [this] {
             api.backend.enqueueError(kUserManager, "PurchaseSubscriptionWithBalance", grpc::StatusCode::INTERNAL, "boom");
         },
         false, "Could not pay for the subscription from the balance."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shownNotices.clear();
        // Called without a check, unlike in the bonus test: every case here must supply an answer,
        // as an empty std::function would throw.
        c.answer();
        bool paid = !c.paid;
        auto paying = [&]() -> QCoro::Task<> { paid = co_await state->paySubscriptionFromBalance(plan); };
        EXPECT_EQ(finish(paying()), nullptr);
        EXPECT_EQ(paid, c.paid);
        ASSERT_FALSE(shownNotices.empty());
        EXPECT_EQ(lastNotice(), c.notice);
        EXPECT_EQ(shownNotices.back().duration, HomePageState::kBalanceNoticeDuration);
        // No time needs to pass between these cases, since their four notice texts all differ and
        // none is held back as a repeat.
        EXPECT_EQ(shownNotices.back().kind, c.paid ? HomeNotice::Kind::plain : HomeNotice::Kind::error);
    }
}

TEST_F(HomePlansTest, LinkingTelegramClosesTheSheetAndOpensTheProfilesSecurity) {
    PlansSheetSource values = openHeldSheet();
    const PlansSheetActions actions = sheets->plansRequests.back().actions;
    // Drops what opening the sheet recorded, so the list holds only what follows the link action.
    sheets->calls.clear();
    EXPECT_EQ(finish(actions.onLinkTelegram()), nullptr);
    // The plans sheet, closed here, re-reads the account's security once its wait ends too, before or
    // after the linking's own re-read: a second re-read may follow, nothing else.
    ASSERT_GE(sheets->calls.size(), 3u);
    // The size check above keeps begin() + 3 inside the list. The order matters: the sheet closes
    // before the profile opens, and security is re-read last.
    EXPECT_EQ(std::vector<std::string>(sheets->calls.begin(), sheets->calls.begin() + 3),
              (std::vector<std::string>{"closeTopSheet", "profile:security", "syncAccountSecurity"}));
    EXPECT_LE(sheets->calls.size(), 4u);
    for (std::size_t i = 3; i < sheets->calls.size(); ++i) EXPECT_EQ(sheets->calls[i], "syncAccountSecurity");
    EXPECT_EQ(lastNotice(), "Link or sign in with Telegram first.");
    EXPECT_EQ(shownNotices.back().duration, HomePageState::kBonusNoticeDuration);
    closeHeldSheet();
}

TEST_F(HomePlansTest, AChosenPlanOpensItsPaymentSheetOnlyPastThePaymentGate) {
    SubscriptionPlan plan;
    plan.id = "sub-month";
    plan.price = 299;
    plan.durationDays = 30;
    refuseFeature(HomePageState::kPaymentFeature, "");
    // A refused gate is reported through a notice, so the task itself still ends without an error.
    EXPECT_EQ(finish(state->openPlanPayment(plan)), nullptr);
    EXPECT_EQ(lastNotice(), "This version is no longer supported. Update Zelvo VPN to continue.");
    EXPECT_TRUE(sheets->paymentRequests.empty());

    api.backend.on<usermanager::GetClientVersionPolicyRequest, usermanager::GetClientVersionPolicyResponse>(
        kUserManager, "GetClientVersionPolicy", [](const auto&, const auto&) {
            usermanager::GetClientVersionPolicyResponse policy;
            policy.set_success(true);
            policy.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
            policy.set_cache_ttl_seconds(60);
            return policy;
        });
    // Set before the second attempt, because the payment request is expected to carry this state.
    sheets->telegramLinked = true;
    EXPECT_EQ(finish(state->openPlanPayment(plan)), nullptr);
    // Stops the test here if no sheet was requested, since the checks below index the first
    // request.
    ASSERT_EQ(sheets->paymentRequests.size(), 1u);
    EXPECT_EQ(sheets->paymentRequests[0].plan.id, "sub-month");
    EXPECT_TRUE(sheets->paymentRequests[0].telegramLinked);
    // Only the presence of the two handlers is checked; neither is run here.
    EXPECT_TRUE(sheets->paymentRequests[0].onPayPlanFromBalance);
    EXPECT_TRUE(sheets->paymentRequests[0].onLinkTelegram);
}

}  // namespace
}  // namespace zelvo::testing
