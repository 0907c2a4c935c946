/*
 * Builds the policy states and answers questions about them without changing them afterwards. The
 * two factories differ in whether they record a check time, and that decides freshness: a state
 * without one is stale whatever its mode. The policy's texts are read through accessors that trim
 * them, so a field of blanks counts as empty and displayMessage can fall back to a sentence for
 * the mode.
 */
#include "app/account/policy/client_version_policy_state.h"

#include <google/protobuf/util/message_differencer.h>

#include "engine/async/clock.h"
#include "engine/core/text.h"

namespace zelvo {

std::string toString(ClientVersionPolicyMode mode) {
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a mode is added. The return after the switch serves values outside the enum.
    switch (mode) {
        case ClientVersionPolicyMode::unknown: return "ClientVersionPolicyMode.unknown";
        case ClientVersionPolicyMode::supported: return "ClientVersionPolicyMode.supported";
        case ClientVersionPolicyMode::softUpdate: return "ClientVersionPolicyMode.softUpdate";
        case ClientVersionPolicyMode::updateRequired: return "ClientVersionPolicyMode.updateRequired";
        case ClientVersionPolicyMode::blocked: return "ClientVersionPolicyMode.blocked";
    }
    return "ClientVersionPolicyMode.unknown";
}

ClientVersionPolicyMode policyModeFromDecision(const usermanager::GetClientVersionPolicyResponse& answer) {
    switch (answer.decision()) {
        case usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE: return ClientVersionPolicyMode::softUpdate;
        case usermanager::CLIENT_VERSION_POLICY_DECISION_UPDATE_REQUIRED:
            return ClientVersionPolicyMode::updateRequired;
        case usermanager::CLIENT_VERSION_POLICY_DECISION_BLOCKED: return ClientVersionPolicyMode::blocked;
        // A decision that should restrict the app needs its own case above; without one it ends
        // here and the app stays usable.
        default: return ClientVersionPolicyMode::supported;
    }
}

ClientVersionPolicyState ClientVersionPolicyState::unchecked(ClientVersionPolicyMode mode) {
    ClientVersionPolicyState state;
    state.mode_ = mode;
    return state;
}

ClientVersionPolicyState ClientVersionPolicyState::checked(ClientVersionPolicyMode mode, Policy policy,
                                                           const Clock& clock) {
    ClientVersionPolicyState state;
    state.mode_ = mode;
    state.policy_ = std::move(policy);
    // Both clocks are read because the wall clock can be set by the user and is fit only for
    // showing, while the age needs one that never runs backwards.
    state.checkedAt_ = clock.now();
    state.checkedAtMonotonic_ = clock.monotonicNow();
    return state;
}

std::chrono::seconds ClientVersionPolicyState::cacheTtl() const {
    // A time-to-live of 60 is used as it is; 0, which an unset field reads as, and negative values
    // give the default of 21600 s, six hours.
    if (!policy_ || policy_->cache_ttl_seconds() < 1) return kDefaultPolicyCacheTtl;
    return std::chrono::seconds(policy_->cache_ttl_seconds());
}

bool ClientVersionPolicyState::isFresh(const Clock& clock) const {
    if (!checkedAtMonotonic_) return false;
    // The limit itself is already stale: with a time-to-live of 60 s, an answer aged 59 s is fresh
    // and one aged 60 s is not.
    return clock.monotonicNow() - *checkedAtMonotonic_ < cacheTtl();
}

bool ClientVersionPolicyState::isFeatureDisabled(std::string_view capability) const {
    const std::string name = toLowerAscii(trim(capability));
    // Leaves early for a blank name, so the loop always compares against a real one.
    if (name.empty() || !policy_) return false;
    for (const auto& entry : policy_->features_disabled()) {
        const std::string disabled = toLowerAscii(trim(entry));
        // Whole names are compared, not prefixes: an entry "promo_code" does not switch off
        // "promo_code_v1".
        if (!disabled.empty() && disabled == name) return true;
    }
    return false;
}

std::string ClientVersionPolicyState::displayMessage() const {
    std::string text = body();
    // The policy's own body wins in every mode, so even a supported build can have a message to
    // show.
    if (!text.empty()) return text;
    switch (mode_) {
        case ClientVersionPolicyMode::softUpdate: return "Update Zelvo VPN to get the latest improvements.";
        case ClientVersionPolicyMode::updateRequired:
            return "This version is no longer supported. Update Zelvo VPN to continue.";
        case ClientVersionPolicyMode::blocked:
            return "This Zelvo VPN build has been disabled. Install the current version.";
        case ClientVersionPolicyMode::supported:
        case ClientVersionPolicyMode::unknown: return {};
    }
    return {};
}

std::string ClientVersionPolicyState::updateUrl() const { return policy_ ? trimmed(policy_->update_url()) : std::string(); }
std::string ClientVersionPolicyState::supportUrl() const {
    return policy_ ? trimmed(policy_->support_url()) : std::string();
}
std::string ClientVersionPolicyState::title() const { return policy_ ? trimmed(policy_->title()) : std::string(); }
std::string ClientVersionPolicyState::body() const { return policy_ ? trimmed(policy_->body()) : std::string(); }

bool operator==(const ClientVersionPolicyState& a, const ClientVersionPolicyState& b) {
    // The check times count, so fetching the same answer again gives a state that is not equal to
    // the previous one.
    if (a.mode_ != b.mode_ || a.checkedAt_ != b.checkedAt_ || a.checkedAtMonotonic_ != b.checkedAtMonotonic_)
        return false;
    if (a.policy_.has_value() != b.policy_.has_value()) return false;
    // Both states have a policy here or neither has, so testing `a` is enough before both are
    // dereferenced. Generated protobuf messages have no operator==, hence the differencer.
    return !a.policy_ || google::protobuf::util::MessageDifferencer::Equals(*a.policy_, *b.policy_);
}

}  // namespace zelvo
