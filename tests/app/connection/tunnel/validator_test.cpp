// The configuration checks: every limit at its boundary, loopback-only listeners, the api section and
// the proxy endpoint, and the final check before hand-over.
#include <gtest/gtest.h>

#include "app/connection/routes/bypass_routing.h"
#include "app/connection/tunnel/default_tunnel_config.h"
#include "app/connection/tunnel/tunnel_config_validator.h"
#include "engine/core/errors.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

using J = TunnelConfig;

// Takes a copy because validate fills in missing listen addresses, and the caller's configuration
// should stay as it was. Only FormatError is turned into text; another exception type fails the
// test.
std::string failureOf(J config) {
    try {
        TunnelConfigValidator::validate(config);
    } catch (const FormatError& e) {
        return e.message();
    }
    return "passes";
}

// The cases start from this valid configuration and change one thing, so a failure can be traced
// to that change.
J baseConfig() { return defaultTunnelConfig(testing::testTunnelSettings()); }

// A valid configuration whose text is exactly `bytes` long (padding in an unread section).
J configOfSize(std::size_t bytes) {
    // The requested size must not be below that of the base document: the subtraction further down
    // is unsigned and would wrap to a huge length.
    J config = baseConfig();
    // The key goes in empty before measuring, so its name, quotes and comma are already counted.
    // After that each "x" adds exactly one byte.
    config["log"]["padding"] = "";
    const std::size_t base = serializeTunnelConfig(config).size();
    config["log"]["padding"] = std::string(bytes - base, 'x');
    return config;
}

TEST(TunnelValidator, SizeLimitCountsUtf8BytesOfTheSentText) {
    EXPECT_EQ(serializeTunnelConfig(configOfSize(1048576)).size(), 1048576u);
    EXPECT_EQ(failureOf(configOfSize(1048576)), "passes");
    // One byte over is the first size refused; the limit itself passed on the line above.
    EXPECT_EQ(failureOf(configOfSize(1048577)), "Xray config is too large: 1048577 bytes (max 1048576)");
    // Non-ASCII counts in UTF-8 bytes, and "/" is not escaped.
    J config = configOfSize(1048576 - 4);
    // The Cyrillic letter takes two bytes and the slash one, so the text grows by 3 to 1048575.
    // Counting characters would give 2, and an escaped slash would make it 4.
    config["log"]["padding"] = config["log"]["padding"].get<std::string>() + "ж/";
    EXPECT_EQ(serializeTunnelConfig(config).size(), 1048576u - 4u + 3u);
    EXPECT_EQ(failureOf(config), "passes");
    config["log"]["padding"] = config["log"]["padding"].get<std::string>() + "ж";
    // Another two-byte letter takes 1048575 to 1048577, past the limit without ever being equal to
    // it.
    EXPECT_EQ(failureOf(config), "Xray config is too large: 1048577 bytes (max 1048576)");
}

TEST(TunnelValidator, CountLimits) {
    struct Case {
        const char* section;
        std::size_t limit;
        const char* message;
    };
    const Case cases[] = {
        {"inbounds", 32, "Xray config has too many inbounds: "},
        {"outbounds", 64, "Xray config has too many outbounds: "},
        {"rules", 2048, "Xray config has too many routing rules: "},
    };
    for (const auto& c : cases) {
        // Tries the limit and the first count above it, so an off-by-one in either direction shows
        // up.
        for (std::size_t count : {c.limit, c.limit + 1}) {
            J config = baseConfig();
            // A reference into config, because rules sit one level deeper than the other two
            // lists. Growing the list through it grows the document that is checked.
            J& list = std::string(c.section) == "rules" ? config["routing"]["rules"] : config[c.section];
            // The inbound filler needs a loopback address, or the listener check would fail first.
            // Rules can share the outbound filler because their contents are not examined.
            const J filler = std::string(c.section) == "inbounds"
                                 ? J::parse(R"({"listen":"127.0.0.1","protocol":"socks","port":1})")
                                 : J::parse(R"({"tag":"x","protocol":"freedom"})");
            while (list.size() < count) list.push_back(filler);
            EXPECT_EQ(failureOf(config), count == c.limit ? "passes" : c.message + std::to_string(count))
                << c.section << ' ' << count;
        }
    }
    // Sections of another shape pass the count check (and fail later where their shape matters).
    J config = baseConfig();
    config["routing"]["rules"] = J::object();
    EXPECT_EQ(failureOf(config), "passes");
}

