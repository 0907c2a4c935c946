// Checks a tunnel-core configuration against the limits the native side and the tunnel core hold it
// to: its size, its section counts, loopback-only listeners, the stats api and a usable proxy endpoint.
#pragma once

#include <cstddef>
#include <string>

#include "app/connection/tunnel/tunnel_config.h"

namespace zelvo {

class TunnelConfigValidator {
public:
    static constexpr std::size_t maxBytes = 1048576;
    static constexpr std::size_t maxInbounds = 32;
    static constexpr std::size_t maxOutbounds = 64;
    static constexpr std::size_t maxRoutingRules = 2048;

    // FormatError at the first failed check (size, counts, inbounds, api, proxy endpoint). Changes the
    // configuration only by writing "127.0.0.1" into an empty `listen` of a non-tun inbound.
    static void validate(TunnelConfig& config);

    // The last step before the configuration leaves the app: the same checks on the final document
    // (after the bypass rules, the DNS layout and the port moves), and the exact text to send, whose
    // size is checked again after validate() filled any empty listen.
    static std::string validateForHandOver(TunnelConfig& config);
};

}  // namespace zelvo
