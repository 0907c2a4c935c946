// Start watch and stop of the tunnel managers, in virtual time.
#include "tests/runner/vpn/vpn_channel_fixture.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

// Builds the expected status history in the form the error details carry it, a list of text values
// from oldest to newest.
EncodableList names(std::initializer_list<const char*> list) {
    EncodableList out;
    for (const char* n : list) out.emplace_back(n);
    return out;
}

// Each row scripts what the system reports after the start request, and the watch has to draw the
// right conclusion at the right moment. The first poll comes at once and the others 250 ms apart.
TEST_F(VpnChannelTest, StartHistories) {
    using system::VpnStatus;
    struct Case {
        const char* name;
        std::vector<VpnStatus> reads;  // from the read right after the start request on; the last repeats
        // Unset means that the start must succeed. The last status and the history are then not
        // compared, which is why the successful rows leave the history empty.
        std::optional<const char*> failure;
        const char* lastStatus;
        EncodableList statuses;
        // Follows from the script. With {2, 2, 2, 3} the first value goes to the read right after
        // the request, and the polls at 0, 250 and 500 ms get 2, 2 and 3, so the answer comes
        // after 500 ms.
        std::chrono::milliseconds watch;
    };
    // The history is cut to 36 entries although far more reads are made. The newest are kept: in
    // the row {7, 1} the first read is unknown, yet the expected list holds nothing but
    // disconnected.
    EncodableList thirtySixDisconnected(36, EncodableValue("disconnected"));
    EncodableList thirtySixConnecting(36, EncodableValue("connecting"));
    // Being down is a failure only once the tunnel has been seen on its way up. {1, 2, 1} fails at
    // 250 ms because connecting came in between, while a steady {1} is given the full 20 s.
    // Reasserting counts as on its way up, so {4, 5} fails on the first poll; unknown does not
    // count, so {7, 1} waits to the end.
    const Case cases[] = {
        {"connected at once", {3}, std::nullopt, "connected", {}, 0ms},
        {"connecting then connected", {2, 2, 2, 3}, std::nullopt, "connected", {}, 500ms},
        {"falls back after connecting", {1, 2, 1}, "VPN disconnected before it became connected", "disconnected",
         names({"disconnected", "connecting", "disconnected"}), 250ms},
        {"reasserting then disconnecting fails on the first poll", {4, 5}, "VPN disconnected before it became connected",
         "disconnecting", names({"reasserting", "disconnecting"}), 0ms},
        {"never leaves disconnected", {1}, "VPN did not reach connected state", "disconnected", thirtySixDisconnected, 20s},
        {"connecting for ever", {2}, "VPN did not reach connected state", "connecting", thirtySixConnecting, 20s},
        {"unknown neither fails nor starts", {7, 1}, "VPN did not reach connected state", "disconnected",
         thirtySixDisconnected, 20s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's tunnel is left as its script ended; put it down so the stop-all is quick.
        for (const auto& saved : vpn->saved(VpnManagerKind::tunnelProvider)) {
            // The script is cleared first, so that later reads give the status set on the next
            // line and not the old script's repeating last value.
            vpn->setStatusReads(saved.identifier, {});
            vpn->setStatus(saved.identifier, vpn_status::disconnected);
        }
        vpn->setStartStatusReads(c.reads);
        MethodReply reply = start(startArgs());
        // The watch is the time between the start request and the answer; stop and save take none here.
        EXPECT_EQ(elapsed, c.watch);
        if (!c.failure) {
            ASSERT_TRUE(reply.isSuccess()) << reply.errorCode;
            EXPECT_EQ(reply.result, EncodableValue(true));
            continue;
        }
        ASSERT_TRUE(reply.isError());
        EXPECT_EQ(reply.errorCode, "START_STATUS_ERROR");
        // Both ways of failing share one code, so only the message tells a tunnel that dropped
        // from one that never came up.
        EXPECT_EQ(reply.errorMessage, *c.failure);
        EXPECT_EQ(reply.errorDetails, EncodableValue(EncodableMap{{"status", EncodableValue(c.lastStatus)},
                                                                  {"statuses", EncodableValue(c.statuses)}}));
    }
}

// Pins the exact number of reads behind the 20 s limit: polls at 0, 250, 500 ms and so on up to 20
// s make 81. It also checks the text that is logged for either outcome.
TEST_F(VpnChannelTest, WatchPollsEightyOneTimesAndLogsTheHistory) {
    vpn->setStartStatusReads({1});
    MethodReply reply = start(startArgs());
    ASSERT_TRUE(reply.isError());
    const std::string id = vpn->saved(VpnManagerKind::tunnelProvider).at(0).identifier;
    // One read right after the request, then 81 polls.
    EXPECT_EQ(vpn->statusReads(id), 82);
    EXPECT_TRUE(log.contains("VPN status right after start: disconnected"));
    std::string history = "disconnected";
    // Starts at 1 because the string already holds the first entry, which makes 36 in all.
    for (int i = 1; i < 36; ++i) history += ",disconnected";
    EXPECT_TRUE(log.contains("VPN did not reach connected status. History: " + history));
    // The same text with a further comma would mean a 37th entry, so its absence shows that the
    // logged history is cut at 36 as well.
    EXPECT_FALSE(log.contains("VPN did not reach connected status. History: " + history + ","));

    vpn->setStartStatusReads({3});
    log.clear();
    ASSERT_TRUE(start(startArgs()).isSuccess());
    // Two entries, since the read right after the request goes into the history along with the
    // first poll, which ends the watch.
    EXPECT_TRUE(log.contains("VPN connected with status history: connected,connected"));
}

// When the request itself is refused there is nothing to watch, so the answer must come at once
// and under a code of its own, not as START_STATUS_ERROR after 20 s.
TEST_F(VpnChannelTest, RefusedStartAnswersStartErrorWithoutPolling) {
    vpn->setError(FakeVpnSystem::Operation::start, VpnManagerKind::tunnelProvider,
                  system::SystemError::withDescription("VpnSystem", 9, "Start refused"));
    MethodReply reply = start(startArgs());
    ASSERT_TRUE(reply.isError());
    EXPECT_EQ(reply.errorCode, "START_ERROR");
    EXPECT_EQ(reply.errorMessage, "VpnSystem(9): Start refused");
    EXPECT_EQ(*reply.errorDetails.get("localizedDescription"), EncodableValue("Start refused"));
    // The configuration is saved before the start is requested, so it is there to be looked up
    // even though the request failed.
    const std::string id = vpn->saved(VpnManagerKind::tunnelProvider).at(0).identifier;
    EXPECT_EQ(vpn->statusReads(id), 0);
    EXPECT_EQ(elapsed, 0ms);
    EXPECT_TRUE(log.contains("START_ERROR: Start refused"));
}

// What counts as an own manager is decided by the provider's bundle identifier and not by the
// kind. The foreign tunnel therefore sits between two own ones of the same kind, where a stop that
// went by kind alone would hit it.
TEST_F(VpnChannelTest, StopStopsEveryOwnManagerAndLeavesOthersRunning) {
    const std::string tunnelA = vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier), vpn_status::connected);
    const std::string foreign = vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, "com.example.other.vpn"), vpn_status::connected);
    const std::string tunnelB = vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier), vpn_status::reasserting);
    const std::string proxy = vpn->addSaved(providerConfiguration(VpnManagerKind::transparentProxy, VpnChannel::kAppProxyBundleIdentifier), vpn_status::disconnecting);
    // Already down, so it must not be asked to stop; it is missing from the expected stop requests
    // below.
    const std::string idle = vpn->addSaved(providerConfiguration(VpnManagerKind::transparentProxy, VpnChannel::kAppProxyBundleIdentifier), vpn_status::disconnected);

    MethodReply reply = call("stopVPN");
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.result, EncodableValue(true));
    // Active own managers (a disconnecting one too) are asked, in the system's order, kind by kind.
    EXPECT_EQ(callsStartingWith("stop "), (std::vector<std::string>{"stop " + tunnelA, "stop " + tunnelB, "stop " + proxy}));
    for (const auto& id : {tunnelA, tunnelB, proxy, idle}) EXPECT_EQ(vpn->currentStatus(id), vpn_status::disconnected) << id;
    EXPECT_EQ(vpn->currentStatus(foreign), vpn_status::connected);
    // One 0.25 s re-check per kind sees the tunnels down.
    EXPECT_EQ(elapsed, 500ms);
}

