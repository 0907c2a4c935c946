// The configuration steps one by one: link conversion, bypass routing, DNS layout, the proxy endpoint.
#include <gtest/gtest.h>

#include "app/connection/engine/ip_echo_probe.h"
#include "app/connection/routes/bypass_routing.h"
#include "app/connection/tunnel/default_tunnel_config.h"
#include "app/connection/tunnel/dns_layout.h"
#include "app/connection/tunnel/proxy_endpoint.h"
#include "app/connection/tunnel/tunnel_settings.h"
#include "app/connection/tunnel/vless_link_converter.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/core/settings.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

using J = TunnelConfig;
// Used as the user id in links that must convert. The converter copies it through unchanged; the
// malformed-link test shows that a plain "id" is accepted too, so no UUID form is required.
const char* const kId = "0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19";

// gtest builds a new fixture object for each test, so each test gets its own converter made from
// the shared test settings and no state passes between tests.
class Converter : public ::testing::Test {
protected:
    J convert(const std::string& link) { return converter.convert(link); }
    // Relies on the converter putting the link's server at index 0 of the outbounds;
    // KeepsTheDefaultSectionsAroundTheLinksServer pins that position by its tag. The result is
    // returned by value because the whole configuration is a temporary that ends with this
    // statement.
    J proxy(const std::string& link) { return convert(link)["outbounds"][0]; }
    VlessLinkConverter converter{testing::testTunnelSettings()};
};

TEST_F(Converter, DefaultsAndPort) {
    // Neither a port nor a query is given, so this shows what the converter fills in by itself.
    // The mixed-case host must come out in lower case.
    const J out = proxy(std::string("vless://") + kId + "@Host.Example.com");
    EXPECT_EQ(out["settings"]["vnext"][0]["address"], "host.example.com");
    EXPECT_EQ(out["settings"]["vnext"][0]["port"], 443);
    // With no type and no flow in the link, the transport is tcp and the vision flow is filled in.
    // An explicitly empty flow behaves differently: the next test expects the key to be absent
    // then.
    EXPECT_EQ(out["settings"]["vnext"][0]["users"][0],
              J::parse(std::string(R"({"id":")") + kId +
                       R"(","encryption":"none","level":8,"email":"","flow":"xtls-rprx-vision"})"));
    // Comparing dumped text checks key order as well as values, and shows that security "none"
    // adds no TLS or REALITY section.
    EXPECT_EQ(out["streamSettings"].dump(), R"({"network":"tcp","security":"none","tcpSettings":{"header":{"type":"none"}}})");
    // The scheme matches in any letter case. The brackets around an IPv6 host only separate its
    // colons from the port's colon, so they are dropped from the stored address.
    EXPECT_EQ(proxy(std::string("VLESS://") + kId + "@[2001:db8::1]:8443")["settings"]["vnext"][0]["address"], "2001:db8::1");
    // The slash ends the authority part of the link, so it must not be read as part of the port.
    EXPECT_EQ(proxy(std::string("vless://") + kId + "@h.example.com:8443/")["settings"]["vnext"][0]["port"], 8443);
    // Leading zeros do not count against the port: "0000443" is read as the number 443, not
    // refused for its length.
    EXPECT_EQ(proxy(std::string("vless://") + kId + "@h.example.com:0000443")["settings"]["vnext"][0]["port"], 443);
}

