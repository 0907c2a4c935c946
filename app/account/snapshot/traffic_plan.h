// The traffic side of an account: included traffic, balance and use, the quota status, and the traffic
// packages on offer, built from the self-info, the profile or a route quota.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/facades/traffic_package_view.h"
#include "app/api/schema/xray.pb.h"

namespace zelvo {

// The fields TrafficPlanState::copyWith may replace; an unset field keeps the plan's value. The two
// included-traffic fields are always copied.
struct TrafficPlanChanges {
    std::optional<std::string> planMode;
    std::optional<std::int64_t> trafficBalanceBytes;
    std::optional<std::int64_t> trafficUsedBytes;
    std::optional<std::int64_t> trafficTotalBytes;
    std::optional<bool> trafficAutoTopupEnabled;
    std::optional<bool> quotaLimitExceeded;
    std::optional<std::string> quotaStatus;
    std::optional<std::vector<TrafficPackageView>> trafficPackages;
};

// A default-constructed plan is the empty plan: both texts "", all numbers 0, both flags false and no
// packages.
struct TrafficPlanState {
    std::string planMode;
    std::int64_t includedTrafficGb = 0;
    std::int64_t includedTrafficBytes = 0;
    std::int64_t trafficBalanceBytes = 0;
    std::int64_t trafficUsedBytes = 0;
    std::int64_t trafficTotalBytes = 0;
    bool trafficAutoTopupEnabled = false;
    bool quotaLimitExceeded = false;
    // "available", "low", "exhausted", "not_billable", or whatever text the server sent.
    std::string quotaStatus;
    std::vector<TrafficPackageView> trafficPackages;

    static const TrafficPlanState& empty();
    // Included traffic stays 0: the self-info does not carry it.
    static TrafficPlanState fromSelfInfo(const usermanager::GetSelfInfoResponse& selfInfo);
    static TrafficPlanState fromProfile(const usermanager::GetMeResponse& profile);

    TrafficPlanState copyWith(const TrafficPlanChanges& changes) const;
    // Whether there is anything to show: a "ZELVO_5G" plan, any positive byte count, an exceeded quota
    // or packages on offer.
    bool hasTrafficInfo() const;

    bool operator==(const TrafficPlanState&) const = default;
};

// Whether the message carries any traffic field at all (set in the decoded message, or packages).
bool selfInfoHasTrafficFields(const usermanager::GetSelfInfoResponse& selfInfo);
bool profileHasTrafficFields(const usermanager::GetMeResponse& profile);

// True when a plan with byte counts would be replaced by one that has none and says nothing about the
// quota (status blank, "unavailable" or "not_billable", not exceeded): such an answer is kept from
// wiping a known balance.
bool shouldKeepTrafficPlan(const TrafficPlanState& current, const TrafficPlanState& next);

// "available", "low", "exhausted" or "not_billable"; the current text for any other status.
std::string quotaStatusText(XrayQuotaStatus status, const std::string& currentText);

}  // namespace zelvo
