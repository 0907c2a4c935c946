// Purchases from the balance and the channel bonus on the account store, against the fake backend
// over TLS: what a success changes and refreshes, the refusals that become answers, the failures that
// end the session, one key per purchase (also when it is retried), and the bonus answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/token_store.h"
#include "app/billing/purchases/balance_purchase_answers.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/virtual_clock.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/billing/support/held_answers.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;
using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;
using testing::spinUntil;
using PlanAnswer = usermanager::PurchaseSubscriptionWithBalanceResponse;
using PackageAnswer = PurchaseTrafficPackageWithBalanceResponse;
using BonusAnswer = usermanager::ClaimChannelSubscriptionRewardResponse;

// These names serve both to script the backend and to look up its recorded calls. keysSentTo also
// compares against kPlanCall to choose the request type it decodes.
constexpr const char* kPlanCall = "PurchaseSubscriptionWithBalance";
constexpr const char* kPackageCall = "PurchaseTrafficPackageWithBalance";
// The virtual clock's start, 2024-01-01 00:00:00 UTC, in milliseconds.
constexpr const char* kFirstPlanKey = "subscription-balance-1704067200000";

// The standing answer to an account refresh. Its expiry differs from the 0 that the first test
// puts in the purchase answer, so a test can tell which of the two answers the store's value came
// from.
GetClientAppSnapshotResponse activeSnapshot() {
    GetClientAppSnapshotResponse answer;
    answer.set_success(true);
    auto* profile = answer.mutable_profile();
    profile->set_success(true);
    profile->set_user_id("user-1");
    profile->set_subscription_active(true);
    profile->set_subscription_id("plan-month");
    profile->set_subscription_expires_at_unix(1'800'000'000);
    return answer;
}

// Passing 0 plays a purchase answer that carries no expiry; the store is then expected to take the
// expiry from the account refresh.
PlanAnswer planBought(std::int64_t expiresAt) {
    PlanAnswer answer;
    answer.set_success(true);
    answer.set_subscription_id("plan-month");
    answer.set_expires_at_unix(expiresAt);
    return answer;
}

// Gives each test a signed-in store whose plan list, account snapshot and token refresh already
// work. A test queues its purchase answers on top of these standing handlers, then checks the
// store's values, the calls the backend recorded and the hook names in events.
class BalancePurchasesTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        backend.on<usermanager::ListSubscriptionsRequest, usermanager::ListSubscriptionsResponse>(
            kUserManager, "ListSubscriptions", [](const auto&, const auto&) {
                usermanager::ListSubscriptionsResponse plans;
                plans.set_success(true);
                auto* plan = plans.add_subscriptions();
                plan->set_id("plan-month");
                plan->set_price(299);
                plan->set_plan_mode("ZELVO_5G");
                plan->set_billable(true);
                return plans;
            });
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) { return activeSnapshot(); });
        // Token refresh succeeds by default, so an UNAUTHENTICATED answer leads to a refresh and a
        // second attempt. Tests that want the failure to reach the store therefore queue that
        // error twice.
        backend.on<usermanager::RefreshTokenRequest, usermanager::RefreshTokenResponse>(
            kUserManager, "RefreshToken", [](const auto&, const auto&) {
                usermanager::RefreshTokenResponse session;
                session.set_success(true);
                session.set_access_token("access-2");
                session.set_refresh_token("refresh-2");
                session.set_user_id("user-1");
                return session;
            });
        xray = std::make_unique<XrayConnectionService>(*client);
        AccountStoreHooks hooks;
        // The hooks only write their names down. Tests compare or count these entries to see
        // whether billing was refreshed or the payments were reset.
        hooks.resetPayments = [this] { events.push_back("resetPayments"); };
        hooks.refreshBilling = [this]() -> QCoro::Task<> {
            events.push_back("refreshBilling");
            co_return;
        };
        store = std::make_unique<AccountStore>(AccountStoreDependencies{*client, *xray, preferences, clock, hooks});
        // The tokens go into storage first and the client then loads them from there. In the other
        // order the client would start these tests without this session.
        storeTokens("access-1", "refresh-1", "user-1");
        runTask(client->loadStoredTokens());
    }

    // Returns one key for each recorded call, in the order of the calls. A call other than
    // kPlanCall is decoded as a package request, so the helper fits just these two methods.
    std::vector<std::string> keysSentTo(const char* service, const char* call) const {
        std::vector<std::string> keys;
        for (const auto& c : backend.callsTo(service, call)) {
            if (std::string(call) == kPlanCall)
                keys.push_back(c.requestAs<usermanager::PurchaseSubscriptionWithBalanceRequest>().idempotency_key());
            else
                keys.push_back(c.requestAs<PurchaseTrafficPackageWithBalanceRequest>().idempotency_key());
        }
        return keys;
    }
    // Both halves are needed: the store must report the sign-out, and the access token must be
    // gone from storage too, or the next load could bring the session back.
    bool signedOut() const { return store->isSignedOut() && !storedSession().contains(kAccessTokenKey); }

    // Purchase keys end in this clock's milliseconds. Time moves when a test advances it, which
    // makes the keys exact strings that can be compared.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Declared before the store, which is built from it, so that it is destroyed after the store.
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> store;
    std::vector<std::string> events;
};