TEST_F(Converter, TransportEdgeCases) {
    // Ends in "?" so that each case only appends its query. Having no port, these links also use
    // the default one.
    const std::string base = std::string("vless://") + kId + "@h.example.com?";
    // An empty host gives no Host header at all, not an empty one, while headers stays as an empty
    // object. The missing path becomes "/".
    EXPECT_EQ(proxy(base + "type=ws&host=")["streamSettings"]["wsSettings"].dump(), R"({"path":"/","headers":{}})");
    // Percent escapes are decoded but "+" is kept, unlike in form encoding: %2Fa%20b+c becomes "/a
    // b+c". Turning "+" into a space would change paths that really contain one.
    EXPECT_EQ(proxy(base + "type=ws&host=c.example.com&path=%2Fa%20b+c")["streamSettings"]["wsSettings"].dump(),
              R"({"path":"/a b+c","headers":{"Host":"c.example.com"}})");
    // When serviceName is absent, gRPC takes its service name from path. The golden link for gRPC
    // covers the usual serviceName spelling.
    EXPECT_EQ(proxy(base + "type=grpc&path=svc")["streamSettings"]["grpcSettings"].dump(),
              R"({"serviceName":"svc","multiMode":false})");
    // ws never carries a flow; tcp with an empty flow has no flow key.
    EXPECT_FALSE(proxy(base + "type=ws&flow=xtls-rprx-vision")["settings"]["vnext"][0]["users"][0].contains("flow"));
    EXPECT_FALSE(proxy(base + "type=tcp&flow=")["settings"]["vnext"][0]["users"][0].contains("flow"));
    // The sni is given on purpose: security decides which section is written, and a leftover TLS
    // parameter must not bring one in.
    const J none = proxy(base + "security=none&sni=x");
    EXPECT_FALSE(none["streamSettings"].contains("realitySettings"));
    EXPECT_FALSE(none["streamSettings"].contains("tlsSettings"));
    // The network name is kept as the link spells it; it is not rewritten to xhttp.
    EXPECT_EQ(proxy(base + "type=splithttp")["streamSettings"]["network"], "splithttp");
    // A transport without a settings section of its own still converts, with only its name
    // written. TLS without sni and fp gets an empty serverName and the chrome fingerprint.
    EXPECT_EQ(proxy(base + "type=kcp&security=tls")["streamSettings"].dump(),
              R"({"network":"kcp","security":"tls","tlsSettings":{"serverName":"","fingerprint":"chrome"}})");
    // A later repeat of a parameter wins; a name without "=" reads as empty.
    EXPECT_EQ(proxy(base + "type=ws&path=%2Fa&path=%2Fb")["streamSettings"]["wsSettings"]["path"], "/b");
    // A path that is present but empty stays empty; the default "/" is only for a link that does
    // not name path at all, as in the first case of this test.
    EXPECT_EQ(proxy(base + "type=ws&path")["streamSettings"]["wsSettings"]["path"], "");
}

TEST_F(Converter, KeepsTheDefaultSectionsAroundTheLinksServer) {
    const J config = convert(std::string("vless://") + kId + "@h.example.com");
    // The size is asserted, not just expected, because the lines below index into the list and
    // reading past its end is undefined.
    ASSERT_EQ(config["outbounds"].size(), 3u);
    EXPECT_EQ(config["outbounds"][0]["tag"], "proxy");
    EXPECT_EQ(config["outbounds"][1]["tag"], "fragment");
    EXPECT_EQ(config["outbounds"][2]["tag"], "outDns");
    const J& rules = config["routing"]["rules"];
    ASSERT_EQ(rules.size(), 4u);
    // These four rules are the ones applyBypassRouting treats as protected. Here the api rule is
    // last; the bypass test expects it to be moved to the front.
    EXPECT_EQ(rules[0]["port"], "53");
    EXPECT_EQ(rules[1]["inboundTag"][0], "inDns");
    EXPECT_EQ(rules[2]["inboundTag"][0], "dnsQuery");
    EXPECT_EQ(rules[3]["outboundTag"], "api");
    // This is the starting value. Both applyBypassRouting and applyDnsLayout change it to
    // IPIfNonMatch, so a converted link alone must not have it yet.
    EXPECT_EQ(config["routing"]["domainStrategy"], "AsIs");
}

