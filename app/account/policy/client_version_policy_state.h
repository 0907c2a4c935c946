// What the backend last said about this build: may it run, should it be updated, must it be, or is it
// switched off; and which client capabilities are switched off. An immutable value: the policy service
// replaces it as a whole.
//
//   state.mode()                          -> ClientVersionPolicyMode::softUpdate
//   state.isFresh(clock)                  -> false once cacheTtl() has passed since it was checked
//   state.isFeatureDisabled(" Promo_Code_V1") -> true when the answer switched promo_code_v1 off
//
// The state after a failed first fetch has a mode (supported) but no check time, so it is never fresh.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/api/schema/usermanager_support.pb.h"

namespace zelvo {

class Clock;

enum class ClientVersionPolicyMode {
    unknown,         // no answer and no failure yet
    supported,       // the build may be used (also after a failed first fetch)
    softUpdate,      // a newer build exists; the app stays usable with an update notice
    updateRequired,  // only the update screen is shown
    blocked,         // the build is switched off; only the update screen is shown
};

// "ClientVersionPolicyMode.softUpdate" and so on.
std::string toString(ClientVersionPolicyMode mode);

// soft update, update required and blocked map to their modes; every other decision (unspecified,
// supported, or a number this build does not know) is `supported`.
ClientVersionPolicyMode policyModeFromDecision(const usermanager::GetClientVersionPolicyResponse& answer);

// How long an answer without its own time-to-live stays fresh.
inline constexpr std::chrono::seconds kDefaultPolicyCacheTtl{21600};

class ClientVersionPolicyState {
public:
    using Policy = usermanager::GetClientVersionPolicyResponse;

    // Mode unknown, no policy, no time.
    ClientVersionPolicyState() = default;
    // A mode with no policy and no time (never fresh).
    static ClientVersionPolicyState unchecked(ClientVersionPolicyMode mode);
    // A mode with its policy, checked now by `clock`.
    static ClientVersionPolicyState checked(ClientVersionPolicyMode mode, Policy policy, const Clock& clock);

    ClientVersionPolicyMode mode() const { return mode_; }
    // The last answer, or the synthetic one a rejection made.
    const std::optional<Policy>& policy() const { return policy_; }
    // When the policy was obtained (wall clock, for showing).
    const std::optional<std::chrono::system_clock::time_point>& checkedAt() const { return checkedAt_; }

    // The policy's cache_ttl_seconds when at least 1, else 21600 s.
    std::chrono::seconds cacheTtl() const;
    // Checked, and less than cacheTtl() ago. The age is measured on the monotonic clock, so setting
    // the system clock back cannot keep an old answer fresh.
    bool isFresh(const Clock& clock) const;

    // The mode does not let the app be used at all.
    bool blocksApp() const {
        return mode_ == ClientVersionPolicyMode::updateRequired || mode_ == ClientVersionPolicyMode::blocked;
    }

    // The name, trimmed and lower-cased, is among the policy's features_disabled (each trimmed and
    // lower-cased, empty entries dropped). An empty name is never disabled; without a policy nothing is.
    bool isFeatureDisabled(std::string_view capability) const;

    // The policy's body, trimmed, when not empty; else the mode's own English sentence; empty for
    // supported and unknown.
    std::string displayMessage() const;

    // The policy's texts and addresses, trimmed; empty without a policy.
    std::string updateUrl() const;
    std::string supportUrl() const;
    std::string title() const;
    std::string body() const;

    // Same mode, same check time and a policy of the same content.
    friend bool operator==(const ClientVersionPolicyState& a, const ClientVersionPolicyState& b);

private:
    ClientVersionPolicyMode mode_ = ClientVersionPolicyMode::unknown;
    std::optional<Policy> policy_;
    std::optional<std::chrono::system_clock::time_point> checkedAt_;
    std::optional<std::chrono::steady_clock::time_point> checkedAtMonotonic_;
};

}  // namespace zelvo
