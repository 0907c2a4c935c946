/*
 * Searches the outbounds in order for a proxy server's address and port. An entry that lacks a
 * usable value is passed over rather than ending the search, so a later proxy outbound can still
 * supply the result. The port's range is not checked here.
 */
#include "app/connection/tunnel/proxy_endpoint.h"

#include "app/connection/tunnel/tunnel_config_access.h"

namespace zelvo {

std::optional<ProxyEndpoint> proxyEndpointOf(const TunnelConfig& config) {
    const auto* outbounds = tunnel::find(config, "outbounds");
    if (!outbounds || !outbounds->is_array()) return std::nullopt;
    for (const auto& outbound : *outbounds) {
        if (!tunnel::hasText(outbound, "tag", "proxy")) continue;
        const auto* settings = tunnel::find(outbound, "settings");
        const auto* vnext = settings ? tunnel::find(*settings, "vnext") : nullptr;
        if (!vnext || !vnext->is_array() || vnext->empty()) continue;
        // Only the first server counts; if it is unusable, the search goes on with the next
        // outbound, not with the next server.
        const auto& server = vnext->front();
        const auto* address = tunnel::find(server, "address");
        const auto* port = tunnel::find(server, "port");
        if (!address || !address->is_string() || address->get_ref<const std::string&>().empty()) continue;
        if (!port || !port->is_number_integer()) continue;
        return ProxyEndpoint{address->get<std::string>(), port->get<std::int64_t>()};
    }
    return std::nullopt;
}

}  // namespace zelvo