TEST_F(Converter, MalformedLinksGiveClearErrors) {
    // The messages show which part is missed first. Text before the first colon counts as the
    // scheme, so "h.example.com:443" reports the host name as one, while "1vless" gives an empty
    // scheme because a scheme must start with a letter. An unclosed bracket is a host error, but
    // text after a closed one is a port error. 65536 is one past the last port, and the twenty
    // nines overflow a 64-bit integer. The bytes ED A0 80 encode a surrogate, which UTF-8 forbids.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Unsupported link scheme: "},
        {"   ", "Unsupported link scheme: "},
        {"VMESS://abc@h.example.com", "Unsupported link scheme: vmess"},
        {"https://h.example.com", "Unsupported link scheme: https"},
        {"h.example.com:443", "Unsupported link scheme: h.example.com"},
        {"1vless://x@h", "Unsupported link scheme: "},
        {"vless:", "VLESS link does not contain user id"},
        {"vless://h.example.com:443", "VLESS link does not contain user id"},
        {"vless://@h.example.com", "VLESS link does not contain user id"},
        {"vless://id@", "VLESS link does not contain server host"},
        {"vless://id@:443", "VLESS link does not contain server host"},
        {"vless://id@[::1", "VLESS link does not contain server host"},
        {"vless://id@h.example.com:port", "VLESS link has an invalid port"},
        {"vless://id@h.example.com:65536", "VLESS link has an invalid port"},
        {"vless://id@h.example.com:99999999999999999999", "VLESS link has an invalid port"},
        {"vless://id@[::1]x", "VLESS link has an invalid port"},
        {"vless://id@h.example.com?path=%FF", "VLESS link is not valid UTF-8"},
        {"vless://id@h\xC3.example.com", "VLESS link is not valid UTF-8"},
        {std::string("vless://id@h.example.com?x=\xED\xA0\x80"), "VLESS link is not valid UTF-8"},
    };
    // Created before the loop so that it is listening while the links are converted; the check
    // after the loop depends on that.
    LogCapture log;
    for (const auto& [link, message] : cases) {
        // The exact message is compared, which EXPECT_THROW cannot do. A link that converts lands
        // on ADD_FAILURE, and an exception of another type leaves the loop and fails the test.
        try {
            converter.convert(link);
            ADD_FAILURE() << "accepted: " << link;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), message) << link;
        }
    }
    EXPECT_TRUE(log.records().empty());  // links are secrets: nothing is logged
    // Stray percent signs and an empty port are tolerated.
    EXPECT_EQ(proxy("vless://id@h.example.com:?path=%zz%4")["streamSettings"]["network"], "tcp");
    // An escape without two hex digits is left as it stands: "%zz" has wrong digits and "%4" is
    // cut short, so both come through literally.
    EXPECT_EQ(proxy("vless://id@h.example.com:?type=ws&path=%zz%4")["streamSettings"]["wsSettings"]["path"], "%zz%4");
}

TEST(BypassRouting, NothingWhenAllListsAreEmpty) {
    const auto settings = testing::testTunnelSettings();
    J config = defaultTunnelConfig(settings);
    // The call edits its argument in place, so the comparison needs a copy taken beforehand.
    // Equality also means that no direct outbound was added and the domain strategy was left
    // alone.
    const J before = config;
    applyBypassRouting(config, {}, {}, {});
    EXPECT_EQ(config, before);
}

