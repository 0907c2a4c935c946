// XrayService end to end: App's side of the real "zelvo_vpn/macos" channel, served by VpnChannel on
// the scriptable system VPN, all in virtual time.
#include <QTemporaryDir>

#include "app/connection/tunnel/default_tunnel_config.h"
#include "app/connection/engine/xray_service.h"
#include "app/routing/routing_settings.h"
#include "app/shell/settings/settings_store.h"
#include "plugins/qsettings_preference_store.h"
#include "tests/app/connection/tunnel_test_settings.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/runner/vpn/vpn_channel_fixture.h"
#include "tests/support/virtual_time.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

// Each test drives the service through the channel to the fake system VPN, then checks both ends:
// the states the service published and what the system VPN holds saved.
class XrayEndToEndTest : public VpnChannelTest {
protected:
    void SetUp() override {
        VpnChannelTest::SetUp();
        ASSERT_TRUE(prefsDir.isValid());
        settings = std::make_unique<SettingsStore>(std::make_shared<QSettingsPreferenceStore>(prefsDir.filePath("p.ini")));
        hosts->table["www.example.org"] = {0x5DB8D822u};
        hosts->table["api.example.org"] = {0x5DB8D823u};
        XrayService::Dependencies d;
        d.messenger = messengers.appSide();
        d.scheduler = scheduler;
        // The clock comes from the same scheduler, so measured time and timers advance together.
        d.clock = scheduler->clock();
        d.settings = settings.get();
        d.tunnel = testTunnelSettings();
        d.hostResolver = hosts;
        d.processes = std::make_shared<CannedProcessRunner>();
        d.internetProbe = std::make_shared<ScriptedInternetProbe>();
        service = std::make_unique<XrayService>(std::move(d));
        states = service->connectionStates().listen([this](bool s) { published.push_back(s); });
    }

    // Hands back the task's exception instead of throwing it, null meaning success. Running past
    // the virtual limit records a failure without ending the test.
    std::exception_ptr drive(QCoro::Task<> task, std::chrono::milliseconds limit = 120s) {
        const auto result = testing::driveInVirtualTime(*scheduler, std::move(task), limit);
        elapsed = result.elapsed;
        if (!result.finished) ADD_FAILURE() << "task did not finish in virtual time";
        return result.error;
    }
    // Lets late work show itself: 40 steps of 250 ms are 10 s of virtual time, with events drained
    // after each step so that their effects come before the next one.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            scheduler->advance(250ms);
            drainEvents();
        }
    }
    // The provider configuration of the saved packet tunnel (a copy: saved() returns copies).
    std::optional<EncodableMap> packetTunnelConfiguration() const {
        for (const auto& c : vpn->saved(VpnManagerKind::tunnelProvider)) {
            const auto* p = tunnelProtocol(c);
            if (p && p->providerBundleIdentifier == VpnChannel::kPacketTunnelBundleIdentifier) return p->providerConfiguration;
        }
        return std::nullopt;
    }
    std::string packetTunnelStatus() const {
        // Returns on the first pass, so this is the status of the first saved configuration;
        // "none" means nothing is saved.
        for (const auto& c : vpn->saved(VpnManagerKind::tunnelProvider)) return VpnChannel::statusName(vpn->currentStatus(c.identifier));
        return "none";
    }

    QTemporaryDir prefsDir;
    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<FixedHostResolver> hosts = std::make_shared<FixedHostResolver>();
    // Declared after the settings because it holds a raw pointer to them: members are destroyed in
    // reverse order, so the service goes first.
    std::unique_ptr<XrayService> service;
    std::vector<bool> published;
    // Declared after the list its callback appends to, so it is destroyed before that list.
    Subscription states;
};

TEST_F(XrayEndToEndTest, StartConnectsThenStopDisconnects) {
    // Both settings are stored before the start, whose saved configuration must carry them.
    runTask(settings->setKillSwitch(true));
    runTask(settings->save(RoutingSettings::bypassIpRules, {"203.0.113.0/24"}));
    EXPECT_EQ(drive(service->startBuiltInServer()), nullptr);
    EXPECT_TRUE(service->isNativeActive());
    EXPECT_EQ(published, std::vector<bool>{true});
    EXPECT_EQ(packetTunnelStatus(), "connected");

    // What App sent reached the provider's configuration.
    const auto saved = packetTunnelConfiguration();
    ASSERT_TRUE(saved);
    const EncodableMap& config = *saved;
    ASSERT_TRUE(config.contains("killSwitch") && config.contains("excludedIpv4Routes") && config.contains("configJson"));
    EXPECT_EQ(config.find("killSwitch")->asBool(), true);
    // The list comparison also fixes the order: the two resolved hosts come first and the saved
    // bypass rule last.
    EXPECT_EQ(*config.find("excludedIpv4Routes"),
              EncodableValue(EncodableList{EncodableValue("93.184.216.34/32"), EncodableValue("93.184.216.35/32"),
                                           EncodableValue("192.0.2.1/32"), EncodableValue("203.0.113.0/24")}));
    const auto sent = TunnelConfig::parse(*config.find("configJson")->asString());
    EXPECT_EQ(sent["outbounds"][0]["settings"]["vnext"][0]["address"], "198.51.100.20");
    EXPECT_EQ(runTask(service->queryNativeStatus()), "connected");

    EXPECT_EQ(drive(service->stopNativeVpn()), nullptr);
    settle();
    // Repeats are recorded too: one true from the start, then two false by the time the stop has
    // settled.
    EXPECT_EQ(published, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(packetTunnelStatus(), "disconnected");
    EXPECT_FALSE(log.contains("network recovery warning"));
}

TEST_F(XrayEndToEndTest, ATunnelThatNeverConnectsIsRefusedAndRolledBack) {
    // The only scripted status is connecting, so the start has to give up within the limit of
    // drive.
    vpn->setStartSequence({{0ms, vpn_status::connecting}});
    const auto error = drive(service->startBuiltInServer());
    ASSERT_NE(error, nullptr);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(describe(error).textForm.rfind("Bad state: Не удалось запустить системный VPN [START_STATUS_ERROR]: ", 0), 0u)
        << describe(error).textForm;
    EXPECT_EQ(published, (std::vector<bool>{false, false}));
    EXPECT_FALSE(service->isNativeActive());
    settle();
    EXPECT_NE(packetTunnelStatus(), "connected");
}

TEST_F(XrayEndToEndTest, AStopQueuedFirstCancelsTheStart) {
    // The lambda needs a name: its coroutine reads the captures from the closure object, which
    // must outlive every suspension.
    auto startBody = [&]() -> QCoro::Task<> { co_await service->startBuiltInServer(); };
    // A QCoro task runs at once up to its first suspension, so the start is already pending when
    // the stop is issued.
    auto start = startBody();
    EXPECT_EQ(drive(service->stopNativeVpn()), nullptr);
    settle();
    // No start call may reach the system VPN, even after the settling time.
    EXPECT_TRUE(callsStartingWith("start ").empty());
    EXPECT_EQ(published, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace zelvo::testing
