// Byte-exact tunnel configurations against committed golden files (key order included).
// ZELVO_UPDATE_GOLDEN=1 rewrites the files instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/connection/routes/bypass_routing.h"
#include "app/connection/tunnel/default_tunnel_config.h"
#include "app/connection/tunnel/dns_layout.h"
#include "app/connection/routes/routing_choices.h"
#include "app/connection/tunnel/server_location.h"
#include "app/connection/tunnel/vless_link_converter.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

// Built from a directory fixed at compile time, so the result does not depend on where the test
// program is started. Comparing and rewriting both use this path.
std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(ZELVO_TESTS_DIR) / "app" / "connection" / "tunnel" / "golden" / name;
}

// Shared by the tests that own a golden file. It must return void, because the ASSERT below leaves
// the function with a plain return.
void expectGolden(const std::string& name, const std::string& text) {
    const auto path = goldenPath(name);
    // Only the presence of the variable counts, so setting it to 0 or to nothing also rewrites. In
    // that mode nothing is compared and the test passes whatever the text is.
    if (std::getenv("ZELVO_UPDATE_GOLDEN")) {
        // Binary mode stops line ends from being translated on some platforms, which would spoil a
        // byte-exact comparison. The newline added here is added again when comparing. The
        // temporary stream closes the file at the end of the statement.
        std::ofstream(path, std::ios::binary) << text << '\n';
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // This ends only the helper, not the calling test, so a loop over several golden files still
    // goes on to the remaining ones.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream content;
    // An empty file makes this insertion set the fail bit, but the collected text is then simply
    // empty and the comparison reports the difference.
    content << in.rdbuf();
    EXPECT_EQ(content.str(), text + '\n') << "differs from " << name;
}

TEST(TunnelConfigGolden, DefaultConfiguration) {
    expectGolden("default_config.json", serializeTunnelConfig(defaultTunnelConfig(testing::testTunnelSettings())));
}

// Both pointers refer to string literals, which live as long as the program, so nothing here owns
// memory.
struct LinkCase {
    const char* golden;
    const char* link;
};

// One link per transport and security the converter knows; invented ids and example hosts only.
const LinkCase kLinks[] = {
    {"vless_tcp_reality_flow.json",
     "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@vpn.example.com:8443?type=tcp&security=reality"
     "&flow=xtls-rprx-vision&fp=firefox&sni=www.example.org&pbk=ExamplePublicKey_abcdefghijklmnopqrstuvwxyz01"
     "&sid=a1b2c3d4&spx=%2Fstart#Example%20DE"},
    {"vless_ws_tls.json",
     "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@ws.example.com:443?type=ws&security=tls&path=%2Fsocket"
     "&host=cdn.example.com&sni=cdn.example.com&flow=xtls-rprx-vision"},
    {"vless_grpc_tls.json",
     "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@grpc.example.com?type=grpc&security=tls&serviceName=tunnel"
     "&sni=grpc.example.com&fp=safari"},
    {"vless_xhttp_reality.json",
     "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@198.51.100.7:2053?type=xhttp&security=reality&path=%2Fx"
     "&mode=packet-up&host=x.example.com&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D"
     "&pbk=ExamplePublicKey_abcdefghijklmnopqrstuvwxyz01&sid=ff&sni=www.example.org"},
    {"vless_splithttp_none.json",
     "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@split.example.com:80?type=splithttp&encryption=none"},
    {"vless_httpupgrade_tls.json",
     "vless://0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a19@up.example.com:443?type=httpupgrade&security=tls"
     "&path=%2Fup&host=up.example.com&sni=up.example.com"},
};

TEST(TunnelConfigGolden, ConvertedVlessLinks) {
    // One const converter serves all the links, so each golden file also shows that the links
    // before it left nothing behind in the result.
    const VlessLinkConverter converter(testing::testTunnelSettings());
    for (const auto& c : kLinks) {
        // Adds the golden name to failures reported inside the loop, which would otherwise all
        // point at the same helper line.
        SCOPED_TRACE(c.golden);
        expectGolden(c.golden, serializeTunnelConfig(converter.convert(c.link)));
    }
}

// A started configuration: bypass rules first, then the DNS layout (the order the start uses).
TunnelConfig startedBypassConfig() {
    // The same settings go to the converter and to the DNS layout, so the resolvers and defaults
    // in the golden file come from one source.
    const auto settings = testing::testTunnelSettings();
    RoutingChoices choices;
    choices.bypassCountries = {"ru", "ir", "cn"};
    // Given with stray spaces and a capital letter on purpose. The golden file records what the
    // service ids turn into.
    choices.bypassServiceIds = {"telegram", " Banking "};
    choices.bypassDomains = {"*.example.com", "full:exact.example.net", "geosite:category-ads", "bad_domain"};
    // Mixes canonical entries with odd spellings: a leading zero, a hex part, a plus sign and an
    // address of three parts. What becomes of each is held only by the golden bytes.
    choices.bypassIpRules = {"010.0.0.1", "0x0A.0.0.2/32", "+1.2.3.4", "203.0.113.0/24", "geoip:private", "1.2.3"};
    // Takes the first row of kLinks, so moving or changing that row also changes
    // bypass_dns_layout.json.
    TunnelConfig config = VlessLinkConverter(settings).convert(kLinks[0].link);
    // Countries go in as chosen, while domains and addresses are first worked out from the whole
    // set of choices, since the chosen services have to be taken into account too.
    applyBypassRouting(config, choices.bypassCountries, effectiveBypassDomains(choices), effectiveBypassIpRules(choices));
    // Runs last because it puts its three rules at the front of the list. DNS traffic is then
    // matched before the bypass ranges can claim it.
    applyDnsLayout(config, settings);
    return config;
}

TEST(TunnelConfigGolden, BypassRoutingWithDnsLayout) {
    expectGolden("bypass_dns_layout.json", serializeTunnelConfig(startedBypassConfig()));
}

TEST(TunnelConfigGolden, DnsLayoutTwiceGivesTheSameBytes) {
    const auto settings = testing::testTunnelSettings();
    // The elements of the braced list are const, so each is copied into a variable that can be
    // edited. The second one already carries the layout, which makes its calls here the second and
    // third.
    for (TunnelConfig config : {defaultTunnelConfig(settings), startedBypassConfig()}) {
        applyDnsLayout(config, settings);
        const std::string once = serializeTunnelConfig(config);
        // If the layout failed to recognise its own rules, each run would add three more and the
        // texts would differ.
        applyDnsLayout(config, settings);
        EXPECT_EQ(serializeTunnelConfig(config), once);
    }
}

TEST(TunnelConfigGolden, BuiltInServerMaps) {
    const auto settings = testing::testTunnelSettings();
    const auto maps = builtInServerMaps(settings);
    // Asserted because the loop runs over maps but indexes expected, which has exactly four rows.
    ASSERT_EQ(maps.size(), 4u);
    // The cells are std::string and not const char*, so that the "+" chain below joins text.
    const std::string expected[][3] = {
        {"DE", "Germany", "🇩🇪"}, {"GB", "United Kingdom", "🇬🇧"}, {"FR", "France", "🇫🇷"}, {"RU", "Russia", "🇷🇺"}};
    // The expected text is put together by hand to pin the key order. The two-letter code appears
    // twice, as id and as code.
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // Keys in order, the flag written as UTF-8 (not \u-escaped), a full default configuration inside.
        EXPECT_EQ(serializeTunnelConfig(maps[i]),
                  "{\"id\":\"" + expected[i][0] + "\",\"name\":\"" + expected[i][1] + "\",\"flag\":\"" +
                      expected[i][2] + "\",\"code\":\"" + expected[i][0] +
                      "\",\"config\":" + serializeTunnelConfig(defaultTunnelConfig(settings)) + "}");
    }
}

}  // namespace
}  // namespace zelvo
