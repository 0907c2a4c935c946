/*
 * Declares the tunnel's runtime settings with their defaults and checks, and turns the stored
 * texts into a TunnelSettings value. Comma-separated settings become lists on the way. The
 * resolver rule is applied in two places, on the single setting and again on the finished value,
 * because code that uses the list depends on its length and order.
 */
#include "app/connection/tunnel/tunnel_settings.h"

#include <arpa/inet.h>

#include "app/connection/routes/ipv4_route.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace {

// Items are trimmed and blank ones dropped, so "a, ,b" gives two items and an empty text gives an
// empty list. Positions are therefore counted after the blanks are gone.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    for (const auto piece : split(text, ',')) {
        if (const auto item = trim(piece); !item.empty()) items.emplace_back(item);
    }
    return items;
}

// inet_pton returns 1 only for a valid address. Any valid spelling passes, so unlike the IPv4
// resolvers these need not be canonical.
bool isIpv6Address(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Each IPv4 resolver must be written canonically: it is compared as text and as an address.
bool isCanonicalIpv4(const std::string& text) {
    // Parsing and formatting must give back the same text, which refuses a spelling that the
    // parser accepts but the formatter would write differently.
    const auto parsed = parseIpv4Address(text);
    return parsed && formatIpv4Address(*parsed) == text;
}

constexpr const char* kResolversNeed = "needs two IPv4 and two IPv6 addresses";

// The size test comes first and guards the indexing. Order matters as much as count: four valid
// addresses with an IPv6 one in front are refused.
bool resolversAreWellFormed(const std::vector<std::string>& resolvers) {
    return resolvers.size() == 4 && isCanonicalIpv4(resolvers[0]) && isCanonicalIpv4(resolvers[1]) &&
           isIpv6Address(resolvers[2]) && isIpv6Address(resolvers[3]);
}

}  // namespace

// Built on the first call and shared afterwards. The check functions report a bad value by
// throwing FormatError and return normally otherwise.
const SettingDefinitions& TunnelSettings::definitions() {
    static const SettingDefinitions definitions = {
        // The built-in fallback server and local inbound. The deployment sets the address and server
        // name; the credentials are secrets.
        {"tunnel_fallback_server_address", "203.0.113.24", SettingKind::text, false,
         [](const std::string& value) {
             if (!isCanonicalIpv4(value)) throw FormatError("not an IPv4 address: " + value);
         }},
        {"tunnel_fallback_server_name", "www.zelvo.app"},
        {"tunnel_fallback_user_id", "6f3a9e27-c41b-4d8e-92f0-57b1e3ac8d64", SettingKind::text, true},
        {"tunnel_fallback_public_key", "Tq2Nh7VcZp4Rk9Lw_s3Bx8Fd6Jm1Ye5Gu0Hn-aKrPtE", SettingKind::text, true},
        {"tunnel_fallback_short_id", "9e4c2d85b61f7a3e", SettingKind::text, true},
        {"tunnel_local_inbound_password", "947201", SettingKind::text, true},
        // Comma-separated: first IPv4, second IPv4, first IPv6, second IPv6 of one public DNS service.
        {"tunnel_protected_dns_resolvers", "1.1.1.1,1.0.0.1,2606:4700:4700::1111,2606:4700:4700::1001",
         SettingKind::text, false, [](const std::string& value) {
             if (!resolversAreWellFormed(splitList(value))) throw FormatError(std::string(kResolversNeed) + ": " + value);
         }},
        {"tunnel_push_gateway_host", "courier.push.apple.com"},
        // Routes that always bypass the tunnel: one fixed /32 and the service's own hosts (comma-separated).
        {"tunnel_excluded_fixed_route", "203.0.113.7/32", SettingKind::text, false,
         [](const std::string& value) {
             // An empty value is accepted and means there is no fixed route to check; anything
             // else must be readable as an IPv4 CIDR.
             if (!value.empty() && !normalizeIpv4Cidr(value)) throw FormatError("not an IPv4 route: " + value);
         }},
        {"tunnel_excluded_hosts",
         "zelvo.app,api.zelvo.app,account.zelvo.app,go.zelvo.app,zelvo.io,api.zelvo.io,account.zelvo.io,go.zelvo.io"},
    };
    return definitions;
}

TunnelSettings TunnelSettings::fromRuntimeSettings(const RuntimeSettings& settings) {
    TunnelSettings out;
    out.fallbackServerAddress = settings.value("tunnel_fallback_server_address");
    out.fallbackServerName = settings.value("tunnel_fallback_server_name");
    out.fallbackUserId = settings.value("tunnel_fallback_user_id");
    out.fallbackPublicKey = settings.value("tunnel_fallback_public_key");
    out.fallbackShortId = settings.value("tunnel_fallback_short_id");
    out.localInboundPassword = settings.value("tunnel_local_inbound_password");
    out.protectedDnsResolvers = splitList(settings.value("tunnel_protected_dns_resolvers"));
    out.pushGatewayHost = settings.value("tunnel_push_gateway_host");
    // This is the one name read here that definitions() does not declare, so the settings passed
    // in must know it from another set of definitions.
    out.ipEchoHost = settings.value("ip_echo_host");
    out.excludedFixedRoute = settings.value("tunnel_excluded_fixed_route");
    out.excludedHosts = splitList(settings.value("tunnel_excluded_hosts"));
    // Guarantees two IPv4 resolvers followed by two IPv6 ones in the returned value, which the DNS
    // layout builds on when it points inDns at the first IPv4 resolver. The message names the
    // setting but, unlike the check in definitions(), leaves out its value.
    if (!resolversAreWellFormed(out.protectedDnsResolvers))
        throw FormatError(std::string("setting \"tunnel_protected_dns_resolvers\" ") + kResolversNeed);
    return out;
}

}  // namespace zelvo