TEST_F(BalancePurchasesTest, ABoughtPlanIsTheAccountsAtOnceThenTheBalanceAndTheAccountAreRefreshed) {
    // The three watchers write into one list, because the test is about the order between
    // different values and not just about each final value.
    std::vector<std::string> changes;
    auto watchStatus = store->status().subscribe([&](AuthGateStatus s) { changes.push_back(authGateStatusText(s)); });
    auto watchExpiry = store->subscriptionExpiresAtUnix().subscribe([&](const auto& expiry) {
        changes.push_back(expiry ? "expires " + std::to_string(*expiry) : "expires none");
    });
    auto watchPlans = store->latestSubscriptions().subscribe([&](const auto&) { changes.push_back("plans"); });
    backend.enqueue<PlanAnswer>(kUserManager, kPlanCall, planBought(0));
    const PlanAnswer answer = runTask(store->purchaseSubscriptionWithBalance("plan-month"));
    EXPECT_TRUE(answer.success());
    EXPECT_EQ(keysSentTo(kUserManager, kPlanCall), std::vector<std::string>{kFirstPlanKey});
    EXPECT_EQ(backend.callsTo(kUserManager, kPlanCall)
                  .front()
                  .requestAs<usermanager::PurchaseSubscriptionWithBalanceRequest>()
                  .subscription_id(),
              "plan-month");
    // No expiry in the answer: none until the refresh brings the server's.
    ASSERT_GE(changes.size(), 3u);
    // Only the first three entries are compared, so further changes from the refresh may follow.
    // Subscribing adds no entry of its own, or the list would start with one. There is also no
    // "expires none" among the three: the missing expiry is not announced as a change.
    EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.begin() + 3),
              (std::vector<std::string>{"plans", "AuthGateStatus.authorized", "expires 1800000000"}));
    // Comparing the whole list proves two things at once: billing was refreshed exactly once, and
    // the payments were not reset.
    EXPECT_EQ(events, std::vector<std::string>{"refreshBilling"});
    EXPECT_EQ(store->subscriptionId().value(), "plan-month");
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(backend.callsTo(kXrayManager, "GetClientAppSnapshot").size(), 1u);
}

// One way for a purchase to be refused. The script receives the service and the call as arguments,
// so the same row can be played against both the plan purchase and the package purchase.
struct RefusalCase {
    const char* name;
    std::function<void(testing::FakeBackend&, const char* service, const char* call)> script;
    bool insufficientAnswer;  // the caller gets an answer with insufficientFunds
    const char* message;
    // Either this is empty and the caller gets an answer, or it holds the numeric gRPC code of the
    // thrown error: 16 is UNAUTHENTICATED, 7 is PERMISSION_DENIED and 4 is DEADLINE_EXCEEDED.
    std::optional<int> rethrown;  // else the gRPC status that reaches the caller
    bool endsSession;
};

