// Purchases from the balance and the channel bonus.
#include "app/account/store/account_store.h"

#include "app/api/errors/error_codes.h"
#include "app/billing/payments/billing_predicates.h"
#include "app/billing/purchases/balance_purchase_answers.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// The message of a purchase refused for lack of money, when the failure is one.
std::optional<std::string> insufficientFundsMessage(const std::exception_ptr& failure) {
    // Other kinds of failure, such as a local error, are never taken for lack of money.
    const auto* grpc = errorAs<GrpcError>(failure);
    if (!grpc) return std::nullopt;
    const std::string message = trimmed(grpc->message());
    const std::string code = errorCodeOf(Failure(failure)).value_or("");
    if (!isInsufficientFundsError(code, message)) return std::nullopt;
    // The caller uses the presence of a text as the sign of lack of money, so a failure recognised
    // by its code alone still needs one.
    return message.empty() ? std::string("insufficient funds") : message;
}

}  // namespace

// Signs the user out when the failure shows that the session has ended. The purchase steps wait
// for this before they rethrow, so the caller sees the failure after the logout is done.
QCoro::Task<> AccountStore::endSessionIfPurchaseEndedIt(std::exception_ptr failure) {
    const auto* grpc = errorAs<GrpcError>(failure);
    // Code 16 is enough by itself; for other codes isSessionEndingError decides. Any other failure
    // leaves the session as it is.
    if (!grpc || (grpc->code() != 16 && !isSessionEndingError(*grpc))) co_return;
    auto signingOut = logout();
    co_await std::move(signingOut);
}

QCoro::Task<usermanager::PurchaseSubscriptionWithBalanceResponse> AccountStore::purchaseSubscriptionWithBalance(
    std::string planId) {
    // Copied first because planId is moved into the lambda within the same argument list, where
    // the order of evaluation is not fixed.
    const std::string item = planId;
    // The steps take the plan by value, so it lives in their own coroutine frame and does not
    // depend on the lambda while they wait.
    return subscriptionPurchases_.run(generation_, item, *clock_, [this, planId = std::move(planId)](std::string key) {
        return purchaseSubscriptionSteps(planId, std::move(key));
    });
}

QCoro::Task<usermanager::PurchaseSubscriptionWithBalanceResponse> AccountStore::purchaseSubscriptionSteps(
    std::string planId, std::string key) {
    const auto alive = alive_.token();
    // The tokens are loaded before isSignedOut() is asked. A failed load is not caught here and
    // ends the purchase before anything is bought.
    auto loading = subscriptionsRepository_.loadStoredTokens();
    co_await std::move(loading);
    if (!alive) throw StateError("the account store is gone");
    if (isSignedOut()) {
        auto signingOut = logout();
        co_await std::move(signingOut);
        // A signed-out user gets a refusal as an ordinary answer, not an exception, and no
        // purchase is sent.
        co_return insufficientFundsSubscriptionResponse("unauthorized", "unauthorized", false);
    }
    const std::uint64_t generation = generation_;
    auto buying = subscriptionsRepository_.purchaseSubscriptionWithBalance(std::move(key), planId);
    auto outcome = co_await settle(std::move(buying));
    if (!alive) co_return std::move(outcome).value();
    if (!outcome.ok()) {
        // Lack of money becomes an answer the caller can show; the remaining failures are thrown
        // on, after a possible logout.
        if (auto message = insufficientFundsMessage(outcome.error()))
            co_return insufficientFundsSubscriptionResponse("insufficient_funds", *message, true);
        auto ending = endSessionIfPurchaseEndedIt(outcome.error());
        co_await std::move(ending);
        outcome.rethrow();
    }
    usermanager::PurchaseSubscriptionWithBalanceResponse answer = std::move(outcome).value();
    // Bought for the account that asked: after a sign-out or another sign-in it is not applied here.
    if (!answer.success() || generation_ != generation) co_return answer;
    subscriptionId_.set(planId);
    // An expiry below 1 means that none was given: 0 is kept as an empty value, 1 and above as the
    // time itself.
    subscriptionExpiresAtUnix_.set(answer.expires_at_unix() >= 1 ? std::optional(answer.expires_at_unix())
                                                                 : std::nullopt);
    if (latestSubscriptions_.value().empty()) {
        auto plans = loadSubscriptions();
        co_await std::move(plans);
        if (!alive) co_return answer;
    }
    subscriptions_.set({});
    networkError_.set(std::nullopt);
    // Access is opened from the purchase answer itself, before the refreshes below, which may be
    // slow or fail.
    status_.set(AuthGateStatus::authorized);
    // Failures of this refresh and of the next are swallowed, so neither can make a paid purchase
    // look failed.
    auto billing = refreshBillingAccountQuietly();
    co_await std::move(billing);
    if (!alive) co_return answer;
    auto account = refreshAfterPurchase();
    co_await std::move(account);
    co_return answer;
}

