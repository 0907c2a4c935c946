// Reading the proxy server's address and port back out of a configuration (health monitor, latency).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/connection/tunnel/tunnel_config.h"

namespace zelvo {

struct ProxyEndpoint {
    std::string address;
    std::int64_t port = 0;
    bool operator==(const ProxyEndpoint&) const = default;
};

// The first "proxy" outbound whose first vnext entry has a non-empty text address and an integer
// port; none otherwise ("servers", or a port written as text, give none).
std::optional<ProxyEndpoint> proxyEndpointOf(const TunnelConfig& config);

}  // namespace zelvo
