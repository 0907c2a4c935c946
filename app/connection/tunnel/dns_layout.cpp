/*
 * Rewrites a tunnel configuration in place so that DNS traffic has its own path. Port 53 traffic
 * to the protected resolvers, and whatever enters at inDns, leaves through outDns, while queries
 * of the core's own DNS block, tagged dnsQuery, leave through proxy. The tags tie the steps
 * together, since the routing rules refer to the inbound, outbound and DNS block by them. Each
 * step overwrites or drops what a former run wrote, so entries do not pile up.
 */
#include "app/connection/tunnel/dns_layout.h"

#include "app/connection/tunnel/tunnel_config_access.h"

namespace zelvo {

namespace {

using J = TunnelConfig;

J resolverList(const TunnelSettings& settings) {
    J list = J::array();
    for (const auto& address : settings.protectedDnsResolvers) list.push_back(address);
    return list;
}

// Accepts the text "53" or the integer 53. A wider text such as "53,443" does not count, so it
// cannot mark a rule as the layout's own.
bool isPort53(const J& rule) {
    const auto* port = tunnel::find(rule, "port");
    if (!port) return false;
    if (port->is_string()) return port->get_ref<const std::string&>() == "53";
    return port->is_number_integer() && port->get<std::int64_t>() == 53;
}

// The DNS rules the layout writes itself; any older copy of them is dropped before the new ones go in.
bool isLayoutRule(const J& rule) {
    if (!rule.is_object()) return false;
    if (tunnel::hasText(rule, "outboundTag", "outDns")) {
        // The addresses are not compared, so a rule written for an earlier set of resolvers is
        // dropped too.
        const auto* ip = tunnel::find(rule, "ip");
        if (isPort53(rule) && ip && ip->is_array()) return true;
        if (tunnel::hasTextOrListWith(rule, "inboundTag", "inDns")) return true;
    }
    return tunnel::hasText(rule, "outboundTag", "proxy") && tunnel::hasTextOrListWith(rule, "inboundTag", "dnsQuery");
}

void layDnsBlock(J& config, const TunnelSettings& settings) {
    J servers = J::array();
    for (const auto& address : settings.protectedDnsResolvers)
        servers.push_back(J::object({{"address", address}, {"skipFallback", false}}));
    J dns = J::object({{"tag", "dnsQuery"},
                       {"disableCache", true},
                       {"disableFallbackIfMatch", true},
                       {"queryStrategy", "UseIP"},
                       {"disableFallback", true},
                       {"servers", std::move(servers)}});
    // Only hosts survives from the old block. It has to be copied before the assignment below
    // replaces the block that `old` points into.
    if (const auto* old = tunnel::find(config, "dns")) {
        if (const auto* hosts = tunnel::find(*old, "hosts")) dns["hosts"] = *hosts;
    }
    config["dns"] = std::move(dns);
}

void pointDnsInbound(J& config, const TunnelSettings& settings) {
    auto it = config.find("inbounds");
    if (it == config.end() || !it->is_array()) return;
    for (auto& inbound : *it) {
        if (!tunnel::hasText(inbound, "tag", "inDns")) continue;
        auto& inboundSettings = tunnel::objectAt(inbound, "settings");
        inboundSettings["address"] = settings.firstIpv4Resolver();
        inboundSettings["port"] = 53;
    }
}

void ensureDnsOutbound(J& config) {
    auto& outbounds = tunnel::listAt(config, "outbounds");
    for (auto& outbound : outbounds) {
        if (!tunnel::hasText(outbound, "tag", "outDns")) continue;
        outbound["protocol"] = "freedom";
        tunnel::objectAt(outbound, "settings")["domainStrategy"] = "UseIP";
        return;
    }
    // Appending keeps an existing first outbound in its place, which matters because Xray uses
    // that one for traffic no rule matches.
    outbounds.push_back(J::object({{"tag", "outDns"},
                                   {"protocol", "freedom"},
                                   {"settings", J::object({{"domainStrategy", "UseIP"}})}}));
}

void routeDns(J& config, const TunnelSettings& settings) {
    auto& routing = tunnel::objectAt(config, "routing");
    auto& rules = tunnel::listAt(routing, "rules");
    // Xray takes the first rule that matches, so the three DNS rules go ahead of the kept ones,
    // whose own order is unchanged.
    J updated = J::array();
    updated.push_back(J::object({{"type", "field"}, {"ip", resolverList(settings)}, {"port", "53"}, {"outboundTag", "outDns"}}));
    updated.push_back(J::object({{"type", "field"}, {"inboundTag", J::array({"inDns"})}, {"outboundTag", "outDns"}}));
    updated.push_back(J::object({{"type", "field"}, {"inboundTag", J::array({"dnsQuery"})}, {"outboundTag", "proxy"}}));
    for (auto& rule : rules) {
        if (!isLayoutRule(rule)) updated.push_back(std::move(rule));
    }
    // `rules` has to be assigned before domainStrategy is added: ordered_json keeps an object's
    // members in a vector, so a new key can move them and leave this reference dangling.
    rules = std::move(updated);
    auto strategy = routing.find("domainStrategy");
    if (strategy == routing.end() || strategy->is_null()) routing["domainStrategy"] = "IPIfNonMatch";
}

}  // namespace

void applyDnsLayout(TunnelConfig& config, const TunnelSettings& settings) {
    if (!config.is_object()) config = J::object();
    layDnsBlock(config, settings);
    pointDnsInbound(config, settings);
    ensureDnsOutbound(config);
    routeDns(config, settings);
}

}  // namespace zelvo
