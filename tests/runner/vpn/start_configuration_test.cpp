// What a start saves in the system: the packet-tunnel and transparent-proxy configurations, the
// per-application policy, and the wrapped errors of each step.
#include "tests/runner/vpn/vpn_channel_fixture.h"

namespace zelvo::testing {
namespace {

using system::SystemError;

// Each field is taken as an EncodableValue, so a table row can hand over a wrong type, such as the
// text "true" for enabled. All three keys are set every time; a row that needs a missing key has
// to build its map by hand, as "mode absent" does.
EncodableMap policy(EncodableValue enabled, EncodableValue mode, EncodableValue apps) {
    return EncodableMap{{"enabled", std::move(enabled)}, {"mode", std::move(mode)}, {"apps", std::move(apps)}};
}
// Empty braces give an empty list and not a null value, which is what the "bypass selected, no
// apps" row needs. Only text fits in here, so the row with a number among its ids builds its list
// directly.
EncodableValue apps(std::initializer_list<const char*> ids) {
    EncodableList out;
    for (const char* id : ids) out.emplace_back(id);
    return EncodableValue(out);
}

// The rows run one after another on the same fake system, so each start overwrites what the row
// before saved. That also shows that old values are not kept: after "both given" has saved true
// and two routes, "both absent" must save false and no routes.
TEST_F(VpnChannelTest, PacketTunnelConfigurationHoldsExactlyThreeKeys) {
    struct Case {
        const char* name;
        EncodableValue killSwitch;  // null: absent
        EncodableValue routes;      // null: absent
        bool expectedKillSwitch;
        EncodableList expectedRoutes;
    };
    const EncodableList two{EncodableValue("10.0.0.0/8"), EncodableValue("192.168.1.0/24")};
    const Case cases[] = {
        {"both given", EncodableValue(true), EncodableValue(two), true, two},
        {"both absent", EncodableValue(), EncodableValue(), false, {}},
        {"kill switch as text, one route as text", EncodableValue("true"), EncodableValue("10.0.0.0/8"), false, {}},
        {"a route that is not text", EncodableValue(false),
         EncodableValue(EncodableList{EncodableValue("10.0.0.0/8"), EncodableValue(std::int32_t(5))}), false, {}},
        {"an empty route list", EncodableValue(true), EncodableValue(EncodableList{}), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncodableMap args = startArgs("{\"outbounds\":[]}");
        // A null field leaves the key out of the arguments altogether, so these rows test a
        // missing key and not a key that holds null.
        if (!c.killSwitch.isNull()) args.set("killSwitch", c.killSwitch);
        if (!c.routes.isNull()) args.set("excludedIpv4Routes", c.routes);
        ASSERT_TRUE(start(args).isSuccess());

        auto saved = vpn->saved(VpnManagerKind::tunnelProvider);
        ASSERT_EQ(saved.size(), 1u);  // every start reuses the one configuration
        const VpnConfiguration& config = saved[0];
        EXPECT_EQ(config.localizedDescription, "Zelvo VPN");
        EXPECT_TRUE(config.enabled);
        // The rules are optional, and here they must be present but empty. An unset value would
        // fail this comparison; the transparent proxy, by contrast, is saved with the rules unset.
        EXPECT_EQ(config.appRules, std::vector<system::AppRule>{});
        const auto* protocol = tunnelProtocol(config);
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->providerBundleIdentifier, "com.quennaford.zelvo.vpn");
        EXPECT_EQ(protocol->serverAddress, "127.0.0.1");
        // The kill switch ends up in two places, here and in the provider configuration below, and
        // both must agree with the expected value.
        EXPECT_EQ(protocol->includeAllNetworks, c.expectedKillSwitch);
        EXPECT_FALSE(protocol->excludeLocalNetworks);
        // The whole map is compared, so an additional key fails the test as surely as a missing
        // one. The defaults are written out too: without the two arguments the map still holds
        // killSwitch false and an empty route list.
        EXPECT_EQ(protocol->providerConfiguration,
                  (EncodableMap{{"configJson", EncodableValue("{\"outbounds\":[]}")},
                                {"killSwitch", EncodableValue(c.expectedKillSwitch)},
                                {"excludedIpv4Routes", EncodableValue(c.expectedRoutes)}}));
    }
    EXPECT_TRUE(vpn->saved(VpnManagerKind::transparentProxy).empty());
}

// An enabled bypassSelected policy sends the start down the proxy path: another kind of
// configuration, another bundle identifier, and the policy itself as a fourth key. The packet
// tunnel that was already up has to go down on the way.
TEST_F(VpnChannelTest, BypassSelectedStartsTheTransparentProxyWithFourKeys) {
    // Saved as connected, so that the check after the loop can tell a tunnel that was stopped from
    // one that was never running.
    const std::string tunnel = vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier), vpn_status::connected);
    EncodableMap received = policy(EncodableValue(true), EncodableValue("bypassSelected"), apps({"com.apple.Safari", "org.mozilla.firefox"}));
    // A key the policy does not otherwise use. It must turn up in the saved configuration, which
    // shows that the received map is passed on whole and not rebuilt from enabled, mode and apps.
    received.set("extra", EncodableValue(std::int32_t(7)));
    EncodableMap args = startArgs("{}");
    args.set("appBypassPolicy", received);
    // On this path the kill switch only reaches the provider configuration; includeAllNetworks
    // stays false below even though true is given here.
    args.set("killSwitch", EncodableValue(true));