TEST_F(VpnChannelTest, StopWithNothingSavedAnswersAfterTheTwoLoads) {
    ASSERT_TRUE(call("stopVPN").isSuccess());
    // The full list of calls is compared, so neither a stop nor a save may slip in. Both kinds are
    // loaded even when the first turns out empty.
    EXPECT_EQ(vpn->calls(), (std::vector<std::string>{"loadAll tunnelProvider", "loadAll transparentProxy"}));
    EXPECT_EQ(elapsed, 0ms);
}

TEST_F(VpnChannelTest, StopGivesUpAfterThirtyTwoRechecksPerKindAndLogsTheTunnelLeftUp) {
    // After a stop request the tunnel goes to disconnecting at once and stays there, since no
    // later step takes it to disconnected.
    vpn->setStopSequence({{0ms, vpn_status::disconnecting}});
    const std::string tunnel = vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier), vpn_status::connected);
    const std::string proxy = vpn->addSaved(providerConfiguration(VpnManagerKind::transparentProxy, VpnChannel::kAppProxyBundleIdentifier), vpn_status::connected);

    MethodReply reply = call("stopVPN");
    // A tunnel that will not go down does not turn the answer into an error; it shows only in the
    // log.
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.result, EncodableValue(true));
    // The kinds are waited for one after the other: 32 re-checks at 250 ms make 8 s, and twice
    // that is 16 s.
    EXPECT_EQ(elapsed, 16s);
    // Stop requested once, then 1 + 1 reads at the request and 32 re-checks.
    EXPECT_EQ(vpn->statusReads(tunnel), 34);
    EXPECT_EQ(vpn->statusReads(proxy), 34);
    // Counted and not just searched for, because each kind has to log its own line, and at error
    // level.
    int errors = 0;
    for (const auto& r : log.records())
        if (r.level == LogLevel::Error && r.message == "VPN still active after waiting for it to stop. Statuses: disconnecting") ++errors;
    EXPECT_EQ(errors, 2);
}

