// The list functions and rule checks every routing step shares. Pure std: no storage, no Qt.
//
// Texts are UTF-8. Case-insensitive comparisons fold ASCII letters only; every valid rule and
// application identifier is ASCII, so nothing valid is missed by that.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/routing/app_bypass_mode.h"

namespace zelvo {

// Removes surrounding white space, the Unicode blanks included (U+00A0, U+2000..U+200A, U+3000, ...).
std::string_view trimRuleText(std::string_view text);
// The pieces of `text` between each `separator` (empty pieces kept).
std::vector<std::string_view> splitRuleText(std::string_view text, char separator);
std::string toLowerAscii(std::string_view text);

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
