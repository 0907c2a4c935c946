// The account store's single-value loaders against the fake backend over TLS: what an answer
// publishes, what a refusal, a failed call and a late answer keep, and that none of them moves the
// sign-in status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "engine/async/virtual_clock.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/billing/support/held_answers.h"

namespace zelvo {
namespace {

using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;

// The snapshot signs the user in and fixes the plan at ZELVO_5G with 5000000000 bytes. None of the
// five loaders may disturb these two values, so they recur in every expected text of the first
// test.
GetClientAppSnapshotResponse signedInSnapshot() {
    GetClientAppSnapshotResponse answer;
    answer.set_success(true);
    auto* profile = answer.mutable_profile();
    profile->set_success(true);
    profile->set_user_id("user-1");
    profile->set_subscription_active(true);
    profile->set_subscription_id("plan-month");
    profile->set_subscription_expires_at_unix(1'800'000'000);
    profile->set_plan_mode("ZELVO_5G");
    profile->set_traffic_balance_bytes(5'000'000'000);
    return answer;
}

// Holds a store that is already signed in and authorized, two views of it to compare as text (what
// it publishes and what its loaders return), and helpers that run one round of all five loaders.
class AccountLoadersTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The handlers have to be in place before the refresh at the end of this method, which
        // asks for the snapshot. The plan list answers successfully with no plans.
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) { return signedInSnapshot(); });
        backend.on<usermanager::ListSubscriptionsRequest, usermanager::ListSubscriptionsResponse>(
            kUserManager, "ListSubscriptions", [](const auto&, const auto&) {
                usermanager::ListSubscriptionsResponse plans;
                plans.set_success(true);
                return plans;
            });
        xray = std::make_unique<XrayConnectionService>(*client);
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, clock, {}});
        // The tokens go to storage first, then into the client, and only then does the store
        // refresh. A refresh without an access token would end in the signed-out state instead of
        // asking for the snapshot.
        storeTokens("access-1", "refresh-1", "user-1");
        runTask(client->loadStoredTokens());
        runTask(store->refreshSession());
        // A fatal failure here makes the test framework skip the test body, so no loader test runs
        // against a store that is not signed in.
        ASSERT_EQ(store->status().value(), AuthGateStatus::authorized);
    }

    // What each loader publishes, as one text.
    std::string held() const {
        const auto& plan = store->trafficPlan().value();
        // Three outcomes are kept apart: "none" for a value not known, "off" for a known false and
        // "on" for true. The top-up flag is a plain bool inside the traffic plan, so it can read
        // only "on" or "off".
        const auto text = [](const std::optional<bool>& flag) { return flag ? (*flag ? "on" : "off") : "none"; };
        const auto& devices = store->deviceLimitState().value();
        const auto& referral = store->referralInfo().value();
        return std::string("autoRenew=") + text(store->autoRenew().value()) + " card=" + text(store->cardBound().value()) +
               " topUp=" + (plan.trafficAutoTopupEnabled ? "on" : "off") + " plan=" + plan.planMode + "/" +
               std::to_string(plan.trafficBalanceBytes) + " reward=" + text(store->channelRewardClaimed().value()) +
               " seats=" + (devices ? std::to_string(devices->effective_limit()) : "none") +
               " referral=" + (referral ? referral->referral_code() : "none");
    }

    // Answers each of the five calls with `success` and the values of `second` (the first answer's
    // values otherwise), then runs the five loaders.
    void answerAll(bool success, bool second, bool withDevices = true) {
        usermanager::GetAutoRenewStatusResponse renew;
        renew.set_success(success);
        renew.set_auto_renew(!second);
        // The card is bound in both rounds while the renewal flag flips, so the last expected text
        // still says card=on next to autoRenew=off.
        renew.set_card_bound(true);
        backend.enqueue<usermanager::GetAutoRenewStatusResponse>(kUserManager, "GetAutoRenewStatus", renew);
        usermanager::GetTrafficAutoTopUpStatusResponse topUp;
        topUp.set_success(success);
        topUp.set_traffic_auto_topup_enabled(!second);
        backend.enqueue<usermanager::GetTrafficAutoTopUpStatusResponse>(kUserManager, "GetTrafficAutoTopUpStatus", topUp);
        usermanager::ListAccountDevicesResponse devices;
        devices.set_success(success);
        // Without this field the answer still reports success but carries no device limit, which
        // is the case where the held seats must survive.
        if (withDevices) devices.mutable_device_limit_state()->set_effective_limit(second ? 5 : 3);
        backend.enqueue<usermanager::ListAccountDevicesResponse>(kUserManager, "ListAccountDevices", devices);
        usermanager::GetChannelSubscriptionRewardStatusResponse reward;
        reward.set_success(success);
        reward.set_claimed(!second);
        backend.enqueue<usermanager::GetChannelSubscriptionRewardStatusResponse>(
            kUserManager, "GetChannelSubscriptionRewardStatus", reward);
        usermanager::GetReferralInfoResponse referral;
        referral.set_success(success);
        referral.set_referral_code(second ? "REF2" : "REF1");
        backend.enqueue<usermanager::GetReferralInfoResponse>(kUserManager, "GetReferralInfo", referral);
        runAll();
    }

    // Queues the same error once for each of the five calls, then runs the loaders, so every
    // loader meets its own failure in the round.
    void failAll(grpc::StatusCode code) {
        for (const char* call : {"GetAutoRenewStatus", "GetTrafficAutoTopUpStatus", "ListAccountDevices",
                                 "GetChannelSubscriptionRewardStatus", "GetReferralInfo"})
            backend.enqueueError(kUserManager, call, code, "down");
        runAll();
    }

    void runAll() {
        // Each round starts with an empty list, so a comparison sees only the returns of that
        // round. The loaders run one after another, and their order fixes the order of the texts.
        results.clear();
        const auto renew = runTask(store->loadAutoRenewStatus());
        // The renewal and top-up loaders are recorded only as answer or none. The three after them
        // are recorded with their value, because after a failure they return the one still held.
        results.push_back(renew ? "renew answer" : "renew none");
        const auto topUp = runTask(store->loadTrafficAutoTopUpStatus());
        results.push_back(topUp ? "topUp answer" : "topUp none");
        const auto devices = runTask(store->loadDevices());
        results.push_back(devices ? "seats " + std::to_string(devices->effective_limit()) : "seats none");
        const auto reward = runTask(store->loadChannelRewardStatus());
        results.push_back(reward ? (*reward ? "reward on" : "reward off") : "reward none");
        const auto referral = runTask(store->loadReferralInfo());
        results.push_back(referral ? "referral " + referral->referral_code() : "referral none");
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Declared before the store that is built over it, so that on destruction the store goes
    // first.
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    std::vector<std::string> results;
};

