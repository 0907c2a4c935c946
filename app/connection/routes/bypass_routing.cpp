/*
 * Rewrites the routing section of a tunnel configuration so that chosen traffic leaves through a
 * "direct" outbound. It makes sure that outbound exists, then builds the direct rules in a list of
 * their own, and finally splits the existing rules into protected and other ones. The list is put
 * back together as protected, direct, other. That order carries the meaning, because the tunnel
 * core takes the first rule that matches.
 */
#include "app/connection/routes/bypass_routing.h"

#include <algorithm>
#include <unordered_set>

#include "app/connection/routes/country_bypass_cidrs.h"
#include "app/connection/routes/ipv4_route.h"
#include "app/connection/tunnel/tunnel_config_access.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/logger.h"

namespace zelvo {

namespace {

using J = TunnelConfig;

// The core wants all conditions inside one rule to hold together, so addresses and domains go into
// separate rules; a rule with both keys would match their intersection.
J directRule(const char* key, J values) {
    return J::object({{"type", "field"}, {key, std::move(values)}, {"outboundTag", "direct"}});
}

J textList(const std::vector<std::string>& items) {
    J list = J::array();
    for (const auto& item : items) list.push_back(item);
    return list;
}

// Rules that keep the stats api and DNS working; direct rules must never shadow them.
bool isProtectedRule(const J& rule) {
    if (tunnel::hasText(rule, "outboundTag", "api") || tunnel::hasText(rule, "outboundTag", "outDns")) return true;
    // The inbound tag catches rules that the outbound tag does not reveal, such as the default one
    // from "dnsQuery" to "proxy".
    for (const char* tag : {"api", "inDns", "dnsQuery"}) {
        if (tunnel::hasTextOrListWith(rule, "inboundTag", tag)) return true;
    }
    return false;
}

// The tunnel core refuses forms such as "010.0.0.1" that the rule check accepts.
std::vector<std::string> canonicalIpRules(const std::vector<std::string>& rules) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& rule : rules) {
        std::string canonical = canonicalBypassIpRule(rule);
        if (seen.insert(toLowerAscii(canonical)).second) out.push_back(std::move(canonical));
    }
    return out;
}

}  // namespace

std::string toDirectDomainRule(std::string_view rule) {
    rule = trim(rule);
    for (std::string_view prefix : {"geosite:", "domain:", "full:", "regexp:"}) {
        if (rule.substr(0, prefix.size()) == prefix) return std::string(rule);
    }
    // Dropping the wildcard loses nothing, since "domain:" covers a domain together with its
    // subdomains.
    if (rule.substr(0, 2) == "*.") rule.remove_prefix(2);
    return "domain:" + std::string(rule);
}

void applyBypassRouting(TunnelConfig& config, const std::vector<std::string>& countries,
                        const std::vector<std::string>& domainRules, const std::vector<std::string>& ipRules) {
    // With no exceptions the configuration keeps its own domain strategy too, and not even the
    // private ranges are added.
    if (countries.empty() && domainRules.empty() && ipRules.empty()) return;
    if (!config.is_object()) config = J::object();

    auto& outbounds = tunnel::listAt(config, "outbounds");
    const bool hasDirect = std::any_of(outbounds.begin(), outbounds.end(),
                                       [](const J& outbound) { return tunnel::hasText(outbound, "tag", "direct"); });
    // Appended at the end on purpose: the core sends traffic that matches no rule to the first
    // outbound, so "direct" in front would take it out of the tunnel.
    if (!hasDirect)
        outbounds.push_back(J::object({{"tag", "direct"}, {"protocol", "freedom"}, {"settings", J::object()}}));

    J direct = J::array();
    direct.push_back(directRule("ip", J::array({"10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
                                                 "172.16.0.0/12", "192.168.0.0/16", "::1/128", "fc00::/7",
                                                 "fe80::/10"})));
    const auto countryCidrs = countryBypassCidrs(countries);
    if (!countryCidrs.empty()) {
        direct.push_back(directRule("ip", textList(countryCidrs)));
        // The country code has to be exactly "ru"; these domain lists complement the address
        // blocks added just above.
        if (std::find(countries.begin(), countries.end(), "ru") != countries.end())
            direct.push_back(directRule("domain", J::array({"geosite:category-ru", "geosite:yandex"})));
    }
    if (!domainRules.empty()) {
        J domains = J::array();
        for (const auto& rule : domainRules) domains.push_back(toDirectDomainRule(rule));
        direct.push_back(directRule("domain", std::move(domains)));
    }
    if (!ipRules.empty()) direct.push_back(directRule("ip", textList(canonicalIpRules(ipRules))));

    auto& routing = tunnel::objectAt(config, "routing");
    auto& rules = tunnel::listAt(routing, "rules");
    J protectedRules = J::array();
    J otherRules = J::array();
    // Relative order is kept within both groups. The moved-from elements stay in the list until it
    // is replaced as a whole below.
    for (auto& rule : rules) (isProtectedRule(rule) ? protectedRules : otherRules).push_back(std::move(rule));
    // Read before the move below: a moved-from JSON value is null and reports size 0.
    const std::size_t protectedCount = protectedRules.size();
    const std::size_t directCount = direct.size();
    J updated = std::move(protectedRules);
    for (auto& rule : direct) updated.push_back(std::move(rule));
    for (auto& rule : otherRules) updated.push_back(std::move(rule));
    rules = std::move(updated);
    // A name that matches no domain rule is resolved and tried again against the IP rules. Without
    // this the direct address blocks would miss destinations given by name.
    routing["domainStrategy"] = "IPIfNonMatch";

    std::string joined;
    for (const auto& country : countries) joined += (joined.empty() ? "" : ", ") + country;
    Log::info("XrayService", "🌐 Bypass routing applied for: " + joined + " + " + std::to_string(domainRules.size()) +
                                 " domains + " + std::to_string(ipRules.size()) + " ip rules + " +
                                 std::to_string(countryCidrs.size()) +
                                 " concrete country cidrs + countryIpRules=true + preserveDomainStrategy=false (" +
                                 std::to_string(directCount) + " rules inserted after " +
                                 std::to_string(protectedCount) + " protected rules)");
}

}  // namespace zelvo
