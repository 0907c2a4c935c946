/*
 * Merges backend answers into the published account fields. An answer with a full profile sets the
 * profile, subscription, renewal, card, traffic, identity and device-limit fields; one without it
 * touches only the subscription and the traffic plan. Traffic from a self-info or profile goes
 * through mergeTrafficPlan, which may keep what is already known, while quotas and purchases
 * change selected fields through copyWith. What the store must still do itself comes back in an
 * AccountApplyResult.
 */
#include "app/account/snapshot/account_snapshot_state.h"

#include <limits>

#include "app/account/snapshot/profile_mapping.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

std::optional<std::string> nonEmptyTrimmed(const std::string& text) {
    std::string value = trimmed(text);
    if (value.empty()) return std::nullopt;
    return value;
}

// An unset protobuf number reads as 0, so 0 and negative values count as "not given" and become
// nullopt.
std::optional<std::int64_t> positive(std::int64_t value) {
    if (value < 1) return std::nullopt;
    return value;
}

// Byte counts come from the server as 64-bit numbers; a sum never wraps around.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    // The builtin reports overflow instead of running into undefined signed arithmetic. Two
    // numbers overflow only when they have the same sign, so the sign of `b` alone tells which
    // limit was passed: the maximum plus 1 stays the maximum.
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::string modeOrZelvo5g(const std::string& current) { return current.empty() ? "ZELVO_5G" : current; }

}  // namespace

void AccountSnapshotState::mergeTrafficPlan(const TrafficPlanState& next, bool sourceHasTrafficFields) {
    const TrafficPlanState& current = trafficPlan;
    // This test comes before the one on sourceHasTrafficFields, so a plan worth keeping still
    // takes the new auto top-up flag and a non-empty package list.
    if (shouldKeepTrafficPlan(current, next)) {
        TrafficPlanChanges kept;
        kept.planMode = current.planMode.empty() ? next.planMode : current.planMode;
        kept.trafficAutoTopupEnabled = next.trafficAutoTopupEnabled;
        // An empty list cannot be told from one that was not sent, so it never erases known
        // packages.
        kept.trafficPackages = next.trafficPackages.empty() ? current.trafficPackages : next.trafficPackages;
        trafficPlan = current.copyWith(kept);
        return;
    }
    // Reached only when the plan need not be kept: an answer with no traffic fields may still fill
    // a plan that shows nothing yet, but not replace one that does.
    if (!sourceHasTrafficFields && current.hasTrafficInfo()) return;
    trafficPlan = next;
}

void AccountSnapshotState::applySelfInfoTrafficPlan(const usermanager::GetSelfInfoResponse& selfInfo) {
    mergeTrafficPlan(TrafficPlanState::fromSelfInfo(selfInfo), selfInfoHasTrafficFields(selfInfo));
}

void AccountSnapshotState::applyProfileTrafficPlan(const usermanager::GetMeResponse& profile) {
    mergeTrafficPlan(TrafficPlanState::fromProfile(profile), profileHasTrafficFields(profile));
}

// Id and expiry are overwritten even when the self-info lacks them, which clears the old values.
// The profile, auto renewal, card, identity label and device limit stay as they were.
void AccountSnapshotState::applySelfInfoOnly(const usermanager::GetSelfInfoResponse& selfInfo) {
    subscriptionId = nonEmptyTrimmed(selfInfo.subscription_id());
    subscriptionExpiresAtUnix = positive(selfInfo.subscription_expires_at_unix());
    applySelfInfoTrafficPlan(selfInfo);
}

void AccountSnapshotState::applySubscriptionOf(const usermanager::GetMeResponse& profile,
                                               const usermanager::GetSelfInfoResponse& selfInfo) {
    // Id and expiry fall back separately, so the id may come from the profile and the expiry from
    // the self-info. When neither source has a value, the field is cleared.
    subscriptionId = nonEmptyTrimmed(profile.subscription_id());
    if (!subscriptionId) subscriptionId = nonEmptyTrimmed(selfInfo.subscription_id());
    subscriptionExpiresAtUnix = positive(profile.subscription_expires_at_unix());
    if (!subscriptionExpiresAtUnix) subscriptionExpiresAtUnix = positive(selfInfo.subscription_expires_at_unix());
}

// Compares with the stored label and updates it in one step, so applying the same profile twice
// asks the store to save only once. An empty label keeps the previous one.
std::optional<std::string> AccountSnapshotState::takeIdentityLabelOf(const usermanager::GetMeResponse& profile) {
    std::string label = profileIdentityLabel(profile);
    if (label.empty() || label == identityLabel) return std::nullopt;
    identityLabel = label;
    return label;
}

AccountApplyResult AccountSnapshotState::applySelfInfo(const usermanager::GetSelfInfoResponse& selfInfo,
                                                       const usermanager::GetMeResponse* fetchedProfile,
                                                       std::int64_t nowUnixSeconds) {
    AccountApplyResult result;
    result.refresh.applied = true;
    // A profile that arrived with `success` false is treated like a failed fetch, so its default
    // values cannot overwrite known fields.
    if (fetchedProfile == nullptr || !fetchedProfile->success()) {
        applySelfInfoOnly(selfInfo);
        result.refresh.hasActiveSubscription = selfInfoHasActiveSubscription(selfInfo, nowUnixSeconds);
        return result;
    }
    const usermanager::GetMeResponse& fetched = *fetchedProfile;
    profile = fetched;
    result.analyticsUserId = fetched.user_id();
    applySubscriptionOf(fetched, selfInfo);
    autoRenew = fetched.auto_renew();
    cardBound = fetched.card_bound();
    // One source supplies the whole traffic plan; the two are not mixed field by field.
    if (profileHasTrafficFields(fetched)) {
        applyProfileTrafficPlan(fetched);
    } else {
        applySelfInfoTrafficPlan(selfInfo);
    }
    result.identityToSave = takeIdentityLabelOf(fetched);
    // A profile without this field leaves the last known device-limit state in place.
    if (fetched.has_device_limit_state()) deviceLimitState = fetched.device_limit_state();
    result.refresh.hasActiveSubscription = profileHasActiveSubscription(fetched, nowUnixSeconds) ||
                                           selfInfoHasActiveSubscription(selfInfo, nowUnixSeconds);
    return result;
}

