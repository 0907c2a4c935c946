/*
 * Decides which bypass entries, given as text, are kept, and reads the integers those checks need.
 * The list functions all end in normalizeRuleList, which trims an entry before handing it to a
 * check; isValidAppId relies on that, while the domain and IP checks trim for themselves. The
 * checks answer yes or no on a view and leave the text as it is, so a kept entry has its given
 * spelling, less the outer blanks. No state is held between calls.
 */
#include "app/routing/bypass_rule_checks.h"

#include <limits>
#include <unordered_set>

#include "engine/core/text.h"

namespace zelvo {

namespace {

// Explicit ranges do not depend on the locale. The bytes of a multi-byte UTF-8 character lie
// outside them whether char is signed or not, so such text is refused.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }


bool inRange(std::string_view text, std::int64_t low, std::int64_t high) {
    const auto value = parseLooseInteger(text);
    return value && *value >= low && *value <= high;
}

// [A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?
bool isHostLabel(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (!isAsciiAlnum(label.front()) || !isAsciiAlnum(label.back())) return false;
    for (char c : label) {
        if (!isAsciiAlnum(c) && c != '-') return false;
    }
    return true;
}

// [A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+
bool isDottedIdentifier(std::string_view id) {
    const auto parts = split(id, '.');
    if (parts.size() < 2) return false;
    for (auto part : parts) {
        if (part.empty() || !isAsciiLetter(part.front())) return false;
        for (char c : part) {
            if (!isAsciiAlnum(c) && c != '_') return false;
        }
    }
    return true;
}

// [A-Za-z]:[\\/][^<>:"|?*\r\n]+\.exe, ignoring case
bool isWindowsExecutablePath(std::string_view id) {
    // The shortest match is C:\a.exe, 8 characters. The guard also keeps the fixed indexes, size()
    // - 4 and size() - 7 below inside the text.
    if (id.size() < 8) return false;
    if (!isAsciiLetter(id[0]) || id[1] != ':' || (id[2] != '\\' && id[2] != '/')) return false;
    if (toLowerAscii(id.substr(id.size() - 4)) != ".exe") return false;
    // Cuts off three characters of drive prefix and four of extension, so the drive's own colon is
    // exempt while a second one fails.
    for (char c : id.substr(3, id.size() - 7)) {
        if (std::string_view("<>:\"|?*\r\n").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// [A-Za-z0-9][A-Za-z0-9_.+-]{0,120}
bool isLinuxAppId(std::string_view id) {
    // 121 is the first character plus up to 120 more. A single word such as firefox passes, unlike
    // in isDottedIdentifier.
    if (id.empty() || id.size() > 121 || !isAsciiAlnum(id.front())) return false;
    for (char c : id) {
        if (!isAsciiAlnum(c) && std::string_view("_.+-").find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> parseLooseInteger(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare 0x is too short for this branch, stays decimal and fails at the x. Leading zeros do
    // not mean octal: 010 is ten.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate as a negative number so that the most negative 64-bit value still fits.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        int digit;
        if (isAsciiDigit(c)) {
            digit = c - '0';
        } else if (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            digit = (c | 0x20) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // Tests before multiplying, because signed overflow is undefined. Division rounds toward
        // zero, which here gives the smallest value that still fits: after -922337203685477580 in
        // base 10, a digit 8 lands exactly on the lowest value and a 9 is refused.
        if (value < (lowest + digit) / base) return std::nullopt;
        value = value * base - digit;
    }
    if (negative) return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 gives nullopt, while
    // the same digits after a minus were returned above.
    if (value == lowest) return std::nullopt;
    return -value;
}

std::vector<std::string> normalizeRuleList(const std::vector<std::string>& list,
                                           const std::function<bool(std::string_view)>& check) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& entry : list) {
        const std::string_view trimmed = trim(entry);
        if (trimmed.empty()) continue;
        if (check && !check(trimmed)) continue;
        // The folded text serves as the key only; the trimmed original goes into the result.
        if (!seen.insert(foldCase(trimmed)).second) continue;
        out.emplace_back(trimmed);
    }
    return out;
}

std::vector<std::string> normalizeStringList(const std::vector<std::string>& list) {
    // The null check becomes an empty std::function, which normalizeRuleList skips.
    return normalizeRuleList(list, nullptr);
}

std::vector<std::string> normalizeAppIds(AppBypassPlatform platform, const std::vector<std::string>& list) {
    return normalizeRuleList(list, [platform](std::string_view id) { return isValidAppId(platform, id); });
}

bool isValidAppId(AppBypassPlatform platform, std::string_view id) {
    switch (platform) {
        case AppBypassPlatform::windows: return isWindowsExecutablePath(id);
        case AppBypassPlatform::linux: return isLinuxAppId(id);
        case AppBypassPlatform::android:
        case AppBypassPlatform::ios:
        case AppBypassPlatform::macos: break;
    }
    return isDottedIdentifier(id);
}

bool isValidBypassDomainRule(std::string_view rule) {
    rule = trim(rule);
    // The prefix has 8 characters, so 9 demands at least one more. The tag is not looked up, nor
    // is the regexp: expression below compiled.
    if (startsWith(rule, "geosite:")) return rule.size() >= 9;
    if (startsWith(rule, "regexp:")) return rule.size() >= 8;
    if (startsWith(rule, "domain:")) {
        rule.remove_prefix(7);
    } else if (startsWith(rule, "full:")) {
        rule.remove_prefix(5);
    }
    // Comes after the scheme is removed, so domain:*.example.com is judged as example.com.
    if (startsWith(rule, "*.")) rule.remove_prefix(2);
    const auto labels = split(rule, '.');
    if (labels.size() < 2) return false;
    for (auto label : labels) {
        if (!isHostLabel(label)) return false;
    }
    return true;
}

bool isValidBypassIpRule(std::string_view rule) {
    rule = trim(rule);
    if (startsWith(rule, "geoip:")) return rule.size() >= 7;
    const auto pieces = split(rule, '/');
    if (pieces.size() > 2) return false;
    if (pieces.size() == 2 && !inRange(pieces[1], 0, 32)) return false;
    const auto parts = split(pieces[0], '.');
    if (parts.size() != 4) return false;
    for (auto part : parts) {
        if (!inRange(part, 0, 255)) return false;
    }
    return true;
}

}  // namespace zelvo