TEST_F(AccountLoadersTest, AnAnswerPublishesItsValueAndAnythingElseKeepsWhatIsHeld) {
    std::vector<AuthGateStatus> statusChanges;
    // The list has to stay empty to the end of the test. This works because subscribing does not
    // deliver the current status, only later changes.
    auto watch = store->status().subscribe([&](AuthGateStatus s) { statusChanges.push_back(s); });
    const std::string before = held();
    EXPECT_EQ(before, "autoRenew=off card=off topUp=off plan=ZELVO_5G/5000000000 reward=none seats=none referral=none");

    // The first round gives every loader a value to publish. The top-up flag turns on inside the
    // traffic plan while its mode and balance stay as the snapshot set them.
    answerAll(true, false);
    const std::string first =
        "autoRenew=on card=on topUp=on plan=ZELVO_5G/5000000000 reward=on seats=3 referral=REF1";
    EXPECT_EQ(held(), first);
    EXPECT_EQ(results, (std::vector<std::string>{"renew answer", "topUp answer", "seats 3", "reward on", "referral REF1"}));

    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> results;
    };
    // After a refusal or a failed call the first two loaders return nothing, while the other three
    // return the value held since the first round: 3 seats, a claimed reward and REF1.
    const std::vector<std::string> keeps = {"renew none", "topUp none", "seats 3", "reward on", "referral REF1"};
    // The refused round carries the second set of values, such as REF2 and 5 seats, so a loader
    // that published without looking at the success flag would change the text. The failing rounds
    // run before the successful one, because that one replaces the values they are compared with.
    const Case cases[] = {
        {"refused", [&] { answerAll(false, true); }, keeps},
        {"unavailable", [&] { failAll(grpc::StatusCode::UNAVAILABLE); }, keeps},
        {"internal error", [&] { failAll(grpc::StatusCode::INTERNAL); }, keeps},
        // A device answer without the seats keeps the seats held; the others take the new values.
        {"devices without seats",
         [&] { answerAll(true, true, false); },
         {"renew answer", "topUp answer", "seats 3", "reward off", "referral REF2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(results, c.results);
        if (std::string(c.name) != "devices without seats") EXPECT_EQ(held(), first);
    }
    // The last round flipped the flags and the referral code. The seats remain 3, since that
    // answer left the device limit out.
    EXPECT_EQ(held(), "autoRenew=off card=on topUp=off plan=ZELVO_5G/5000000000 reward=off seats=3 referral=REF2");
    EXPECT_TRUE(statusChanges.empty());
    EXPECT_TRUE(store->hasSession());
}

// Two loaders stand for the rest here: one that returns the answer and one that returns the
// published value. Both must come back empty after the sign-out.
TEST_F(AccountLoadersTest, AnAnswerThatArrivesAfterASignOutChangesNothing) {
    usermanager::GetAutoRenewStatusResponse renew;
    renew.set_success(true);
    renew.set_auto_renew(true);
    auto heldRenew = testing::holdAnswers<usermanager::GetAutoRenewStatusRequest, usermanager::GetAutoRenewStatusResponse>(
        backend, kUserManager, "GetAutoRenewStatus", {renew});
    usermanager::GetReferralInfoResponse referral;
    referral.set_success(true);
    referral.set_referral_code("OLD");
    auto heldReferral = testing::holdAnswers<usermanager::GetReferralInfoRequest, usermanager::GetReferralInfoResponse>(
        backend, kUserManager, "GetReferralInfo", {referral});

    // Both tasks start their call when they are created, so the two requests are under way before
    // either task is awaited.
    auto renewing = store->loadAutoRenewStatus();
    auto referring = store->loadReferralInfo();
    // The sign-out may begin only once both requests have reached the backend. Otherwise it could
    // come before the calls, and no late answer would be tested.
    ASSERT_TRUE(heldRenew->waitForArrivals(1));
    ASSERT_TRUE(heldReferral->waitForArrivals(1));
    runTask(store->logout());
    // The answers are let go only now, with the sign-out complete, so both arrive successful and
    // carrying values that no longer belong to any session.
    heldRenew->releaseOne();
    heldReferral->releaseOne();
    EXPECT_FALSE(runTask(std::move(renewing)).has_value());
    EXPECT_FALSE(runTask(std::move(referring)).has_value());
    // The loaders returning nothing is not enough: the published values must also stay cleared, or
    // the next account would see the renewal flag and the code "OLD".
    EXPECT_EQ(store->autoRenew().value(), std::nullopt);
    EXPECT_EQ(store->referralInfo().value(), std::nullopt);
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
}

}  // namespace
}  // namespace zelvo
