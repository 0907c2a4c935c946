// Invented tunnel settings shared by the tunnel configuration tests (no real server or credential).
#pragma once

#include "app/connection/tunnel/tunnel_settings.h"

namespace zelvo::testing {

inline TunnelSettings testTunnelSettings() {
    TunnelSettings s;
    s.fallbackServerAddress = "198.51.100.20";
    s.fallbackServerName = "fallback.example.com";
    s.fallbackUserId = "11111111-2222-4333-8444-555555555555";
    s.fallbackPublicKey = "TestPublicKey0123456789abcdefghijklmnopqrstu";
    s.fallbackShortId = "0123456789abcdef";
    s.localInboundPassword = "000000";
    s.protectedDnsResolvers = {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"};
    s.pushGatewayHost = "push.example.net";
    s.ipEchoHost = "echo.example.net";
    s.excludedFixedRoute = "192.0.2.1/32";
    s.excludedHosts = {"www.example.org", "api.example.org"};
    return s;
}

}  // namespace zelvo::testing
