/*
 * Converts between IPv4 texts and 32-bit numbers with the first octet in the highest byte. Reading
 * is lenient and writing goes through one formatter, so different spellings of an address end as
 * the same text. The two rewriting functions differ: normalizeIpv4Cidr clears host bits and
 * refuses what it cannot read, while canonicalBypassIpRule keeps host bits and hands unknown texts
 * back.
 */
#include "app/connection/routes/ipv4_route.h"

#include <vector>

#include "app/routing/bypass_rule_checks.h"

namespace zelvo {

namespace {

std::optional<int> parsePrefix(std::string_view text) {
    const auto value = parseLooseInteger(text);
    if (!value || *value < 0 || *value > 32) return std::nullopt;
    return static_cast<int>(*value);
}

// Prefix 0 is separate because a shift by 32 is undefined; the range check in parsePrefix keeps
// the other shifts within 0 to 31. A prefix of 24 gives 0xFFFFFF00.
std::uint32_t maskOf(int prefix) { return prefix == 0 ? 0u : ~0u << (32 - prefix); }

bool isHostChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::optional<std::uint32_t> parseIpv4Address(std::string_view text) {
    const auto parts = split(trim(text), '.');
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t address = 0;
    for (auto part : parts) {
        const auto value = parseLooseInteger(part);
        if (!value || *value < 0 || *value > 255) return std::nullopt;
        address = (address << 8) | static_cast<std::uint32_t>(*value);
    }
    return address;
}

std::string formatIpv4Address(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::string> normalizeIpv4Cidr(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    const auto parts = split(text, '/');
    if (parts.size() > 2) return std::nullopt;
    const auto address = parseIpv4Address(parts[0]);
    if (!address) return std::nullopt;
    int prefix = 32;
    if (parts.size() == 2) {
        const auto parsed = parsePrefix(parts[1]);
        if (!parsed) return std::nullopt;
        prefix = *parsed;
    }
    return formatIpv4Address(*address & maskOf(prefix)) + "/" + std::to_string(prefix);
}

bool cidrContainsAddress(std::string_view route, std::uint32_t address) {
    const auto parts = split(route, '/');
    if (parts.size() != 2) return false;
    const auto network = parseIpv4Address(parts[0]);
    const auto prefix = parsePrefix(parts[1]);
    if (!network || !prefix) return false;
    const std::uint32_t mask = maskOf(*prefix);
    return (*network & mask) == (address & mask);
}

std::string normalizeBypassHost(std::string_view text) {
    std::string host = toLowerAscii(trim(text));
    // The prefix goes before the wildcard, so "domain:*.Example.com." becomes "example.com". One
    // closing dot is dropped; a second would leave an empty label and the text is refused.
    if (host.rfind("domain:", 0) == 0) host.erase(0, 7);
    if (host.rfind("*.", 0) == 0) host.erase(0, 2);
    if (!host.empty() && host.back() == '.') host.pop_back();
    // ^[a-z0-9-]+(\.[a-z0-9-]+)+$
    const auto labels = split(host, '.');
    // Single labels such as "localhost" are refused. A dotted IPv4 literal passes, since digits
    // are host characters.
    if (labels.size() < 2) return {};
    for (auto label : labels) {
        if (label.empty()) return {};
        for (char c : label) {
            if (!isHostChar(c)) return {};
        }
    }
    return host;
}

std::string canonicalBypassIpRule(std::string_view rule) {
    rule = trim(rule);
    if (!isValidBypassIpRule(rule) || rule.rfind("geoip:", 0) == 0) return std::string(rule);
    const auto parts = split(rule, '/');
    // The dereferences here rely on the rule check accepting nothing that parseIpv4Address and
    // parsePrefix would refuse; a change to one needs the others checked.
    std::string out = formatIpv4Address(*parseIpv4Address(parts[0]));
    if (parts.size() == 2) out += "/" + std::to_string(*parsePrefix(parts[1]));
    return out;
}

}  // namespace zelvo
