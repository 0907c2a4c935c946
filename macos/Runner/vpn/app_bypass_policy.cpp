/*
 * Reads the app policy App sends and decides how it takes effect on the VPN.
 * shouldUseTransparentProxy only answers whether the policy asks for selected apps to bypass the
 * VPN, while applyTo writes the rules for the opposite mode, VPN for selected apps only, to the
 * manager. Both treat an empty policy, or one not explicitly enabled, as switched off.
 */
#include "macos/Runner/vpn/app_bypass_policy.h"

#include <vector>

#include "contracts/vpn_channel_contract.h"
#include "macos/system/core/system_error.h"

namespace zelvo {
namespace {
namespace policy_key = contracts::vpn_channel::policy;
constexpr const char* kErrorDomain = "VpnChannel";
}  // namespace

bool AppBypassPolicy::shouldUseTransparentProxy(const ChannelArguments& policy) {
    // A missing or non-boolean flag compares unequal to true, so it counts as off.
    if (policy.empty() || policy.boolean(policy_key::kEnabled) != true) return false;
    const std::string* mode = policy.text(policy_key::kMode);
    if (!mode || *mode != policy_key::kModeBypassSelected) return false;
    const EncodableList* apps = policy.textList(policy_key::kApps);
    return apps && !apps->empty();
}

// Accepts two or more parts separated by dots, each a letter followed by letters, digits or
// underscores. "a.b1" passes with two parts; "a" has only one, and "a.1b" fails at the digit.
bool AppBypassPolicy::isValidBundleIdentifier(const std::string& identifier) {
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isPartChar = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; };
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = identifier.find('.', start);
        if (end == std::string::npos) end = identifier.size();
        // An empty part has end equal to start, which refuses "", ".a", "a..b" and "a."; testing
        // it first also keeps the index within the text.
        if (end == start || !isLetter(identifier[start])) return false;
        for (std::size_t i = start + 1; i < end; ++i)
            if (!isPartChar(identifier[i])) return false;
        ++parts;
        if (end == identifier.size()) break;
        start = end + 1;
    }
    return parts >= 2;
}

void AppBypassPolicy::applyTo(const ChannelArguments& policy, system::VpnManager& manager) {
    using system::SystemError;
    if (policy.empty() || policy.boolean(policy_key::kEnabled) != true) {
        // Switching the policy off clears rules left from an earlier one.
        manager.setAppRules({});
        return;
    }
    const std::string* mode = policy.text(policy_key::kMode);
    const EncodableList* apps = policy.textList(policy_key::kApps);
    // Checked before the mode's value, so a bypass policy without apps reports 3001 rather than
    // 3002.
    if (!mode || !apps || apps->empty()) throw SystemError::withDescription(kErrorDomain, 3001, "Invalid app bypass policy");
    if (*mode != policy_key::kModeVpnOnlySelected)
        throw SystemError::withDescription(
            kErrorDomain, 3002,
            "macOS NetworkExtension appRules support VPN-only selected apps. Bypass-selected mode requires a "
            "helper-owned packet/app identity backend.");
    std::vector<system::AppRule> rules;
    for (const EncodableValue& app : *apps) {
        // Dereferenced without a check because the list comes from textList, which is relied on to
        // yield only lists of texts.
        const std::string& identifier = *app.asString();
        if (!isValidBundleIdentifier(identifier))
            throw SystemError::withDescription(kErrorDomain, 3003, "Invalid macOS bundle identifier: " + identifier);
        rules.push_back({identifier, ""});
    }
    // Reached only when every identifier has passed; an error thrown above leaves the manager's
    // earlier rules in place.
    manager.setAppRules(std::move(rules));
}

}  // namespace zelvo
