/*
 * Builds the traffic plan from either account message and decides when a newer plan may replace
 * the current one. One template reads the fields both messages share, and the profile then adds
 * its included traffic on top. The presence checks look at the message itself, while the later
 * decisions look at the plan's values, where a field that was not sent and one sent as 0 look the
 * same.
 */
#include "app/account/snapshot/traffic_plan.h"

#include "engine/core/text.h"

namespace zelvo {
namespace {

// The plan stores signed counts. A value above the signed 64-bit maximum turns negative, so 2^64 -
// 1 becomes -1, which hasByteCounts does not take for a count.
std::int64_t asSigned(std::uint64_t value) { return static_cast<std::int64_t>(value); }

template <class Actions>
std::vector<TrafficPackageView> packagesOf(const Actions& actions) {
    std::vector<TrafficPackageView> packages;
    packages.reserve(static_cast<std::size_t>(actions.size()));
    for (const auto& action : actions) packages.push_back(TrafficPackageView::fromAction(action));
    return packages;
}

// The fields that the self-info and the profile share, under the same names.
template <class Message>
TrafficPlanState commonPlanOf(const Message& message) {
    // Both included-traffic fields stay 0 here; fromProfile fills them afterwards.
    TrafficPlanState plan;
    plan.planMode = message.plan_mode();
    plan.trafficBalanceBytes = asSigned(message.traffic_balance_bytes());
    plan.trafficUsedBytes = asSigned(message.traffic_used_bytes());
    plan.trafficTotalBytes = asSigned(message.traffic_total_bytes());
    plan.trafficAutoTopupEnabled = message.traffic_auto_topup_enabled();
    plan.quotaLimitExceeded = message.quota_limit_exceeded();
    plan.quotaStatus = message.quota_status();
    plan.trafficPackages = packagesOf(message.traffic_package_actions());
    return plan;
}

// A field sent as 0, false or "" still counts as present. The package list is repeated and has no
// presence flag, so its size is tested instead.
template <class Message>
bool hasCommonTrafficFields(const Message& message) {
    return message.has_plan_mode() || message.has_traffic_balance_bytes() || message.has_traffic_used_bytes() ||
           message.has_traffic_total_bytes() || message.has_traffic_auto_topup_enabled() ||
           message.has_quota_limit_exceeded() || message.has_quota_status() ||
           message.traffic_package_actions_size() > 0;
}

bool hasByteCounts(const TrafficPlanState& plan) {
    return plan.trafficBalanceBytes >= 1 || plan.trafficUsedBytes >= 1 || plan.trafficTotalBytes >= 1;
}

}  // namespace

const TrafficPlanState& TrafficPlanState::empty() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TrafficPlanState plan;
    return plan;
}

TrafficPlanState TrafficPlanState::fromSelfInfo(const usermanager::GetSelfInfoResponse& selfInfo) {
    return commonPlanOf(selfInfo);
}

TrafficPlanState TrafficPlanState::fromProfile(const usermanager::GetMeResponse& profile) {
    TrafficPlanState plan = commonPlanOf(profile);
    plan.includedTrafficGb = profile.included_traffic_gb();
    plan.includedTrafficBytes = profile.included_traffic_bytes();
    return plan;
}

// A set change wins even when it holds 0, false, "" or an empty list; only an unset one leaves the
// old value.
TrafficPlanState TrafficPlanState::copyWith(const TrafficPlanChanges& changes) const {
    TrafficPlanState next = *this;
    if (changes.planMode) next.planMode = *changes.planMode;
    if (changes.trafficBalanceBytes) next.trafficBalanceBytes = *changes.trafficBalanceBytes;
    if (changes.trafficUsedBytes) next.trafficUsedBytes = *changes.trafficUsedBytes;
    if (changes.trafficTotalBytes) next.trafficTotalBytes = *changes.trafficTotalBytes;
    if (changes.trafficAutoTopupEnabled) next.trafficAutoTopupEnabled = *changes.trafficAutoTopupEnabled;
    if (changes.quotaLimitExceeded) next.quotaLimitExceeded = *changes.quotaLimitExceeded;
    if (changes.quotaStatus) next.quotaStatus = *changes.quotaStatus;
    if (changes.trafficPackages) next.trafficPackages = *changes.trafficPackages;
    return next;
}

bool TrafficPlanState::hasTrafficInfo() const {
    return trimmedUpper(planMode) == "ZELVO_5G" || hasByteCounts(*this) || quotaLimitExceeded ||
           !trafficPackages.empty();
}

bool selfInfoHasTrafficFields(const usermanager::GetSelfInfoResponse& selfInfo) {
    return hasCommonTrafficFields(selfInfo);
}

bool profileHasTrafficFields(const usermanager::GetMeResponse& profile) {
    return hasCommonTrafficFields(profile) || profile.has_included_traffic_gb() ||
           profile.has_included_traffic_bytes();
}

bool shouldKeepTrafficPlan(const TrafficPlanState& current, const TrafficPlanState& next) {
    // With no positive count in the current plan there is nothing to protect, so the next plan is
    // taken.
    if (!hasByteCounts(current)) return false;
    if (next.trafficBalanceBytes > 0 || next.trafficUsedBytes > 0 || next.trafficTotalBytes > 0) return false;
    if (next.quotaLimitExceeded) return false;
    const std::string status = foldCase(trim(next.quotaStatus));
    // With a known balance of 500 and a next plan of all zeros, "Unavailable" gives true and the
    // old plan stays, while "exhausted" gives false, because that zero is a real answer.
    return status.empty() || status == "unavailable" || status == "not_billable";
}

std::string quotaStatusText(XrayQuotaStatus status, const std::string& currentText) {
    switch (status) {
        case XRAY_QUOTA_STATUS_AVAILABLE: return "available";
        case XRAY_QUOTA_STATUS_LOW: return "low";
        case XRAY_QUOTA_STATUS_EXHAUSTED: return "exhausted";
        case XRAY_QUOTA_STATUS_NOT_BILLABLE: return "not_billable";
        default: return currentText;
    }
}

}  // namespace zelvo