TEST(BypassRouting, RuleOrderAndContents) {
    J config = defaultTunnelConfig(testing::testTunnelSettings());
    // A fifth, ordinary rule placed after the four default ones. It shows that bypass rules go in
    // between: behind the protected rules but ahead of everything else.
    config["routing"]["rules"].push_back(J::parse(R"({"type":"field","outboundTag":"block","domain":["ads.example"]})"));
    LogCapture log;
    // The first two IP entries are two spellings of one address, so four entries must give three
    // in the rule. "de" is a country with no address blocks or domains of its own here.
    applyBypassRouting(config, {"ru", "de"}, {"*.example.com", "full:a.example.org", "regexp:^x"},
                       {"010.0.0.1", "10.0.0.1", "1.2.3.4/08", "geoip:private"});
    const J& rules = config["routing"]["rules"];
    // Protected (api and the three DNS rules of the default), direct, then the others.
    ASSERT_EQ(rules.size(), 4u + 5u + 1u);
    // The api rule was last among the defaults and is now first. Xray takes the first rule that
    // matches, so position decides whether a later, broader rule can take its traffic.
    EXPECT_EQ(rules[0]["outboundTag"], "api");
    EXPECT_EQ(rules[4].dump(), R"({"type":"field","ip":["10.0.0.0/8","100.64.0.0/10","127.0.0.0/8","169.254.0.0/16",)"
                               R"("172.16.0.0/12","192.168.0.0/16","::1/128","fc00::/7","fe80::/10"],"outboundTag":"direct"})");
    // All 173 blocks belong to "ru"; "de" adds none, which CountriesAlone confirms by asking for
    // it alone.
    EXPECT_EQ(rules[5]["ip"].size(), 173u);
    EXPECT_EQ(rules[6].dump(), R"({"type":"field","domain":["geosite:category-ru","geosite:yandex"],"outboundTag":"direct"})");
    // A "*." pattern becomes a "domain:" rule, which covers the domain and its subdomains. Entries
    // that already carry a prefix pass unchanged.
    EXPECT_EQ(rules[7]["domain"].dump(), R"(["domain:example.com","full:a.example.org","regexp:^x"])");
    // Non-canonical forms are written canonically, once.
    EXPECT_EQ(rules[8]["ip"].dump(), R"(["10.0.0.1","1.2.3.4/8","geoip:private"])");
    EXPECT_EQ(rules[9]["outboundTag"], "block");
    // With AsIs, Xray would compare a domain destination with domain rules only. IPIfNonMatch
    // resolves the name when no rule has matched, so the address rules above can apply to it.
    EXPECT_EQ(config["routing"]["domainStrategy"], "IPIfNonMatch");
    // Appended at the end, because Xray sends unmatched traffic to the first outbound and that
    // must stay the proxy.
    EXPECT_EQ(config["outbounds"].back().dump(), R"({"tag":"direct","protocol":"freedom","settings":{}})");
    // The message counts the entries as passed in, so it says 4 ip rules although the duplicate
    // left 3. The 5 inserted rules are private ranges, country blocks, country domains, own
    // domains and own addresses.
    EXPECT_TRUE(log.contains("🌐 Bypass routing applied for: ru, de + 3 domains + 4 ip rules + 173 concrete country "
                             "cidrs + countryIpRules=true + preserveDomainStrategy=false (5 rules inserted after 4 "
                             "protected rules)"));
    // A second run keeps a single direct outbound.
    applyBypassRouting(config, {"de"}, {}, {});
    std::size_t directs = 0;
    // The comparison yields a bool that adds 0 or 1, so the sum is the number of outbounds tagged
    // direct.
    for (const auto& outbound : config["outbounds"]) directs += outbound["tag"] == "direct";
    EXPECT_EQ(directs, 1u);
}

TEST(BypassRouting, CountriesAlone) {
    const auto settings = testing::testTunnelSettings();
    J other = defaultTunnelConfig(settings);
    applyBypassRouting(other, {"de"}, {}, {});
    EXPECT_EQ(other["routing"]["rules"].size(), 5u);  // only the private ranges were added
    // The strategy changes even for a country without blocks, since the private ranges are address
    // rules as well.
    EXPECT_EQ(other["routing"]["domainStrategy"], "IPIfNonMatch");

    J ir = defaultTunnelConfig(settings);
    applyBypassRouting(ir, {"ir"}, {}, {});
    // Four default rules, the private ranges and one rule of blocks make six, so "ir" brings no
    // domain rule.
    ASSERT_EQ(ir["routing"]["rules"].size(), 6u);
    EXPECT_EQ(ir["routing"]["rules"][5]["ip"].size(), 70u);

    J all = defaultTunnelConfig(settings);
    applyBypassRouting(all, {"cn", "ir", "ru"}, {}, {});
    const J& blocks = all["routing"]["rules"][5]["ip"];
    // Blocks of several countries share one rule, joined in a fixed country order: 173 + 70 + 49 =
    // 292. Each country therefore starts where the counts before it end, at 0, 173 and 243, as the
    // next lines read.
    ASSERT_EQ(blocks.size(), 173u + 70u + 49u);
    EXPECT_EQ(blocks[0], "2.56.0.0/14");     // ru first whatever the order asked
    EXPECT_EQ(blocks[173], "2.144.0.0/13");  // then ir
    EXPECT_EQ(blocks[243], "1.0.0.0/8");     // then cn
}

TEST(BypassRouting, DirectDomainRuleForms) {
    // Outer spaces are trimmed before "*." is looked for; otherwise the leading space would hide
    // it.
    EXPECT_EQ(toDirectDomainRule(" *.example.com "), "domain:example.com");
    EXPECT_EQ(toDirectDomainRule("example.com"), "domain:example.com");
    EXPECT_EQ(toDirectDomainRule("full:example.com"), "full:example.com");
    // Once a known prefix is present the rest is not touched, so even the "*." that a bare name
    // would lose is kept.
    EXPECT_EQ(toDirectDomainRule("domain:*.example.com"), "domain:*.example.com");
    EXPECT_EQ(toDirectDomainRule("geosite:cn"), "geosite:cn");
    EXPECT_EQ(toDirectDomainRule("regexp:.*"), "regexp:.*");
}

