/*
 * Builds the base tunnel configuration as a JSON tree, with the resolvers, passwords and fallback
 * server taken from the settings. Inbounds, outbounds and rules are made as separate values and
 * then moved into the result. Tags hold the parts together: a rule names its inbound and outbound
 * by tag, so renaming one means changing both sides. The tags "api", "inDns", "outDns" and
 * "dnsQuery" are also what applyBypassRouting looks for when it decides which rules must stay in
 * front.
 */
#include "app/connection/tunnel/default_tunnel_config.h"

namespace zelvo {

namespace {

using J = TunnelConfig;

// Explicit constructors: a braced list of two texts would otherwise turn into an object.
J obj(std::initializer_list<nlohmann::detail::json_ref<J>> items) { return J::object(items); }
J arr(std::initializer_list<nlohmann::detail::json_ref<J>> items) { return J::array(items); }

J stringList(const std::vector<std::string>& items) {
    // Starting from an explicit array makes an empty input give [] and not null, which is what a
    // default JSON value would be.
    J list = J::array();
    for (const auto& item : items) list.push_back(item);
    return list;
}

}  // namespace

TunnelConfig defaultTunnelConfig(const TunnelSettings& s) {
    J dnsServers = J::array();
    for (const auto& address : s.protectedDnsResolvers)
        dnsServers.push_back(obj({{"skipFallback", false}, {"address", address}}));

    // The listeners are bound to loopback addresses, so other machines cannot connect to them, and
    // their ports must stay distinct. Look them up by tag and not by protocol: "socks" is the
    // shadowsocks inbound, while the one that speaks SOCKS is "directSocks". Sniffing on the first
    // reads the host name from TLS, HTTP or QUIC, which lets domain rules match connections that
    // arrive with just an address; the push gateway host is exempt from that override.
    J inbounds = arr({
        obj({{"listen", "127.0.0.1"},
             {"settings", obj({{"method", "chacha20-ietf-poly1305"},
                               {"password", s.localInboundPassword},
                               {"ota", true},
                               {"network", "tcp,udp"},
                               {"udp", false},
                               {"level", 8}})},
             {"protocol", "shadowsocks"},
             {"tag", "socks"},
             {"port", 58369},
             {"sniffing", obj({{"domainsExcluded", arr({s.pushGatewayHost})},
                               {"enabled", true},
                               {"destOverride", arr({"tls", "http", "quic"})}})}}),
        obj({{"listen", "127.0.0.1"},
             {"settings", obj({{"udp", true}, {"auth", "noauth"}, {"userLevel", 8}})},
             {"port", 1087},
             {"protocol", "socks"},
             {"tag", "directSocks"}}),
        obj({{"listen", "[::1]"},
             {"settings", obj({{"address", "[::1]"}})},
             {"port", 58370},
             {"protocol", "dokodemo-door"},
             {"tag", "api"}}),
        obj({{"listen", "127.0.0.1"},
             {"settings", obj({{"timeout", 10},
                               {"port", 53},
                               {"userLevel", 0},
                               {"network", "tcp,udp"},
                               {"address", s.firstIpv4Resolver()}})},
             {"port", 58371},
             {"protocol", "dokodemo-door"},
             {"tag", "inDns"}}),
    });

    // The "proxy" outbound stands first because the core sends traffic that matches no rule to the
    // first one. Its flow, "tcp" network and "reality" security belong together, since the vision
    // flow works over TCP with TLS or REALITY; change them as a set. The mux numbers have no
    // effect while mux is disabled. There is no "direct" outbound here: applyBypassRouting adds it
    // when exceptions exist.
    J outbounds = arr({
        obj({{"mux", obj({{"enabled", false},
                          {"xudpConcurrency", 128},
                          {"concurrency", 50},
                          {"xudpProxyUDP443", "allow"}})},
             {"tag", "proxy"},
             {"settings", obj({{"vnext", arr({obj({{"address", s.fallbackServerAddress},
                                                   {"port", 443},
                                                   {"users", arr({obj({{"level", 8},
                                                                       {"email", ""},
                                                                       {"flow", "xtls-rprx-vision"},
                                                                       {"id", s.fallbackUserId},
                                                                       {"encryption", "none"}})})}})})}})},
             {"streamSettings", obj({{"tcpSettings", obj({{"header", obj({{"type", "none"}})}})},
                                     {"security", "reality"},
                                     {"network", "tcp"},
                                     {"realitySettings", obj({{"spiderX", "/"},
                                                              {"serverName", s.fallbackServerName},
                                                              {"show", false},
                                                              {"publicKey", s.fallbackPublicKey},
                                                              {"fingerprint", "chrome"},
                                                              {"shortId", s.fallbackShortId}})}})},
             {"protocol", "vless"}}),
        obj({{"settings", obj({{"fragment", obj({{"packets", "tlshello"}, {"interval", "10-100"}, {"length", "80-250"}})},
                               {"userLevel", 8}})},
             {"protocol", "freedom"},
             {"tag", "fragment"},
             {"streamSettings", obj({{"sockopt", obj({{"tcpNoDelay", true}})}})}}),
        obj({{"settings", obj({{"domainStrategy", "UseIP"}})}, {"protocol", "freedom"}, {"tag", "outDns"}}),
    });

    // The first match wins, so the order counts. The second rule needs both a listed resolver
    // address and port 53; a connection to the same resolver on port 443 passes it by. A query
    // tagged "dnsQuery" that goes to a listed resolver on port 53 therefore leaves through
    // "outDns", and the last rule sends the remaining ones through the tunnel.
    J rules = arr({
        obj({{"type", "field"}, {"outboundTag", "api"}, {"inboundTag", arr({"api"})}}),
        obj({{"type", "field"}, {"outboundTag", "outDns"}, {"ip", stringList(s.protectedDnsResolvers)}, {"port", "53"}}),
        obj({{"type", "field"}, {"outboundTag", "outDns"}, {"inboundTag", arr({"inDns"})}}),
        obj({{"type", "field"}, {"outboundTag", "proxy"}, {"inboundTag", arr({"dnsQuery"})}}),
    });

    J config = J::object();
    config["log"] = J::object();
    config["inbounds"] = std::move(inbounds);
    config["outbounds"] = std::move(outbounds);
    // The rule with outbound tag "api" leads to this service, which is why no entry in the
    // outbounds list carries that tag.
    config["api"] = obj({{"tag", "api"}, {"services", arr({"StatsService"})}});
    // The tag marks the queries that the core's DNS module sends itself, so that routing rules can
    // match them like an inbound. "UseIP" asks for both IPv4 and IPv6 addresses.
    config["dns"] = obj({{"tag", "dnsQuery"},
                         {"disableCache", true},
                         {"disableFallbackIfMatch", true},
                         {"queryStrategy", "UseIP"},
                         {"servers", std::move(dnsServers)},
                         {"disableFallback", true}});
    // The empty object is what switches the counters on; without it the statistics flags in the
    // policy would count nothing.
    config["stats"] = J::object();
    // "AsIs" matches names without resolving them for the IP rules. applyBypassRouting replaces it
    // with "IPIfNonMatch" once there are exceptions.
    config["routing"] = obj({{"rules", std::move(rules)}, {"balancers", J::array()}, {"domainStrategy", "AsIs"}});
    // Traffic is counted per inbound and outbound, not per user. The key "8" is the level set on
    // the two socks-tagged inbounds and on the proxy user, so its timeouts apply to them; "inDns"
    // runs at level 0 and keeps the core's defaults. The idle limit is in seconds, so a connection
    // without traffic is closed after 30.
    config["policy"] = obj({{"system", obj({{"statsOutboundUplink", true},
                                            {"statsOutboundDownlink", true},
                                            {"statsInboundUplink", true},
                                            {"statsInboundDownlink", true}})},
                            {"levels", obj({{"8", obj({{"uplinkOnly", 1},
                                                       {"statsUserDownlink", false},
                                                       {"handshake", 4},
                                                       {"connIdle", 30},
                                                       {"bufferSize", 0},
                                                       {"downlinkOnly", 1},
                                                       {"statsUserUplink", false}})}})}});
    config["transport"] = J::object();
    return config;
}

}  // namespace zelvo