TEST_F(BalancePurchasesTest, RefusalsBecomeAnswersOrEndTheSessionOrReachTheCaller) {
    const std::vector<RefusalCase> cases = {
        {"insufficient funds in a longer message",
         [](auto& b, auto service, auto call) {
             // The phrase is found inside a longer text and in mixed case. The caller gets the
             // server's message with the outer spaces cut but its capitals kept.
             b.enqueueError(service, call, grpc::StatusCode::FAILED_PRECONDITION, " Payment refused: INSUFFICIENT Funds ");
         },
         true, "Payment refused: INSUFFICIENT Funds", std::nullopt, false},
        {"insufficient funds without a message",
         [](auto& b, auto service, auto call) {
             b.enqueueError(service, call, grpc::StatusCode::FAILED_PRECONDITION, "insufficient funds");
         },
         true, "insufficient funds", std::nullopt, false},
        {"status 16 after the refresh",
         [](auto& b, auto service, auto call) {
             // The first error sets off the token refresh, and the second meets the repeated call
             // made with the new token. Only after that second refusal does the session end.
             b.enqueueError(service, call, grpc::StatusCode::UNAUTHENTICATED, "token expired");
             b.enqueueError(service, call, grpc::StatusCode::UNAUTHENTICATED, "token expired");
         },
         false, "", 16, true},
        {"a revoked device",
         [](auto& b, auto service, auto call) {
             // This ends the session at once, with a single queued error: a new token would not
             // help a device that has been revoked.
             b.enqueueError(service, call, grpc::StatusCode::PERMISSION_DENIED, "account_device_revoked");
         },
         false, "", 7, true},
        {"a deadline",
         [](auto& b, auto service, auto call) {
             // A deadline says nothing about the session or about whether the purchase went
             // through, so the error reaches the caller and the user stays signed in.
             b.enqueueError(service, call, grpc::StatusCode::DEADLINE_EXCEEDED, "deadline");
         },
         false, "", 4, false},
    };
    // Each of the five rows runs for both kinds of purchase, ten runs in all, which holds the two
    // methods to the same rules.
    for (const bool plan : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(plan ? "plan: " : "package: ") + c.name);
            // An earlier row may have signed the user out, so each run puts the session back and
            // empties events. Without this the next purchase would be answered as unauthorized,
            // and the counts below would add up over the rows.
            storeTokens("access-1", "refresh-1", "user-1");
            runTask(client->loadStoredTokens());
            events.clear();
            const char* service = plan ? kUserManager : kXrayManager;
            const char* call = plan ? kPlanCall : kPackageCall;
            c.script(backend, service, call);
            std::optional<int> status;
            // The starting values are the opposite of what a refusal must give. If no answer came
            // back, success would still be true and the checks for insufficient funds would fail.
            bool success = true, insufficient = false;
            std::string code, message;
            try {
                if (plan) {
                    const auto answer = runTask(store->purchaseSubscriptionWithBalance("plan-month"));
                    success = answer.success();
                    insufficient = answer.insufficient_funds();
                    code = answer.error_code();
                    message = answer.message();
                } else {
                    const auto answer = runTask(store->purchaseTrafficPackageWithBalance(1024, "gb-10"));
                    success = answer.success();
                    insufficient = answer.insufficient_funds();
                    code = answer.error_code();
                    message = answer.message();
                }
            } catch (const GrpcError& error) {
                // The status stays empty when an answer is returned, so one comparison below
                // covers both outcomes. An exception of another type is not caught here and fails
                // the test.
                status = error.code();
            }
            EXPECT_EQ(status, c.rethrown);
            if (c.insufficientAnswer) {
                EXPECT_FALSE(success);
                EXPECT_TRUE(insufficient);
                EXPECT_EQ(code, "insufficient_funds");
                EXPECT_EQ(message, c.message);
            }
            EXPECT_EQ(signedOut(), c.endsSession);
            // The payments are reset together with the end of the session, once, and not for a
            // refusal that leaves the user signed in.
            EXPECT_EQ(std::count(events.begin(), events.end(), "resetPayments"), c.endsSession ? 1 : 0);
            EXPECT_EQ(std::count(events.begin(), events.end(), "refreshBilling"), 0);
        }
    }
}

TEST_F(BalancePurchasesTest, WithoutASessionNothingIsSentAndTheAnswerSaysUnauthorized) {
    // Clearing the client's tokens takes the session away before any purchase starts, so the store
    // has to notice this itself and not learn it from the server.
    runTask(client->clearTokens());
    const PlanAnswer plan = runTask(store->purchaseSubscriptionWithBalance("plan-month"));
    EXPECT_FALSE(plan.success());
    EXPECT_EQ(plan.error_code(), "unauthorized");
    EXPECT_EQ(plan.message(), "unauthorized");
    // The field must be unset, not merely false, so that a missing session cannot be mistaken for
    // an answer about the balance.
    EXPECT_FALSE(plan.has_insufficient_funds());
    const PackageAnswer package = runTask(store->purchaseTrafficPackageWithBalance(1024, "gb-10"));
    EXPECT_EQ(package.error_code(), "unauthorized");
    EXPECT_EQ(backend.callsTo(kUserManager, kPlanCall).size() + backend.callsTo(kXrayManager, kPackageCall).size(), 0u);
    // Each of the two attempts without a session resets the payments, hence two entries.
    EXPECT_EQ(std::count(events.begin(), events.end(), "resetPayments"), 2);
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
}