AccountApplyResult AccountSnapshotState::applyClientAppSnapshot(const GetClientAppSnapshotResponse& snapshot,
                                                                const usermanager::GetSelfInfoResponse& selfInfo,
                                                                std::int64_t nowUnixSeconds) {
    AccountApplyResult result;
    result.refresh.applied = true;
    const bool hasProfile = snapshot.has_profile();
    if (!hasProfile) {
        applySelfInfoOnly(selfInfo);
    } else {
        const usermanager::GetMeResponse& snapshotProfile = snapshot.profile();
        profile = snapshotProfile;
        result.analyticsUserId = snapshotProfile.user_id();
        applySubscriptionOf(snapshotProfile, selfInfo);
        // Presence decides, not the value: an explicit false in the snapshot wins over a true in
        // its profile.
        autoRenew = snapshot.has_auto_renew() ? snapshot.auto_renew() : snapshotProfile.auto_renew();
        cardBound = snapshot.has_card_bound() ? snapshot.card_bound() : snapshotProfile.card_bound();
        // No self-info fallback as in applySelfInfo: the self-info made by selfInfoFromAppSnapshot
        // copies its traffic fields from this same profile and would add nothing.
        applyProfileTrafficPlan(snapshotProfile);
        result.identityToSave = takeIdentityLabelOf(snapshotProfile);
        if (snapshot.has_account_device_limit_state()) {
            deviceLimitState = snapshot.account_device_limit_state();
        } else if (snapshotProfile.has_device_limit_state()) {
            deviceLimitState = snapshotProfile.device_limit_state();
        }
    }
    // While the status is unavailable the claimed flag means nothing, so the last known answer
    // stays.
    if (snapshot.channel_reward_status_available()) channelRewardClaimed = snapshot.channel_reward_claimed();
    // An empty plan list keeps both earlier lists.
    if (snapshot.subscriptions_size() > 0) {
        std::vector<SubscriptionPlan> plans = subscriptionPlansOf(snapshot.subscriptions());
        // This copy must come before the move below, which may leave `plans` empty.
        latestSubscriptions = plans;
        if (status != AuthGateStatus::authorized) subscriptions = std::move(plans);
    }
    // Unlike the plan lists, the catalogue is replaced every time, so a snapshot without routes
    // empties it.
    serverCatalogue = serverCatalogueMaps(snapshot.routes());
    // After the profile's traffic plan: the quota's numbers are the newer ones.
    if (snapshot.has_quota()) applyTrafficQuota(snapshot.quota());
    result.refresh.hasActiveSubscription =
        (hasProfile && profileHasActiveSubscription(snapshot.profile(), nowUnixSeconds)) ||
        selfInfoHasActiveSubscription(selfInfo, nowUnixSeconds);
    return result;
}

void AccountSnapshotState::applyTrafficQuota(const XrayTrafficQuotaState& quota) {
    TrafficPlanChanges changes;
    changes.planMode = modeOrZelvo5g(trafficPlan.planMode);
    changes.trafficBalanceBytes = static_cast<std::int64_t>(quota.balance_bytes());
    changes.trafficUsedBytes = static_cast<std::int64_t>(quota.used_bytes());
    changes.trafficTotalBytes = static_cast<std::int64_t>(quota.total_bytes());
    changes.trafficAutoTopupEnabled = quota.traffic_auto_topup_enabled();
    changes.quotaLimitExceeded = quota.quota_limit_exceeded();
    changes.quotaStatus = quotaStatusText(quota.status(), trafficPlan.quotaStatus);
    trafficPlan = trafficPlan.copyWith(changes);
}

void AccountSnapshotState::applyPurchasedTrafficPackage(const PurchaseTrafficPackageWithBalanceResponse& response,
                                                        std::int64_t fallbackCreditedBytes) {
    std::int64_t credited = response.has_package() ? static_cast<std::int64_t>(response.package().credited_bytes()) : 0;
    // The fallback also covers a package that reports less than 1 byte. With no package in the
    // answer, a fallback of 500, a balance of 200 and a total of 1000, the balance becomes 700 and
    // the total 1500.
    if (credited < 1) credited = fallbackCreditedBytes;
    // Nothing credited (or a nonsensical negative count) never lowers the balance.
    const std::int64_t creditedOrNothing = credited >= 1 ? credited : 0;
    // A balance given by the answer is taken as it is; adding the credit to it as well would count
    // the package twice.
    const std::int64_t balance = response.has_traffic_balance_bytes()
                                     ? static_cast<std::int64_t>(response.traffic_balance_bytes())
                                     : saturatingAdd(trafficPlan.trafficBalanceBytes, creditedOrNothing);
    const std::int64_t total = saturatingAdd(trafficPlan.trafficTotalBytes, creditedOrNothing);
    TrafficPlanChanges changes;
    changes.planMode = modeOrZelvo5g(trafficPlan.planMode);
    changes.trafficBalanceBytes = balance;
    changes.trafficTotalBytes = total;
    changes.quotaLimitExceeded = false;
    // With a balance of 0 or less the status text stays as it was.
    if (balance >= 1) changes.quotaStatus = "available";
    trafficPlan = trafficPlan.copyWith(changes);
}

}  // namespace zelvo
