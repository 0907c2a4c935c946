// The list functions and rule checks every routing step shares. Pure std: no storage, no Qt.
//
// Texts are UTF-8. Lists drop duplicates under Unicode case folding (engine/core/text.h); the rule
// checks themselves accept ASCII rules and identifiers only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/routing/app_bypass_mode.h"
#include "engine/core/text.h"

namespace zelvo {


// Reads an integer the lenient way user input is read everywhere here: surrounding blanks, a leading
// "+" or "-", leading zeros and a "0x" hexadecimal form are accepted; anything else (an empty text,
// trailing junk, a value beyond 64 bits) gives nullopt.
std::optional<std::int64_t> parseLooseInteger(std::string_view text);

// Trimmed, blanks dropped, duplicates (ignoring case) dropped keeping the first spelling, order kept.
std::vector<std::string> normalizeStringList(const std::vector<std::string>& list);
// As normalizeStringList, keeping only entries whose trimmed text passes `check`.
std::vector<std::string> normalizeRuleList(const std::vector<std::string>& list,
                                           const std::function<bool(std::string_view)>& check);
std::vector<std::string> normalizeAppIds(AppBypassPlatform platform, const std::vector<std::string>& list);

// Whole-identifier match of the platform's pattern (the caller has trimmed it).
bool isValidAppId(AppBypassPlatform platform, std::string_view id);
// "geosite:<tag>", "regexp:<expr>", or a host name (optionally "*.", "domain:" or "full:" in front).
bool isValidBypassDomainRule(std::string_view rule);
// "geoip:<tag>", or an IPv4 address with an optional "/0".."/32" prefix.
bool isValidBypassIpRule(std::string_view rule);

}  // namespace zelvo
