/*
 * Derives the subscription state and the account's label from backend messages, and reshapes an
 * app snapshot into a self-info. Self-info and profile share one activity rule, so both judge the
 * same values alike.
 */
#include "app/account/snapshot/profile_mapping.h"

#include "engine/core/text.h"

namespace zelvo {
namespace {

bool activeSubscription(bool active, std::int64_t expiresAtUnix, std::int64_t nowUnixSeconds) {
    // The flag is enough by itself, even with a past expiry. An expiry of 0 means none was given,
    // and the moment of expiry no longer counts: with 1000 as expiry, 999 is active and 1000 is
    // not.
    return active || (expiresAtUnix > 0 && nowUnixSeconds < expiresAtUnix);
}

}  // namespace

// Only the argument is case-folded, so the constant must itself stay in lower case. Spaces are not
// removed here; profileIdentityLabel trims first.
bool isPlaceholderEmail(std::string_view text) { return foldCase(text) == kPlaceholderEmail; }

bool selfInfoHasActiveSubscription(const usermanager::GetSelfInfoResponse& selfInfo, std::int64_t nowUnixSeconds) {
    return activeSubscription(selfInfo.subscription_active(), selfInfo.subscription_expires_at_unix(), nowUnixSeconds);
}

bool profileHasActiveSubscription(const usermanager::GetMeResponse& profile, std::int64_t nowUnixSeconds) {
    return activeSubscription(profile.subscription_active(), profile.subscription_expires_at_unix(), nowUnixSeconds);
}

std::string profileIdentityLabel(const usermanager::GetMeResponse& profile) {
    // The order sets the preference, login before e-mail. A login equal to the placeholder is
    // skipped too, so a real e-mail can still be used.
    for (const std::string* candidate : {&profile.login(), &profile.email()}) {
        const std::string_view value = trim(*candidate);
        if (!value.empty() && !isPlaceholderEmail(value)) return std::string(value);
    }
    return {};
}

// The activity flag and expiry are copied from the snapshot's profile, so
// selfInfoHasActiveSubscription gives the same answer for the result as
// profileHasActiveSubscription does for that profile.
usermanager::GetSelfInfoResponse selfInfoFromAppSnapshot(const GetClientAppSnapshotResponse& snapshot) {
    usermanager::GetSelfInfoResponse selfInfo;
    selfInfo.set_success(snapshot.success());
    selfInfo.set_message(snapshot.message());
    selfInfo.set_error_code(snapshot.error_code());
    // Without a profile these read the profile's defaults: empty texts, false and 0.
    const usermanager::GetMeResponse& profile = snapshot.profile();
    selfInfo.set_subscription_id(profile.subscription_id());
    selfInfo.set_subscription_active(profile.subscription_active());
    selfInfo.set_subscription_expires_at_unix(profile.subscription_expires_at_unix());
    selfInfo.set_plan_mode(profile.plan_mode());
    selfInfo.set_traffic_balance_bytes(profile.traffic_balance_bytes());
    selfInfo.set_traffic_used_bytes(profile.traffic_used_bytes());
    selfInfo.set_traffic_total_bytes(profile.traffic_total_bytes());
    selfInfo.set_traffic_auto_topup_enabled(profile.traffic_auto_topup_enabled());
    selfInfo.set_quota_limit_exceeded(profile.quota_limit_exceeded());
    selfInfo.set_quota_status(profile.quota_status());
    return selfInfo;
}

}  // namespace zelvo
