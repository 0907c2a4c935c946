// The values of the tunnel configuration that are settings, not constants: the built-in fallback
// server, the local inbound password, the protected DNS resolvers, the hosts whose addresses bypass
// the tunnel. Functions take this struct, so tests pass their own values; the app fills it from the
// run-time settings.
#pragma once

#include <string>
#include <vector>

#include "engine/core/settings.h"

namespace zelvo {

struct TunnelSettings {
    std::string fallbackServerAddress;  // IPv4 address
    std::string fallbackServerName;     // host name for the REALITY handshake
    std::string fallbackUserId;         // secret
    std::string fallbackPublicKey;      // secret
    std::string fallbackShortId;        // secret
    std::string localInboundPassword;   // secret
    // First IPv4, second IPv4, first IPv6, second IPv6 of one public DNS service.
    std::vector<std::string> protectedDnsResolvers;
    std::string pushGatewayHost;  // kept out of traffic sniffing
    std::string ipEchoHost;
    std::string excludedFixedRoute;          // "a.b.c.d/32" of the service
    std::vector<std::string> excludedHosts;  // the service's own hosts, resolved to /32 routes

    const std::string& firstIpv4Resolver() const { return protectedDnsResolvers.at(0); }
    // The two IPv4 resolvers: never part of the excluded routes.
    std::vector<std::string> ipv4Resolvers() const { return {protectedDnsResolvers.at(0), protectedDnsResolvers.at(1)}; }

    // The run-time settings of the tunnel configuration ("tunnel_..."), with their defaults. The
    // resolver list is checked when the settings are loaded.
    static const SettingDefinitions& definitions();
    // From settings that hold these definitions and "ip_echo_host" (declared by the IP-echo probe).
    // FormatError when the resolver list is not two canonical IPv4 addresses followed by two IPv6
    // addresses.
    static TunnelSettings fromRuntimeSettings(const RuntimeSettings& settings);
};

}  // namespace zelvo
