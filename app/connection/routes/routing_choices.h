// The user's stored routing choices, read back at every VPN start, and the rule lists derived from
// them for the tunnel configuration, the excluded routes and the native per-app policy.
#pragma once

#include <string>
#include <vector>

#include "app/routing/app_bypass_rules.h"

namespace zelvo {

// The stored preference values as they are (the settings store fills this).
struct RoutingChoices {
    std::vector<std::string> bypassCountries;   // bypass_countries
    std::vector<std::string> bypassServiceIds;  // bypass_service_ids
    std::vector<std::string> bypassDomains;     // bypass_domains
    std::vector<std::string> bypassIpRules;     // bypass_ip_rules
    std::vector<std::string> excludedApps;      // excluded_apps
    std::string appBypassMode;                  // app_bypass_mode
};

// The first list then the second, trimmed, without blanks or repeats (ignoring case; the first
// spelling stays), order kept.
std::vector<std::string> mergeUniqueRules(const std::vector<std::string>& first, const std::vector<std::string>& second);

// The stored service ids (trimmed, lower-cased) that name a built-in service, in catalogue order.
std::vector<std::string> selectedBypassServiceIds(const std::vector<std::string>& storedIds);
// The same ids in the order they were stored (the first of repeats), as the user chose them.
std::vector<std::string> normalizedBypassServiceIds(const std::vector<std::string>& storedIds);

// The stored domain rules, then the selected services' domains; normalised (invalid rules dropped).
std::vector<std::string> effectiveBypassDomains(const RoutingChoices& choices);
// The stored IP rules, then the selected services' blocks; normalised (invalid rules dropped).
std::vector<std::string> effectiveBypassIpRules(const RoutingChoices& choices);

// The per-app rules for macOS: the stored mode (exact name) and applications, normalised and validated.
AppBypassRules loadAppRoutingRules(const RoutingChoices& choices);

}  // namespace zelvo