// The key is formed at the first attempt from the clock's milliseconds and kept for that purchase
// until a definite answer arrives. A timeout leaves it open whether money was taken, and sending
// the old key again lets the server recognise the repeat.
TEST_F(BalancePurchasesTest, APurchaseRetriedAfterAnUnknownOutcomeCarriesTheSameKey) {
    backend.enqueueError(kUserManager, kPlanCall, grpc::StatusCode::UNAVAILABLE, "connection reset");
    EXPECT_THROW(runTask(store->purchaseSubscriptionWithBalance("plan-month")), GrpcError);
    clock->advance(5s);
    backend.enqueueError(kUserManager, kPlanCall, grpc::StatusCode::DEADLINE_EXCEEDED, "deadline");
    EXPECT_THROW(runTask(store->purchaseSubscriptionWithBalance("plan-month")), GrpcError);
    clock->advance(5s);
    // Another plan is another purchase.
    backend.enqueue<PlanAnswer>(kUserManager, kPlanCall, planBought(1'800'000'000));
    // Bought 10 s after the start, this plan gets a key ending in 210000. The open key of
    // plan-month is left alone, and its retry right afterwards still carries the first key.
    runTask(store->purchaseSubscriptionWithBalance("plan-year"));
    backend.enqueue<PlanAnswer>(kUserManager, kPlanCall, planBought(1'800'000'000));
    runTask(store->purchaseSubscriptionWithBalance("plan-month"));
    // Answered: the next purchase is a new one.
    clock->advance(5s);
    backend.enqueue<PlanAnswer>(kUserManager, kPlanCall, planBought(1'800'000'000));
    runTask(store->purchaseSubscriptionWithBalance("plan-month"));
    // In order: two failed attempts with one key, the other plan with its own, the successful
    // retry with the first key again, and at 15 s a fresh key ending in 215000, because the
    // success closed the earlier purchase.
    EXPECT_EQ(keysSentTo(kUserManager, kPlanCall),
              (std::vector<std::string>{kFirstPlanKey, kFirstPlanKey, "subscription-balance-1704067210000",
                                        kFirstPlanKey, "subscription-balance-1704067215000"}));

    // A definite refusal lets the key go too; the same holds for packages.
    backend.enqueueError(kXrayManager, kPackageCall, grpc::StatusCode::UNAVAILABLE, "connection reset");
    // The spaces around the id do not make it another purchase: the retry below with "gb-10"
    // carries the same key.
    EXPECT_THROW(runTask(store->purchaseTrafficPackageWithBalance(1024, " gb-10 ")), GrpcError);
    clock->advance(1s);
    backend.enqueueError(kXrayManager, kPackageCall, grpc::StatusCode::FAILED_PRECONDITION, "insufficient funds");
    runTask(store->purchaseTrafficPackageWithBalance(1024, "gb-10"));
    clock->advance(1s);
    backend.enqueueError(kXrayManager, kPackageCall, grpc::StatusCode::FAILED_PRECONDITION, "insufficient funds");
    // The refusal one second earlier was definite, so this attempt gets a new key: 215000 for the
    // first two calls, then 217000 after two advances of 1 s.
    runTask(store->purchaseTrafficPackageWithBalance(1024, "gb-10"));
    EXPECT_EQ(keysSentTo(kXrayManager, kPackageCall),
              (std::vector<std::string>{"traffic-package-balance-1704067215000",
                                        "traffic-package-balance-1704067215000",
                                        "traffic-package-balance-1704067217000"}));
}

// The backend holds the first call open, so the second purchase surely starts while the first is
// running and does not depend on timing.
TEST_F(BalancePurchasesTest, ASecondPurchaseWhileOneRunsSendsNothingAndSharesItsAnswer) {
    auto held = testing::holdAnswers<usermanager::PurchaseSubscriptionWithBalanceRequest, PlanAnswer>(
        backend, kUserManager, kPlanCall, {planBought(1'800'000'000)});
    auto first = store->purchaseSubscriptionWithBalance("plan-month");
    // Waits until the request has reached the server. Were the answer released and handled before
    // the second call, the two purchases would run one after the other and nothing would be
    // shared.
    ASSERT_TRUE(held->waitForArrivals(1));
    auto second = store->purchaseSubscriptionWithBalance("plan-month");
    held->releaseOne();
    // The tasks are moved because a task has one owner. The second is awaited first, which shows
    // that it completes with the shared answer although it sent no request.
    EXPECT_TRUE(runTask(std::move(second)).success());
    EXPECT_TRUE(runTask(std::move(first)).success());
    EXPECT_EQ(backend.callsTo(kUserManager, kPlanCall).size(), 1u);
    // Sharing covers the follow-up work as well: two callers, one request and one billing refresh.
    EXPECT_EQ(std::count(events.begin(), events.end(), "refreshBilling"), 1);
}

TEST_F(BalancePurchasesTest, APurchaseAnsweredAfterASignOutChangesNothing) {
    auto held = testing::holdAnswers<usermanager::PurchaseSubscriptionWithBalanceRequest, PlanAnswer>(
        backend, kUserManager, kPlanCall, {planBought(1'800'000'000)});
    auto buying = store->purchaseSubscriptionWithBalance("plan-month");
    ASSERT_TRUE(held->waitForArrivals(1));
    // The sign-out falls between the request's arrival and its answer. The caller still learns
    // that the purchase succeeded, but the store must not put the plan into an account that is no
    // longer signed in.
    runTask(store->logout());
    held->releaseOne();
    EXPECT_TRUE(runTask(std::move(buying)).success());
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
    EXPECT_FALSE(store->subscriptionId().value());
    EXPECT_EQ(std::count(events.begin(), events.end(), "refreshBilling"), 0);
}

TEST_F(BalancePurchasesTest, ABoughtPackageCreditsItsBytesThenRefreshes) {
    PackageAnswer bought;
    bought.set_success(true);  // no package and no new balance in the answer
    backend.enqueue<PackageAnswer>(kXrayManager, kPackageCall, bought);
    // Replaces the working snapshot from the set-up. A good snapshot could bring its own traffic
    // balance and hide whether the purchase itself had credited the bytes.
    backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
        kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) {
            GetClientAppSnapshotResponse failed;  // the refresh keeps what the purchase did
            failed.set_success(false);
            return failed;
        });
    // The other source of account data fails as well, so the balance checked below can come only
    // from the purchase.
    backend.enqueueError(kUserManager, "GetSelfInfo", grpc::StatusCode::UNAVAILABLE, "down");
    const std::int64_t before = store->trafficPlan().value().trafficBalanceBytes;
    // The answer names no new balance, so the store adds the size the caller passed:
    // 10,737,418,240 bytes, which is 10 × 1024³.
    runTask(store->purchaseTrafficPackageWithBalance(10'737'418'240, "gb-10"));
    // Measured against the balance before the purchase, so the check does not depend on what the
    // account starts with.
    EXPECT_EQ(store->trafficPlan().value().trafficBalanceBytes, before + 10'737'418'240);
    EXPECT_EQ(events, std::vector<std::string>{"refreshBilling"});
    EXPECT_EQ(backend.callsTo(kUserManager, "GetSelfInfo").size(), 1u);
    EXPECT_EQ(
        backend.callsTo(kXrayManager, kPackageCall).front().requestAs<PurchaseTrafficPackageWithBalanceRequest>().package_id(),
        "gb-10");
}

// A claimed bonus is followed by more requests, for the account snapshot and the referral info,
// which is why those calls have standing answers here. A refused bonus starts no account refresh.
TEST_F(BalancePurchasesTest, BonusAnswersMarkTheBonusClaimedOrComeBackAsReceived) {
    backend.on<usermanager::GetChannelSubscriptionRewardStatusRequest,
               usermanager::GetChannelSubscriptionRewardStatusResponse>(
        kUserManager, "GetChannelSubscriptionRewardStatus", [](const auto&, const auto&) {
            usermanager::GetChannelSubscriptionRewardStatusResponse status;
            status.set_success(true);
            status.set_claimed(true);
            return status;
        });
    backend.on<usermanager::GetReferralInfoRequest, usermanager::GetReferralInfoResponse>(
        kUserManager, "GetReferralInfo", [](const auto&, const auto&) {
            usermanager::GetReferralInfoResponse info;
            info.set_success(true);
            info.set_referral_code("REF1");
            return info;
        });
    struct Case {
        const char* name;
        bool success;
        const char* code;
        const char* message;
        bool answerSuccess;
        bool claimed;  // the account store's flag afterwards
    };
    // "Already claimed" counts as success for the caller. It is recognised by the code, ignoring
    // case and outer spaces, or by words inside the message when the code says something else, as
    // with "conflict".
    const Case cases[] = {
        {"granted", true, "", "", true, true},
        {"already claimed, by code", false, " Channel_Reward_Already_Claimed ", "", true, true},
        {"already claimed, by message", false, "conflict", "Reward ALREADY claimed before", true, true},
        {"telegram required", false, "telegram_account_required", "link telegram", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are emptied before each row, so that a flag or referral info left by an
        // earlier row cannot make this one pass.
        store->setChannelRewardClaimed(std::nullopt);
        store->setReferralInfo(std::nullopt);
        // The backend keeps its calls across rows, so the row's own refreshes are the difference
        // between two counts.
        const std::size_t refreshes = backend.callsTo(kXrayManager, "GetClientAppSnapshot").size();
        BonusAnswer answer;
        answer.set_success(c.success);
        answer.set_claimed(c.success);
        answer.set_error_code(c.code);
        answer.set_message(c.message);
        backend.enqueue<BonusAnswer>(kUserManager, "ClaimChannelSubscriptionReward", answer);
        const BonusAnswer got = runTask(store->claimChannelSubscriptionReward());
        EXPECT_EQ(got.success(), c.answerSuccess);
        // When a refusal is turned into a success, the claimed field still comes back false as the
        // server sent it. Callers who need to know whether the bonus is taken must read the
        // store's flag.
        EXPECT_FALSE(!c.success && got.claimed());
        EXPECT_EQ(got.error_code(), c.code);
        EXPECT_EQ(got.message(), c.message);
        // A refusal leaves the flag empty instead of setting it to false: the answer did not say
        // that the bonus is still unclaimed.
        EXPECT_EQ(store->channelRewardClaimed().value(), c.claimed ? std::optional(true) : std::nullopt);
        EXPECT_EQ(backend.callsTo(kXrayManager, "GetClientAppSnapshot").size() - refreshes, c.claimed ? 1u : 0u);
        if (c.claimed) {
            // The referral info may arrive after the claim's own task has ended, so the test runs
            // the event loop until it is there. This also keeps it from landing in the next row,
            // after the values were emptied.
            ASSERT_TRUE(spinUntil([&] { return store->referralInfo().value().has_value(); }));
        }
    }
    // A failed call reaches the caller and ends no session.
    backend.enqueueError(kUserManager, "ClaimChannelSubscriptionReward", grpc::StatusCode::UNAUTHENTICATED, "expired");
    backend.enqueueError(kUserManager, "ClaimChannelSubscriptionReward", grpc::StatusCode::UNAUTHENTICATED, "expired");
    EXPECT_THROW(runTask(store->claimChannelSubscriptionReward()), GrpcError);
    EXPECT_TRUE(store->hasSession());
}

TEST(ChannelRewardTextsTest, RefusedBonusCodesHaveTheirTextInEachLanguage) {
    struct Case {
        AppLanguage language;
        const char* code;
        const char* text;
    };
    // Codes match without regard to case or outer spaces. The Arabic row passes a known code and
    // still expects the general try-again text, so a language may lack the specific one. An empty
    // code gets the general text too.
    const Case cases[] = {
        {AppLanguage::en, " telegram_account_required ", "Link or sign in with Telegram first."},
        {AppLanguage::ru, "telegram_channel_subscription_required",
         "Подпишитесь на Zelvo News, затем вернитесь и попробуйте снова."},
        {AppLanguage::zh, "telegram_account_required", "请先绑定或使用 Telegram 登录。"},
        {AppLanguage::ar, "TELEGRAM_ACCOUNT_REQUIRED", "تعذر تطبيق مكافأة 3 أيام. حاول مرة أخرى بعد قليل."},
        {AppLanguage::en, "", "Could not grant the 3-day bonus. Try again in a moment."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(channelRewardErrorText(lookupAppLocalizations(c.language), c.code), QString::fromUtf8(c.text));
    }
}

}  // namespace
}  // namespace zelvo
