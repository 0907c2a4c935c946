// The account data the account store publishes, and the operations that write backend answers into
// it: the app snapshot, the self-info with or without the full profile, a route quota and a traffic
// package bought from the balance.
//
// Everything here is synchronous and does no I/O. The store fetches (and drops results that arrive
// after a sign-out), applies them here, publishes the fields, and carries out what a result asks of it
// beyond the fields: the analytics user id and the identity label to persist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/account/auth_gate_status.h"
#include "app/account/snapshot/server_catalogue.h"
#include "app/account/snapshot/subscription_plan.h"
#include "app/account/snapshot/traffic_plan.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/xray.pb.h"

namespace zelvo {

struct SelfInfoRefreshResult {
    // False when the account changed while the data was fetched, so that nothing was written.
    bool applied = false;
    bool hasActiveSubscription = false;

    static SelfInfoRefreshResult notApplied() { return {}; }
    bool operator==(const SelfInfoRefreshResult&) const = default;
};

// The outcome of applying a self-info or snapshot, with what the store does besides publishing fields.
struct AccountApplyResult {
    SelfInfoRefreshResult refresh;
    // The profile's user id, for the analytics user id; set whenever a profile was applied.
    std::optional<std::string> analyticsUserId;
    // A new identity label, to be saved as the stored identity; set only when the label changed.
    std::optional<std::string> identityToSave;
};

struct AccountSnapshotState {
    // Read, not written, here: a snapshot's plan list is offered for purchase unless authorized.
    AuthGateStatus status = AuthGateStatus::loading;
    // Plans offered for purchase while the account has no active subscription.
    std::vector<SubscriptionPlan> subscriptions;
    // The last plan list received, in any status.
    std::vector<SubscriptionPlan> latestSubscriptions;
    std::optional<std::string> subscriptionId;
    std::optional<std::int64_t> subscriptionExpiresAtUnix;  // Unix seconds
    std::optional<usermanager::GetMeResponse> profile;
    std::optional<usermanager::DeviceLimitState> deviceLimitState;
    std::optional<bool> channelRewardClaimed;
    std::optional<bool> autoRenew;
    std::optional<bool> cardBound;
    TrafficPlanState trafficPlan;
    // Locations from the last app snapshot.
    std::vector<ServerMap> serverCatalogue;
    // Login or e-mail of the signed-in account.
    std::optional<std::string> identityLabel;

    // Publishes `next` as the traffic plan, except that an answer without byte counts or quota news
    // keeps a known balance (taking only its mode when the current has none, its auto top-up and its
    // packages), and an answer without any traffic field leaves a plan that has something to show.
    void mergeTrafficPlan(const TrafficPlanState& next, bool sourceHasTrafficFields);
    void applySelfInfoTrafficPlan(const usermanager::GetSelfInfoResponse& selfInfo);
    void applyProfileTrafficPlan(const usermanager::GetMeResponse& profile);

    // Subscription id and expiry from the self-info alone, then its traffic plan.
    void applySelfInfoOnly(const usermanager::GetSelfInfoResponse& selfInfo);

    // A self-info with the full profile fetched for it; `fetchedProfile` is null when that fetch failed.
    // A profile with `success` true is applied whole (the self-info fills in what it lacks); otherwise
    // the self-info alone. Always applied.
    AccountApplyResult applySelfInfo(const usermanager::GetSelfInfoResponse& selfInfo,
                                     const usermanager::GetMeResponse* fetchedProfile, std::int64_t nowUnixSeconds);

    // An app snapshot, with `selfInfo` = selfInfoFromAppSnapshot(snapshot). The snapshot's own auto
    // renewal, card and device-limit fields win over its profile's; its route quota is applied after
    // the profile's traffic, so the quota's numbers win. Always applied.
    AccountApplyResult applyClientAppSnapshot(const GetClientAppSnapshotResponse& snapshot,
                                              const usermanager::GetSelfInfoResponse& selfInfo,
                                              std::int64_t nowUnixSeconds);

    // The quota's byte counts, flags and status (an unknown status keeps the current text); a plan
    // without a mode becomes "ZELVO_5G". Included traffic and packages stay.
    void applyTrafficQuota(const XrayTrafficQuotaState& quota);

    // After a successful purchase: credits the package's bytes (or `fallbackCreditedBytes` when the
    // answer does not say) to the total and, unless the answer gives the new balance, to the balance.
    void applyPurchasedTrafficPackage(const PurchaseTrafficPackageWithBalanceResponse& response,
                                      std::int64_t fallbackCreditedBytes);

private:
    void applySubscriptionOf(const usermanager::GetMeResponse& profile,
                             const usermanager::GetSelfInfoResponse& selfInfo);
    std::optional<std::string> takeIdentityLabelOf(const usermanager::GetMeResponse& profile);
};

}  // namespace zelvo