TEST(DnsLayout, ReplacesOldDnsRulesAndToleratesOddShapes) {
    const auto settings = testing::testTunnelSettings();
    // Each entry probes one condition. The first three rules count as old DNS rules: port 53 tied
    // to an ip list, an inboundTag given as a plain string, and one inside a list. The port-only
    // rule and the number 7 do not. The other sections hold values of the wrong type, which must
    // be replaced or passed over without an exception.
    J config = J::parse(R"({"dns":{"hosts":{"a.example":"192.0.2.1"},"servers":["8.8.8.8"]},
        "inbounds":[{"tag":"inDns","settings":"broken"},"not an object"],
        "outbounds":[{"tag":"outDns","protocol":"blackhole"}],
        "routing":{"rules":[{"outboundTag":"outDns","port":53,"ip":["8.8.8.8"]},
                            {"outboundTag":"proxy","inboundTag":"dnsQuery"},
                            {"outboundTag":"outDns","inboundTag":["x","inDns"]},
                            {"outboundTag":"outDns","port":"53"}, 7],
                   "domainStrategy":null}})");
    applyDnsLayout(config, settings);
    // The old server is gone and the four protected resolvers take its place in settings order.
    // The user's hosts survive but move behind the new keys, and the text comparison fixes that
    // order.
    EXPECT_EQ(config["dns"].dump(),
              R"({"tag":"dnsQuery","disableCache":true,"disableFallbackIfMatch":true,"queryStrategy":"UseIP",)"
              R"("disableFallback":true,"servers":[{"address":"9.9.9.9","skipFallback":false},)"
              R"({"address":"149.112.112.112","skipFallback":false},{"address":"2620:fe::fe","skipFallback":false},)"
              R"({"address":"2620:fe::9","skipFallback":false}],"hosts":{"a.example":"192.0.2.1"}})");
    // Settings that are not an object are replaced whole, and the inbound is pointed at the first
    // protected resolver.
    EXPECT_EQ(config["inbounds"][0]["settings"].dump(), R"({"address":"9.9.9.9","port":53})");
    // The existing outDns outbound is rewritten in place, so its old protocol is lost and no
    // second one with the same tag appears.
    EXPECT_EQ(config["outbounds"].dump(),
              R"([{"tag":"outDns","protocol":"freedom","settings":{"domainStrategy":"UseIP"}}])");
    const J& rules = config["routing"]["rules"];
    ASSERT_EQ(rules.size(), 5u);  // three new ones, then the port-only rule and the 7
    EXPECT_EQ(rules[3].dump(), R"({"outboundTag":"outDns","port":"53"})");
    // An element that is not an object has no tags to judge by, so it is kept in its place behind
    // the new rules.
    EXPECT_EQ(rules[4], 7);
    EXPECT_EQ(config["routing"]["domainStrategy"], "IPIfNonMatch");

    J bare = J::object();
    applyDnsLayout(bare, settings);
    EXPECT_FALSE(bare.contains("inbounds"));  // no inDns inbound is invented
    // An outbound is added when none exists, unlike an inbound: a missing listener means there is
    // nothing to redirect.
    EXPECT_EQ(bare["outbounds"].size(), 1u);
    // A document that is not an object cannot hold sections, so it is turned into one instead of
    // causing an exception.
    J notObject = J::array();
    applyDnsLayout(notObject, settings);
    EXPECT_TRUE(notObject.is_object());
}