TEST(TunnelValidator, InboundListeners) {
    struct Case {
        const char* inbound;
        const char* message;
    };
    // The name in the message is the tag, else the protocol, else empty. The address is trimmed
    // before it is shown, and a number is printed as text. Loopback is recognised in any letter
    // case and with or without brackets, while the address for all interfaces is refused. A tun
    // inbound is exempt from this check.
    const Case cases[] = {
        {R"({"tag":"open","listen":"0.0.0.0","protocol":"socks"})",
         R"(Inbound "open" listens on non-loopback address "0.0.0.0")"},
        {R"({"listen":" 192.168.1.2 ","protocol":"http"})", R"(Inbound "http" listens on non-loopback address "192.168.1.2")"},
        {R"({"listen":"::"})", R"(Inbound "" listens on non-loopback address "::")"},
        {R"({"tag":"n","listen":5})", R"(Inbound "n" listens on non-loopback address "5")"},
        {R"({"tag":"a","listen":"  LOCALHOST "})", "passes"},
        {R"({"tag":"a","listen":"::1"})", "passes"},
        {R"({"tag":"a","listen":"[::1]"})", "passes"},
        {R"({"tag":"t","listen":"0.0.0.0","protocol":"tun"})", "passes"},
        {R"("text")", "Xray inbound must be an object"},
    };
    for (const auto& c : cases) {
        J config = baseConfig();
        config["inbounds"].push_back(J::parse(c.inbound));
        EXPECT_EQ(failureOf(config), c.message) << c.inbound;
    }
    J config = baseConfig();
    config["inbounds"].push_back(J::parse(R"({"tag":"quiet","protocol":"socks"})"));
    config["inbounds"].push_back(J::parse(R"({"tag":"blank","listen":"  "})"));
    // Called directly, since failureOf works on a copy and the filled-in addresses would be lost.
    TunnelConfigValidator::validate(config);
    // The base has four inbounds, so the two added ones are at 4 and 5. A missing listen and a
    // blank one both become loopback, because Xray would otherwise listen on all interfaces.
    EXPECT_EQ(config["inbounds"][4]["listen"], "127.0.0.1");
    EXPECT_EQ(config["inbounds"][5]["listen"], "127.0.0.1");

    // The first document has no usable outbounds either, yet the message is about inbounds: that
    // list is checked first.
    for (const char* text : {R"({"outbounds":[]})", R"({"inbounds":{}})", R"([1,2])", "null"})
        EXPECT_EQ(failureOf(J::parse(text)), "Xray config must contain inbounds list") << text;
}

TEST(TunnelValidator, ApiSection) {
    // Replaces the api section of a fresh base configuration and can add one inbound, so the cases
    // do not affect each other.
    auto withApi = [](const char* api, const char* extraInbound = nullptr) {
        J config = baseConfig();
        config["api"] = J::parse(api);
        if (extraInbound) config["inbounds"].push_back(J::parse(extraInbound));
        return failureOf(config);
    };
    EXPECT_EQ(withApi("[]"), "Xray api section must be an object");
    EXPECT_EQ(withApi(R"({"tag":""})"), "Xray api section must define a tag");
    EXPECT_EQ(withApi(R"({"tag":7})"), "Xray api section must define a tag");
    // A null section counts as absent, unlike the empty list above, which is a wrong type.
    EXPECT_EQ(withApi("null"), "passes");
    // The tun exemption does not hold for the inbound that carries the api tag; without this
    // separate check it would slip past the listener test.
    EXPECT_EQ(withApi(R"({"tag":"stats"})", R"({"tag":"stats","protocol":"tun","listen":"10.0.0.1"})"),
              R"(Xray api inbound "stats" must be loopback-only)");
    // A tun inbound gets no listen filled in, so with the api tag it has no loopback address to
    // show and is refused.
    EXPECT_EQ(withApi(R"({"tag":"stats"})", R"({"tag":"stats","protocol":"tun"})"),
              R"(Xray api inbound "stats" must be loopback-only)");
    EXPECT_EQ(withApi(R"({"tag":"stats"})", R"({"tag":"stats"})"), "passes");  // listen filled first
}

