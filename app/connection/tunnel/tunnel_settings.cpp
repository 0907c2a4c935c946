#include "app/connection/tunnel/tunnel_settings.h"

#include "app/connection/routes/ipv4_route.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"

namespace zelvo {

namespace {

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    for (const auto piece : split(text, ',')) {
        if (const auto item = trim(piece); !item.empty()) items.emplace_back(item);
    }
    return items;
}

}  // namespace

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
    out.ipEchoHost = settings.value("ip_echo_host");
    out.excludedFixedRoute = settings.value("tunnel_excluded_fixed_route");
    out.excludedHosts = splitList(settings.value("tunnel_excluded_hosts"));
    const auto& resolvers = out.protectedDnsResolvers;
    // Each IPv4 resolver must be written canonically: it is compared as text and as an address.
    if (resolvers.size() != 4 || !parseIpv4Address(resolvers[0]) || !parseIpv4Address(resolvers[1]) ||
        formatIpv4Address(*parseIpv4Address(resolvers[0])) != resolvers[0] ||
        formatIpv4Address(*parseIpv4Address(resolvers[1])) != resolvers[1])
        throw FormatError("setting \"tunnel_protected_dns_resolvers\" needs two IPv4 and two IPv6 addresses");
    return out;
}

}  // namespace zelvo