QCoro::Task<PurchaseTrafficPackageWithBalanceResponse> AccountStore::purchaseTrafficPackageWithBalance(
    std::int64_t creditedBytes, std::string packageId) {
    // Trimmed only for telling purchases apart: " a " and "a" count as the same item, while the
    // request carries the id as it was passed.
    const std::string item = trimmed(packageId);
    return packagePurchases_.run(generation_, item, *clock_,
                                 [this, creditedBytes, packageId = std::move(packageId)](std::string key) {
                                     return purchaseTrafficPackageSteps(creditedBytes, packageId, std::move(key));
                                 });
}

QCoro::Task<PurchaseTrafficPackageWithBalanceResponse> AccountStore::purchaseTrafficPackageSteps(
    std::int64_t creditedBytes, std::string packageId, std::string key) {
    const auto alive = alive_.token();
    auto loading = subscriptionsRepository_.loadStoredTokens();
    co_await std::move(loading);
    if (!alive) throw StateError("the account store is gone");
    if (isSignedOut()) {
        auto signingOut = logout();
        co_await std::move(signingOut);
        co_return purchaseTrafficPackageFailure("unauthorized", "unauthorized");
    }
    const std::uint64_t generation = generation_;
    auto buying = trafficPackagesRepository_.purchaseTrafficPackageWithBalance(std::move(key), packageId);
    auto outcome = co_await settle(std::move(buying));
    if (!alive) co_return std::move(outcome).value();
    if (!outcome.ok()) {
        // Sorted as for a subscription: lack of money is answered, other failures are rethrown.
        if (auto message = insufficientFundsMessage(outcome.error()))
            co_return purchaseTrafficPackageFailure("insufficient_funds", *message, true);
        auto ending = endSessionIfPurchaseEndedIt(outcome.error());
        co_await std::move(ending);
        outcome.rethrow();
    }
    PurchaseTrafficPackageWithBalanceResponse answer = std::move(outcome).value();
    if (!answer.success() || generation_ != generation) co_return answer;
    // The state is read, changed and published without a wait in between, so no update made by
    // another coroutine can be overwritten.
    AccountSnapshotState state = snapshotState();
    state.applyPurchasedTrafficPackage(answer, creditedBytes);
    publish(state);
    auto billing = refreshBillingAccountQuietly();
    co_await std::move(billing);
    if (!alive) co_return answer;
    auto account = refreshAfterPurchase();
    co_await std::move(account);
    co_return answer;
}

QCoro::Task<usermanager::ClaimChannelSubscriptionRewardResponse> AccountStore::claimChannelSubscriptionReward() {
    const auto alive = alive_.token();
    auto claiming = subscriptionsRepository_.claimChannelSubscriptionReward();
    usermanager::ClaimChannelSubscriptionRewardResponse answer = co_await std::move(claiming);
    if (!alive) co_return answer;
    const bool alreadyClaimed = isRewardAlreadyClaimed(answer);
    // A reward claimed earlier goes on like a success, because the account is in the state the
    // user asked for.
    if (!answer.success() && !alreadyClaimed) co_return answer;
    // Set before the refresh so that the claim shows at once; loadChannelRewardStatus then
    // replaces it if its own load succeeds.
    channelRewardClaimed_.set(true);
    auto refreshing = refreshSession();
    co_await std::move(refreshing);
    if (!alive) co_return answer;
    auto status = loadChannelRewardStatus();
    co_await std::move(status);
    if (!alive) co_return answer;
    // Not awaited, so the caller does not wait for the referral numbers. The check above makes
    // sure the store still exists when this is captured.
    spawn([this] { return loadReferralInfo(); }, "AccountStore.loadReferralInfo");
    // The refusal is turned into the answer for an already claimed reward, with its original code
    // and message kept.
    if (!answer.success()) co_return alreadyClaimedRewardResponse(answer.error_code(), answer.message());
    co_return answer;
}

QCoro::Task<> AccountStore::refreshBillingAccountQuietly() {
    auto refreshing = refreshBilling();
    // The outcome is dropped on purpose: settle turns a thrown failure into a value, and nobody
    // reads it.
    co_await settle(std::move(refreshing));
}

QCoro::Task<> AccountStore::refreshAfterPurchase() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    // The captures of a coroutine lambda belong to the lambda object, not to its coroutine frame.
    // The named local keeps that object in existence until the wait below ends.
    auto steps = [this, generation, alive]() -> QCoro::Task<> {
        auto snapshot = refreshFromAppSnapshot(generation);
        const auto applied = co_await std::move(snapshot);
        // The self info is fetched only when the snapshot could not be applied, so usually one
        // source is enough.
        if (applied || !alive) co_return;
        auto fetching = fetchSelfInfo();
        usermanager::GetSelfInfoResponse selfInfo = co_await std::move(fetching);
        // Checked again because the account may have changed during the second request; a refused
        // answer changes nothing.
        if (!alive || generation_ != generation || !selfInfo.success()) co_return;
        auto applying = applySelfInfo(generation, std::move(selfInfo));
        co_await std::move(applying);
    };
    auto outcome = co_await settle(steps);
    // The purchase has gone through by now, so a failed refresh is not left standing as a network
    // error.
    if (!outcome.ok() && alive) clearNetworkError();
}

}  // namespace zelvo
