// The user's routing choices as one immutable value, and the appBypassPolicy map sent to the native
// side with every VPN start.
#pragma once

#include <string>
#include <vector>

#include "app/routing/app_bypass_mode.h"
#include "engine/channels/encodable_value.h"

namespace zelvo {

struct AppBypassRules {
    // Insertion-ordered and unique after normalisation (a vector: the lists are tiny).
    std::vector<std::string> bypassCountries;
    std::vector<std::string> bypassDomains;
    std::vector<std::string> bypassIpRules;
    AppBypassMode mode = AppBypassMode::disabled;
    std::vector<std::string> apps;

    // A cleaned copy: countries two lower-case letters, rules and identifiers trimmed, valid and unique
    // ignoring case; mode disabled when no application is left. Never fails.
    AppBypassRules normalizedFor(AppBypassPlatform platform) const;
    // FormatError at the first invalid entry for macOS: applications, then IP rules, then domains.
    void validate() const;
    bool isEnabled() const;
    // {"enabled", "mode", "apps"} of the rules normalised for macOS.
    EncodableMap toNativePolicy() const;

    bool operator==(const AppBypassRules&) const = default;
};

}  // namespace zelvo