    // The second round must find and reuse the configuration of the first. If it added another,
    // the size check would see 2 on that round.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(start(args).isSuccess());
        auto saved = vpn->saved(VpnManagerKind::transparentProxy);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].localizedDescription, "Zelvo VPN App Routing");
        EXPECT_TRUE(saved[0].enabled);
        EXPECT_FALSE(saved[0].appRules.has_value());
        const auto* protocol = tunnelProtocol(saved[0]);
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->providerBundleIdentifier, "com.quennaford.zelvo.app-proxy");
        EXPECT_EQ(protocol->serverAddress, "127.0.0.1");
        EXPECT_FALSE(protocol->includeAllNetworks);
        EXPECT_FALSE(protocol->excludeLocalNetworks);
        // No excluded routes were given, yet the key is saved with an empty list, just as for the
        // packet tunnel.
        EXPECT_EQ(protocol->providerConfiguration, (EncodableMap{{"configJson", EncodableValue("{}")},
                                                                 {"killSwitch", EncodableValue(true)},
                                                                 {"appBypassPolicy", EncodableValue(received)},
                                                                 {"excludedIpv4Routes", EncodableValue(EncodableList{})}}));
        EXPECT_EQ(vpn->currentStatus(saved[0].identifier), vpn_status::connected);
    }
    EXPECT_EQ(vpn->currentStatus(tunnel), vpn_status::disconnected);
    // Expects two equal entries, so this checks the number of start requests and also that both
    // went to the same configuration. A start request to the packet tunnel would show up as a
    // further entry.
    EXPECT_EQ(callsStartingWith("start "), (std::vector<std::string>(2, "start " + vpn->saved(VpnManagerKind::transparentProxy)[0].identifier)));
    // The proxy path copies no geodata.
    EXPECT_FALSE(log.contains("Shared xray geodata ready"));
}

