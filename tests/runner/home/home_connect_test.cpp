// The home controller's connect and disconnect against the fake backend and the real VPN channel over
// the scriptable system VPN, in virtual time.
#include <gtest/gtest.h>

#include "app/connection/home/home_texts.h"
#include "app/support/last_diagnostic_server_setting.h"
#include "plugins/qt_process_runner.h"
#include "tests/runner/home/home_fixture.h"
#include "tests/support/open_descriptors.h"

namespace zelvo::testing {
namespace {

using P = ConnectionPhase;

class HomeConnectTest : public HomeFixture {};

TEST_F(HomeConnectTest, ConnectReachesConnectedThroughTheSystemVpnAndDisconnectReturnsToIdle) {
    createState();
    EXPECT_EQ(state->connectionState().phase, P::disconnected);  // the forced sync found the VPN down
    const ServerEntry selected = *state->selectedServer();

    EXPECT_EQ(finish(state->toggleConnection()), nullptr);
    const auto& s = state->connectionState();
    EXPECT_EQ(s.phase, P::connected);
    EXPECT_TRUE(s.connected);
    EXPECT_FALSE(s.busy);
    EXPECT_FALSE(s.disconnecting);
    EXPECT_EQ(s.statusNote, StatusNote{StatusNote::Kind::connected});
    EXPECT_EQ(packetTunnelStatus(), "connected");
    // Connecting stayed visible for at least 450 ms.
    ASSERT_TRUE(enteredAt(P::connecting) && enteredAt(P::connected));
    EXPECT_GE(*enteredAt(P::connected) - *enteredAt(P::connecting), 450ms);

    // The server is stored, the monitors run on the configuration's proxy endpoint.
    const auto stored = runTask(settings->load(kLastSuccessfulDiagnosticServer));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, std::to_string(selected.id));
    EXPECT_TRUE(health->running());
    EXPECT_FALSE(health->host().empty());
    EXPECT_NE(health->host(), "api.example.org");
    EXPECT_TRUE(traffic->stats().value().active);
    EXPECT_TRUE(state->tickerRunning());
    EXPECT_EQ(state->autoReconnect().attempts(), 0);

    // The ticker counts seconds; beside it the native status is asked every five seconds.
    const int readsBefore = [&] {
        for (const auto& c : vpn->saved(system::VpnManagerKind::tunnelProvider)) return vpn->statusReads(c.identifier);
        return 0;
    }();
    pass(5s);
    EXPECT_GE(state->connectedSeconds().value(), 4);
    int readsAfter = 0;
    for (const auto& c : vpn->saved(system::VpnManagerKind::tunnelProvider)) readsAfter = vpn->statusReads(c.identifier);
    EXPECT_GT(readsAfter, readsBefore);
    EXPECT_EQ(state->connectionState().phase, P::connected);

    history.clear();
    EXPECT_EQ(finish(state->toggleConnection()), nullptr);
    EXPECT_EQ(state->connectionState(), (HomeConnectionState{P::disconnected, false, false, false, {StatusNote::Kind::disconnected}}));
    ASSERT_TRUE(enteredAt(P::disconnecting) && enteredAt(P::disconnected));
    EXPECT_GE(*enteredAt(P::disconnected) - *enteredAt(P::disconnecting), 900ms);
    EXPECT_EQ(packetTunnelStatus(), "disconnected");
    EXPECT_TRUE(state->userDisconnected());
    EXPECT_FALSE(state->tickerRunning());
    EXPECT_EQ(state->connectedSeconds().value(), 0);
    EXPECT_FALSE(health->running());
    EXPECT_FALSE(traffic->stats().value().active);
    // The engine's own stop events came while Disconnecting was still shown: no reconnect follows.
    pass(15s);
    EXPECT_FALSE(state->autoReconnect().isPending());
    EXPECT_EQ(state->connectionState().phase, P::disconnected);
}

// The conflict check before every connect runs the system's route and DNS programs for real, which a
// system may not have (this one has neither): connecting again and again leaves no descriptor open.
class HomeConnectWithRealProgramsTest : public HomeFixture {
protected:
    HomeConnectWithRealProgramsTest() { realProcesses = std::make_shared<QtProcessRunner>(); }
};

TEST_F(HomeConnectWithRealProgramsTest, RepeatedConnectsLeaveNoDescriptorOpen) {
    createState();
    const auto cycle = [&] {
        EXPECT_EQ(finish(state->toggleConnection()), nullptr);
        ASSERT_EQ(state->connectionState().phase, P::connected);
        EXPECT_EQ(finish(state->toggleConnection()), nullptr);
        ASSERT_EQ(state->connectionState().phase, P::disconnected);
    };
    cycle();  // the first connection may open what lasts (the backend's connection, say)
    const int before = openDescriptorCount();
    for (int i = 0; i < 10; ++i) cycle();
    EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
}  // namespace zelvo::testing
