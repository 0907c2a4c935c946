// What the account store reads from a profile and a self-info besides the traffic plan: whether a
// subscription is active, the identity label, and the self-info an app snapshot stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/xray.pb.h"

namespace zelvo {

// The address the backend stores for an account that has no e-mail; it names nobody, so it is never
// shown as the account's name. Compared without regard to letter case.
inline constexpr std::string_view kPlaceholderEmail = "no-email@zelvo.invalid";
bool isPlaceholderEmail(std::string_view text);

// `subscriptionActive`, or an expiry (Unix seconds, above 0) still ahead of `nowUnixSeconds`.
bool selfInfoHasActiveSubscription(const usermanager::GetSelfInfoResponse& selfInfo, std::int64_t nowUnixSeconds);
bool profileHasActiveSubscription(const usermanager::GetMeResponse& profile, std::int64_t nowUnixSeconds);

// The trimmed login, else the trimmed e-mail, skipping blanks and the placeholder address; "" when
// neither qualifies.
std::string profileIdentityLabel(const usermanager::GetMeResponse& profile);

// The self-info an app snapshot carries: its success, message and error code, and the subscription and
// traffic fields of its profile (all set: empty, false and 0 without a profile). The user id, plan id,
// device count, newsletter consent and traffic packages stay unset.
usermanager::GetSelfInfoResponse selfInfoFromAppSnapshot(const GetClientAppSnapshotResponse& snapshot);

}  // namespace zelvo