// A row ends in one of three ways: the packet tunnel starts with the expected rules, the
// transparent proxy starts, or the start is refused with APP_BYPASS_UNSUPPORTED. Each row has a
// fake system of its own, so its counts begin from nothing.
TEST_F(VpnChannelTest, PerApplicationPolicyTable) {
    struct Case {
        const char* name;
        EncodableValue policy;  // null: absent
        bool transparentProxy;
        // Left unset where the rules are not compared, that is, for the proxy row and the refused
        // rows. A packet tunnel without rules needs the empty vector instead, because an unset
        // value would skip the check.
        std::optional<std::vector<system::AppRule>> rules;  // of the saved packet tunnel
        std::optional<std::pair<int, std::string>> error;   // APP_BYPASS_UNSUPPORTED code and text
    };
    const std::string k3002 =
        "macOS NetworkExtension appRules support VPN-only selected apps. Bypass-selected mode requires a helper-owned "
        "packet/app identity backend.";
    const std::vector<system::AppRule> none;
    // A policy that is absent, not a map, or whose enabled is anything but the boolean true is
    // ignored, and a plain tunnel starts. Once enabled, missing or malformed parts give 3001, a
    // mode other than the two exact spellings gives 3002, and a bad identifier under
    // vpnOnlySelected gives 3003. One bad identifier refuses the whole list: "com.a.b" is fine,
    // but "com.my-app" beside it stops the start. Underscores pass, and so do digits that do not
    // begin a part, as in "org.x2.my_app".
    const Case cases[] = {
        {"absent", EncodableValue(), false, none, std::nullopt},
        {"not a map", EncodableValue("bypassSelected"), false, none, std::nullopt},
        {"empty", EncodableValue(EncodableMap{}), false, none, std::nullopt},
        {"disabled", EncodableValue(policy(EncodableValue(false), EncodableValue("vpnOnlySelected"), apps({"com.a.b"}))), false, none, std::nullopt},
        {"enabled as text", EncodableValue(policy(EncodableValue("true"), EncodableValue("vpnOnlySelected"), apps({"com.a.b"}))), false, none, std::nullopt},
        {"bypass selected", EncodableValue(policy(EncodableValue(true), EncodableValue("bypassSelected"), apps({"com.a.b"}))), true, std::nullopt, std::nullopt},
        {"vpn only, valid", EncodableValue(policy(EncodableValue(true), EncodableValue("vpnOnlySelected"), apps({"com.a.b", "org.x2.my_app"}))), false,
         std::vector<system::AppRule>{{"com.a.b", ""}, {"org.x2.my_app", ""}}, std::nullopt},
        {"vpn only, hyphen", EncodableValue(policy(EncodableValue(true), EncodableValue("vpnOnlySelected"), apps({"com.a.b", "com.my-app"}))), false,
         std::nullopt, std::pair{3003, std::string("Invalid macOS bundle identifier: com.my-app")}},
        {"vpn only, leading digit", EncodableValue(policy(EncodableValue(true), EncodableValue("vpnOnlySelected"), apps({"com.2app"}))), false,
         std::nullopt, std::pair{3003, std::string("Invalid macOS bundle identifier: com.2app")}},
        {"vpn only, one part", EncodableValue(policy(EncodableValue(true), EncodableValue("vpnOnlySelected"), apps({"safari"}))), false,
         std::nullopt, std::pair{3003, std::string("Invalid macOS bundle identifier: safari")}},
        {"vpn only, empty part", EncodableValue(policy(EncodableValue(true), EncodableValue("vpnOnlySelected"), apps({"com..b"}))), false,
         std::nullopt, std::pair{3003, std::string("Invalid macOS bundle identifier: com..b")}},
        {"bypass selected, no apps", EncodableValue(policy(EncodableValue(true), EncodableValue("bypassSelected"), apps({}))), false,
         std::nullopt, std::pair{3001, std::string("Invalid app bypass policy")}},
        {"apps with a number", EncodableValue(policy(EncodableValue(true), EncodableValue("bypassSelected"),
                                                     EncodableValue(EncodableList{EncodableValue("com.a.b"), EncodableValue(std::int32_t(1))}))),
         false, std::nullopt, std::pair{3001, std::string("Invalid app bypass policy")}},
        {"mode absent", EncodableValue(EncodableMap{{"enabled", EncodableValue(true)}, {"apps", apps({"com.a.b"})}}), false,
         std::nullopt, std::pair{3001, std::string("Invalid app bypass policy")}},
        {"mode disabled", EncodableValue(policy(EncodableValue(true), EncodableValue("disabled"), apps({"com.a.b"}))), false,
         std::nullopt, std::pair{3002, k3002}},
        {"mode in other case", EncodableValue(policy(EncodableValue(true), EncodableValue("VpnOnlySelected"), apps({"com.a.b"}))), false,
         std::nullopt, std::pair{3002, k3002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last good packet-tunnel configuration, which a rejected policy must leave as it is.
        const std::string tunnel = vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier));
        // Copied in depth before the start, so the later comparison is with the values as they
        // were, whatever the start does to the stored configuration.
        const VpnConfiguration before = vpn->configuration(tunnel)->deepCopy();
        EncodableMap args = startArgs();
        if (!c.policy.isNull()) args.set("appBypassPolicy", c.policy);
        MethodReply reply = start(args);

        if (c.error) {
            ASSERT_TRUE(reply.isError());
            EXPECT_EQ(reply.errorCode, "APP_BYPASS_UNSUPPORTED");
            // The number appears both in the text and as a separate detail. A policy without apps,
            // for example, answers "VpnChannel(3001): Invalid app bypass policy".
            EXPECT_EQ(reply.errorMessage, "VpnChannel(" + std::to_string(c.error->first) + "): " + c.error->second);
            EXPECT_EQ(*reply.errorDetails.get("domain"), EncodableValue("VpnChannel"));
            EXPECT_EQ(*reply.errorDetails.get("code"), EncodableValue(std::int32_t(c.error->first)));
            EXPECT_EQ(*reply.errorDetails.get("userInfo"),
                      EncodableValue(EncodableMap{{"NSLocalizedDescription", EncodableValue(c.error->second)}}));
            // The policy has to be judged before anything is written. No save of either kind may
            // have been asked for, otherwise a refused start could leave a half-changed
            // configuration behind.
            EXPECT_TRUE(callsStartingWith("save").empty());
            EXPECT_EQ(vpn->configuration(tunnel)->localizedDescription, before.localizedDescription);
            EXPECT_EQ(tunnelProtocol(*vpn->configuration(tunnel))->providerConfiguration,
                      tunnelProtocol(before)->providerConfiguration);
        } else {
            ASSERT_TRUE(reply.isSuccess()) << reply.errorCode;
            EXPECT_EQ(vpn->saved(VpnManagerKind::transparentProxy).size(), c.transparentProxy ? 1u : 0u);
            if (c.rules) {
                EXPECT_EQ(vpn->configuration(tunnel)->appRules, *c.rules);
            }
            // When the proxy is started, the packet tunnel's own configuration is not rewritten,
            // so its description must still be the one from before.
            if (c.transparentProxy) {
                EXPECT_EQ(vpn->configuration(tunnel)->localizedDescription, before.localizedDescription);
            }
        }
        // A fresh system for the next row.
        vpn = std::make_shared<FakeVpnSystem>(scheduler);
        // The channel has to be set up over the new system as well, so that the next row's start
        // and its checks on vpn concern the same object. This comes at the end of the loop because
        // the first row uses the system the fixture made.
        SetUpChannelOver(vpn);
    }
}