TEST(ProxyEndpoint, ReadsOnlyVnextWithIntegerPort) {
    // A proxy outbound with an empty vnext does not end the search: the second case goes on to the
    // next one with that tag. The port must be a JSON integer, so "443" in quotes gives no
    // endpoint here, although TunnelConfigValidator accepts it. A servers list is not read, and
    // wrong shapes give nullopt, not an exception.
    const std::pair<const char*, std::optional<ProxyEndpoint>> cases[] = {
        {R"({"outbounds":[{"tag":"proxy","settings":{"vnext":[{"address":"h.example","port":8443}]}}]})",
         ProxyEndpoint{"h.example", 8443}},
        {R"({"outbounds":[{"tag":"direct"},{"tag":"proxy","settings":{"vnext":[]}},
             {"tag":"proxy","settings":{"vnext":[{"address":"b.example","port":1}]}}]})",
         ProxyEndpoint{"b.example", 1}},
        {R"({"outbounds":[{"tag":"proxy","settings":{"vnext":[{"address":"h.example","port":"443"}]}}]})", std::nullopt},
        {R"({"outbounds":[{"tag":"proxy","settings":{"servers":[{"address":"h.example","port":443}]}}]})", std::nullopt},
        {R"({"outbounds":[{"tag":"proxy","settings":{"vnext":[{"address":"","port":443}]}}]})", std::nullopt},
        {R"({"outbounds":{"tag":"proxy"}})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(proxyEndpointOf(J::parse(text)), expected) << text;
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(proxyEndpointOf(defaultTunnelConfig(testing::testTunnelSettings())),
              (ProxyEndpoint{"198.51.100.20", 443}));
}

TEST(TunnelSettingsTest, DefaultsComeFromRuntimeSettings) {
    SettingDefinitions definitions = TunnelSettings::definitions();
    // The two sets are joined first because RuntimeSettings takes its definitions when it is
    // constructed.
    appendSettingDefinitions(definitions, IpEchoProbe::settingDefinitions());
    RuntimeSettings runtime(definitions);
    const TunnelSettings s = TunnelSettings::fromRuntimeSettings(runtime);
    EXPECT_EQ(s.fallbackUserId, "6f3a9e27-c41b-4d8e-92f0-57b1e3ac8d64");
    EXPECT_EQ(s.fallbackPublicKey, "Tq2Nh7VcZp4Rk9Lw_s3Bx8Fd6Jm1Ye5Gu0Hn-aKrPtE");
    EXPECT_EQ(s.fallbackShortId, "9e4c2d85b61f7a3e");
    EXPECT_EQ(s.localInboundPassword, "947201");
    EXPECT_EQ(s.protectedDnsResolvers.size(), 4u);
    EXPECT_EQ(s.excludedHosts.size(), 8u);
    // Credentials never show in the settings' printable form.
    const std::string described = runtime.describe();
    for (const auto& secret : {s.fallbackUserId, s.fallbackPublicKey, s.fallbackShortId, s.localInboundPassword})
        EXPECT_EQ(described.find(secret), std::string::npos);

    // A malformed resolver list is refused when it is set (and so when the settings file is loaded).
    for (const char* resolvers : {"1.1.1.1, 010.0.0.1, ::1, ::2", "1.1.1.1,1.0.0.1,::1", "1.1.1.1,1.0.0.1,::1,1.2.3.4",
                                  "1.1.1.1,1.0.0.1,::1,::2,::3", "1.1.1.1,not-an-address,::1,::2"}) {
        // The order must be two IPv4 addresses and then two IPv6 ones. The lists fail in turn on
        // an octal-looking part, three entries, an IPv4 address in the last place, five entries
        // and a word. Bypass rules rewrite a leading zero, but here it is refused.
        EXPECT_THROW(runtime.set("tunnel_protected_dns_resolvers", resolvers), FormatError) << resolvers;
    }
    // Only a literal address is accepted here, so a host name is refused.
    EXPECT_THROW(runtime.set("tunnel_fallback_server_address", "fallback.example"), FormatError);
    // An IPv4 prefix has at most 32 bits, so /33 is the first length out of range.
    EXPECT_THROW(runtime.set("tunnel_excluded_fixed_route", "203.0.113.7/33"), FormatError);
    runtime.set("tunnel_excluded_fixed_route", "");  // none
    runtime.set("tunnel_protected_dns_resolvers", " 9.9.9.9 ,149.112.112.112, 2620:fe::fe,2620:fe::9");
    // The settings are read again because the earlier object was filled before the change. The
    // third entry was set with a space in front, which must be gone.
    EXPECT_EQ(TunnelSettings::fromRuntimeSettings(runtime).protectedDnsResolvers.at(2), "2620:fe::fe");
}

}  // namespace
}  // namespace zelvo