TEST(TunnelValidator, ProxyEndpoint) {
    // A port may be an integer or text, with spaces allowed, from 1 to 65535. 443.0 is refused as
    // a floating-point number, and the 64-bit maximum must not wrap into range. The servers list
    // is used only when vnext has no entries: a first vnext entry without a port fails even though
    // servers holds a valid one.
    const std::pair<const char*, bool> cases[] = {
        {R"({"vnext":[{"address":"h.example","port":"443"}]})", true},
        {R"({"vnext":[{"address":"h.example","port":" 443 "}]})", true},
        {R"({"vnext":[{"address":"h.example","port":65535}]})", true},
        {R"({"servers":[{"address":"h.example","port":1}]})", true},
        {R"({"vnext":[],"servers":[{"address":"h.example","port":1}]})", true},
        {R"({"vnext":[{"address":"h.example","port":0}]})", false},
        {R"({"vnext":[{"address":"h.example","port":70000}]})", false},
        {R"({"vnext":[{"address":"h.example","port":"0"}]})", false},
        {R"({"vnext":[{"address":"h.example","port":443.0}]})", false},
        {R"({"vnext":[{"address":"h.example","port":18446744073709551615}]})", false},
        {R"({"vnext":[{"address":"h.example","port":"x443"}]})", false},
        {R"({"vnext":[{"address":"  ","port":443}]})", false},
        {R"({"vnext":[{"port":443}]})", false},
        {R"({"vnext":["h.example:443"]})", false},
        {R"({"vnext":[{"address":"h.example"}],"servers":[{"address":"h.example","port":1}]})", false},
        {R"({})", false},
    };
    for (const auto& [settings, valid] : cases) {
        J config = baseConfig();
        // Index 0 is the proxy outbound, and its settings are replaced whole, so none of the
        // default endpoint remains.
        config["outbounds"][0]["settings"] = J::parse(settings);
        EXPECT_EQ(failureOf(config), valid ? "passes" : "Xray config must contain proxy outbound endpoint") << settings;
    }
    J untagged = baseConfig();
    // The outbound is found by its tag, so a valid endpoint under another name does not count.
    untagged["outbounds"][0]["tag"] = "main";
    EXPECT_EQ(failureOf(untagged), "Xray config must contain proxy outbound endpoint");
    J noList = baseConfig();
    // A list of the wrong shape has its own message, separate from a list without a proxy.
    noList["outbounds"] = J::object();
    EXPECT_EQ(failureOf(noList), "Xray config must contain outbounds list");
}

TEST(TunnelValidator, HandOverChecksTheFinalDocument) {
    // Valid before the bypass rules; the rules push the final document past the size limit.
    J config = configOfSize(1048576 - 200);
    EXPECT_EQ(failureOf(config), "passes");
    applyBypassRouting(config, {"ru"}, {}, {});
    try {
        TunnelConfigValidator::validateForHandOver(config);
        ADD_FAILURE() << "final document passed";
    } catch (const FormatError& e) {
        // Searching backwards from position 0 makes this a test for a prefix. The byte count is
        // left out because it depends on the length of the inserted rules.
        EXPECT_EQ(e.message().rfind("Xray config is too large: ", 0), 0u) << e.message();
    }
    // A fill of an empty listen can push a document of exactly the limit over it.
    J filled = configOfSize(1048576);
    filled["inbounds"][0].erase("listen");
    // Removing listen shortens the text, and the same number of padding bytes brings it back to
    // exactly the limit while the address is still missing.
    const std::size_t shortBy = 1048576 - serializeTunnelConfig(filled).size();
    filled["log"]["padding"] = filled["log"]["padding"].get<std::string>() + std::string(shortBy, 'x');
    ASSERT_EQ(serializeTunnelConfig(filled).size(), 1048576u);
    // Validation puts the address back, which makes the document too long. The size must therefore
    // be measured after the fill, not only before it.
    EXPECT_THROW(TunnelConfigValidator::validateForHandOver(filled), FormatError);
    // The returned text is the validated document.
    J fine = baseConfig();
    EXPECT_EQ(TunnelConfigValidator::validateForHandOver(fine), serializeTunnelConfig(fine));
}

TEST(TunnelValidator, MalformedUtf8IsAFormatError) {
    J config = baseConfig();
    // The byte FF occurs nowhere in valid UTF-8. The text can be stored and only fails when it is
    // serialized, so the JSON library's own exception has to be turned into a FormatError;
    // failureOf would not catch it otherwise.
    config["log"]["x"] = std::string("\xFF");
    EXPECT_EQ(failureOf(config), "Xray config contains text that is not valid UTF-8");
}

}  // namespace
}  // namespace zelvo