// A packet tunnel is started while the transparent proxy is up. The proxy must be stopped although
// it is of the other kind, and before the start request, so that the two do not run side by side.
TEST_F(VpnChannelTest, StartStopsOwnManagersOfBothKindsFirst) {
    const std::string proxy = vpn->addSaved(providerConfiguration(VpnManagerKind::transparentProxy, VpnChannel::kAppProxyBundleIdentifier), vpn_status::connected);
    ASSERT_TRUE(start(startArgs()).isSuccess());
    EXPECT_EQ(vpn->currentStatus(proxy), vpn_status::disconnected);
    const auto& calls = vpn->calls();
    auto stopAt = std::find(calls.begin(), calls.end(), "stop " + proxy);
    // Matches only at the beginning of the entry, so this finds the first start request.
    auto startAt = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("start ", 0) == 0; });
    ASSERT_NE(stopAt, calls.end());
    EXPECT_LT(stopAt, startAt);
}

// With duplicates, the first in the system's order is used both for the start and as the manager
// the channel holds on to. The second stays unused and gets no start request.
TEST_F(VpnChannelTest, StartWithTwoSavedOwnTunnelsUsesTheFirst) {
    const std::string first = vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier));
    vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier));
    ASSERT_TRUE(start(startArgs()).isSuccess());
    EXPECT_EQ(callsStartingWith("start "), std::vector<std::string>{"start " + first});
    EXPECT_EQ(channel->vpnManager()->identifier(), first);
}

}  // namespace
}  // namespace zelvo::testing