// One step of the start is made to fail in each row. The answer's code names the step, while the
// message and details carry the system error unchanged in meaning, so a caller can see both where
// and why it failed.
TEST_F(VpnChannelTest, FailedStepsAnswerTheirWrappedError) {
    using Op = FakeVpnSystem::Operation;
    struct Case {
        Op operation;
        VpnManagerKind kind;
        // Decides whether the request carries a bypass policy. It has to match the kind, since an
        // error set on a kind that the start does not save would not test that step.
        bool transparent;
        const char* code;
    };
    // In the order a start takes them: load the saved configurations, save the chosen one, then
    // load it again. The last step has its own code, so a failure after a good save can be told
    // from a failure to save.
    const Case cases[] = {
        {Op::loadAll, VpnManagerKind::tunnelProvider, false, "LOAD_ERROR"},
        {Op::save, VpnManagerKind::tunnelProvider, false, "SAVE_ERROR"},
        {Op::load, VpnManagerKind::tunnelProvider, false, "RELOAD_ERROR"},
        {Op::loadAll, VpnManagerKind::transparentProxy, true, "TRANSPARENT_LOAD_ERROR"},
        {Op::save, VpnManagerKind::transparentProxy, true, "TRANSPARENT_SAVE_ERROR"},
        {Op::load, VpnManagerKind::transparentProxy, true, "TRANSPARENT_RELOAD_ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        vpn = std::make_shared<FakeVpnSystem>(scheduler);
        SetUpChannelOver(vpn);
        // Emptied after the channel is set up and before the start, so that the log line checked
        // at the end of the row can only come from this row.
        log.clear();
        // A number on purpose: the answer gives userInfo values as text, so the 64-bit integer 2
        // must come back as "2" in the details below.
        EncodableMap info{{"attempt", EncodableValue(std::int64_t(2))}};
        vpn->setError(c.operation, c.kind, SystemError("NEVPNErrorDomain", 4, "Configuration stale", info));
        EncodableMap args = startArgs();
        if (c.transparent)
            args.set("appBypassPolicy", policy(EncodableValue(true), EncodableValue("bypassSelected"), apps({"com.a.b"})));
        MethodReply reply = start(args);
        ASSERT_TRUE(reply.isError());
        EXPECT_EQ(reply.errorCode, c.code);
        EXPECT_EQ(reply.errorMessage, "NEVPNErrorDomain(4): Configuration stale");
        EXPECT_EQ(reply.errorDetails, EncodableValue(EncodableMap{{"domain", EncodableValue("NEVPNErrorDomain")},
                                                                  {"code", EncodableValue(std::int32_t(4))},
                                                                  {"localizedDescription", EncodableValue("Configuration stale")},
                                                                  {"userInfo", EncodableValue(EncodableMap{{"attempt", EncodableValue("2")}})}}));
        EXPECT_TRUE(log.contains(std::string(c.code) + ": Configuration stale"));
        // Whichever step fails, no start request may follow it, because the configuration is then
        // not known to be saved and up to date.
        EXPECT_TRUE(callsStartingWith("start").empty());
    }
}

}  // namespace
}  // namespace zelvo::testing
