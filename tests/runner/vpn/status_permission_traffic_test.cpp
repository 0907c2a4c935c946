// Status, permission and traffic questions.
#include <atomic>
#include <thread>

#include <QSaveFile>

#include "macos/system/app_group/shared_defaults.h"
#include "tests/runner/vpn/vpn_channel_fixture.h"

namespace zelvo::testing {
namespace {

using system::InterfaceAddress;
using system::SystemError;
using Family = InterfaceAddress::Family;

// The two kinds are merged into one answer. The livelier status wins, so disconnected beside
// connected gives "connected", and disconnecting beside disconnected gives "disconnecting".
// Permission needs just one own configuration that could be loaded, whatever its status.
TEST_F(VpnChannelTest, StatusAndPermissionLookAtBothKinds) {
    struct Case {
        const char* name;
        std::optional<system::VpnStatus> tunnel;  // none: no saved own packet tunnel
        std::optional<system::VpnStatus> proxy;
        bool tunnelLoadFails, proxyLoadFails;
        const char* status;
        bool permission;
    };
    // A failed load counts as nothing saved and is not reported as an error. With both loads
    // failing, two connected tunnels still give "invalid" and no permission. A raw status of 7
    // reads as "unknown" and still outranks invalid.
    const Case cases[] = {
        {"nothing saved", std::nullopt, std::nullopt, false, false, "invalid", false},
        {"disconnected and connected", 1, 3, false, false, "connected", true},
        {"connecting and reasserting", 2, 4, false, false, "connecting", true},
        {"disconnecting and disconnected", 5, 1, false, false, "disconnecting", true},
        {"tunnel only, raw 7", 7, std::nullopt, false, false, "unknown", true},
        {"raw 7 and invalid", 7, 0, false, false, "unknown", true},
        {"tunnel load fails, proxy connected", 1, 3, true, false, "connected", true},
        {"both loads fail", 3, 3, true, true, "invalid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new system for each row, so that neither saved configurations nor load errors carry
        // over from the one before.
        vpn = std::make_shared<FakeVpnSystem>(scheduler);
        SetUpChannelOver(vpn);
        // Another program's configuration never counts.
        vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, "com.example.other"), vpn_status::connected);
        if (c.tunnel) vpn->addSaved(providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier), *c.tunnel);
        if (c.proxy) vpn->addSaved(providerConfiguration(VpnManagerKind::transparentProxy, VpnChannel::kAppProxyBundleIdentifier), *c.proxy);
        const SystemError failure("NEVPNErrorDomain", 1, "load failed");
        if (c.tunnelLoadFails) vpn->setError(FakeVpnSystem::Operation::loadAll, VpnManagerKind::tunnelProvider, failure);
        if (c.proxyLoadFails) vpn->setError(FakeVpnSystem::Operation::loadAll, VpnManagerKind::transparentProxy, failure);

        EXPECT_EQ(call("getVPNStatus").result, EncodableValue(c.status));
        EXPECT_EQ(call("isVPNPermissionGranted").result, EncodableValue(c.permission));
        EXPECT_EQ(channel->vpnManager() != nullptr, c.tunnel && !c.tunnelLoadFails && !(c.tunnelLoadFails && c.proxyLoadFails));
        // These are mere questions, so they must not stop a running tunnel, unlike a start, which
        // begins by stopping the own ones.
        EXPECT_TRUE(callsStartingWith("stop").empty());
    }
}

// Permission rests on the configuration being saved, not on its being switched on, so a disabled
// one still counts.
TEST_F(VpnChannelTest, DisabledOwnConfigurationStillGrantsPermission) {
    auto config = providerConfiguration(VpnManagerKind::tunnelProvider, VpnChannel::kPacketTunnelBundleIdentifier);
    config.enabled = false;
    vpn->addSaved(config);
    EXPECT_EQ(call("isVPNPermissionGranted").result, EncodableValue(true));
}

// An interface shows up as several entries under one name. This kind has the address but no
// counters, and the link entry below has the counters but no address, so the code under test has
// to join them by name.
InterfaceAddress inet(const char* name, const char* address) { return {name, Family::inet, address, std::nullopt}; }
InterfaceAddress link(const char* name, std::uint64_t in, std::uint64_t out) {
    return {name, Family::link, "", system::InterfaceStatistics{in, out}};
}

EncodableValue traffic(std::int64_t received, std::int64_t sent) {
    return EncodableValue(EncodableMap{{"receivedBytes", EncodableValue(received)}, {"sentBytes", EncodableValue(sent)}});
}

TEST_F(VpnChannelTest, TrafficFromTheTunnelInterface) {
    // Comes to 6442450944. Cut to 32 bits it would read 2147483648, so a narrow counter on the way
    // would be noticed.
    const std::uint64_t big = 6ull * 1024 * 1024 * 1024;  // beyond 32 bits
    struct Case {
        const char* name;
        // Unset stands for a list that could not be read at all, which is not the same as an empty
        // one.
        std::optional<std::vector<InterfaceAddress>> entries;
        EncodableValue expected;
    };
    // Each near miss differs in one point: the address ends in 3, or the name is tun0 instead of
    // utun. In the third row the bytes of en0 and the extra entry of utun4 must not be added in.
    // Counters are unsigned but the answer is signed, so UINT64_MAX comes out as INT64_MAX and not
    // as a negative number.
    const Case cases[] = {
        {"list unreadable", std::nullopt, traffic(0, 0)},
        {"no tunnel address", std::vector<InterfaceAddress>{inet("utun3", "10.5.5.3"), link("utun3", 10, 20)}, traffic(0, 0)},
        {"tunnel counted once, from its link entry",
         std::vector<InterfaceAddress>{link("en0", 1, 1),
                                       inet("utun4", "10.5.5.2"),
                                       link("utun4", big, 2000),
                                       InterfaceAddress{"utun4", Family::other, "", std::nullopt}},
         traffic(std::int64_t(big), 2000)},
        {"other prefix with the address", std::vector<InterfaceAddress>{inet("tun0", "10.5.5.2"), link("tun0", 5, 5)}, traffic(0, 0)},
        {"capped at the largest int64",
         std::vector<InterfaceAddress>{inet("utun1", "10.5.5.2"), link("utun1", UINT64_MAX, 1)},
         traffic(INT64_MAX, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interfaces->set(c.entries);
        MethodReply reply = call("getTrafficStats");
        EXPECT_EQ(reply.result, c.expected);
        EXPECT_EQ(elapsed.count(), 0);
    }
}

// The interface is set to 7 and 8 throughout, values no row stores in the shared defaults, so the
// answer itself tells which source was used.
TEST_F(VpnChannelTest, TrafficFromTheAppProxyKeysWhenLive) {
    interfaces->set(std::vector<InterfaceAddress>{inet("utun4", "10.5.5.2"), link("utun4", 7, 8)});
    auto defaults = system::SharedDefaults::open(system::AppGroupContainers(dir.filePath("groups").toStdString()),
                                                 "group.com.quennaford.zelvo");
    ASSERT_TRUE(defaults);
    struct Case {
        const char* name;
        std::optional<bool> active;
        std::optional<double> updatedAt;
        std::int64_t received, sent;
        EncodableValue expected;
    };
    // The stored counters count when the flag is true and the time stamp is above zero. Its age
    // does not matter, as the row with 1000.0 shows. If either is missing or fails, the answer
    // falls back to the interface.
    const Case cases[] = {
        {"live", true, 1.5, 1000, 2000, traffic(1000, 2000)},
        {"from long ago still counts", true, 1000.0, 30, 40, traffic(30, 40)},
        {"negative reads as zero", true, 1.5, -5, 9, traffic(0, 9)},
        {"no time stamp", true, std::nullopt, 1000, 2000, traffic(7, 8)},
        {"time stamp zero", true, 0.0, 1000, 2000, traffic(7, 8)},
        {"not active", false, 1.5, 1000, 2000, traffic(7, 8)},
        {"no active flag", std::nullopt, 1.5, 1000, 2000, traffic(7, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by all rows, so an unset field only means absent once the previous
        // row's value is gone. The two byte keys need no removal, since each row writes them anew.
        for (const auto& key : {TrafficCounters::appProxyTrafficActiveKey, TrafficCounters::appProxyTrafficUpdatedAtKey}) defaults->remove(key);
        if (c.active) defaults->setBool(TrafficCounters::appProxyTrafficActiveKey, *c.active);
        if (c.updatedAt) defaults->setDouble(TrafficCounters::appProxyTrafficUpdatedAtKey, *c.updatedAt);
        defaults->setInteger(TrafficCounters::appProxyTrafficReceivedKey, c.received);
        defaults->setInteger(TrafficCounters::appProxyTrafficSentKey, c.sent);
        EXPECT_EQ(call("getTrafficStats").result, c.expected);
    }
}

// Runs a real thread against a real file, in real time. The received and sent bytes must be taken
// from a single read of the file; two separate reads could fall on either side of a rewrite.
TEST_F(VpnChannelTest, AppProxyCountersOfOneAnswerComeFromOneWrite) {
    auto defaults = system::SharedDefaults::open(system::AppGroupContainers(dir.filePath("groups").toStdString()),
                                                 VpnChannel::appGroupIdentifier);
    ASSERT_TRUE(defaults);
    // The extension rewrites the whole file many times a second (each write complete, renamed into
    // place); every write has equal counters.
    std::atomic<bool> stop{false};
    // The path is copied into the thread, while the stop flag is shared by reference, so the
    // thread must be joined before this function returns.
    std::thread extension([&, path = QString::fromStdString(defaults->filePath())] {
        // Counts from 1 because the same number also serves as the time stamp, and zero there
        // would mean that the counters are not live.
        for (std::int64_t n = 1; !stop; ++n) {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) continue;
            // The number fills three places, the time stamp and both counters, so a reader can
            // tell from the answer alone whether it mixed two writes.
            file.write(QString(R"({"%1":true,"%2":%3,"%4":%3,"%5":%3})")
                           .arg(QString::fromStdString(TrafficCounters::appProxyTrafficActiveKey),
                                QString::fromStdString(TrafficCounters::appProxyTrafficUpdatedAtKey), QString::number(n),
                                QString::fromStdString(TrafficCounters::appProxyTrafficReceivedKey),
                                QString::fromStdString(TrafficCounters::appProxyTrafficSentKey))
                           .toUtf8());
            // Only here does the new content replace the old file; until then it sits in a
            // temporary one, so a reader sees one complete version or the other.
            file.commit();
        }
    });
    int answers = 0, mixed = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until && mixed == 0) {
        const auto counters = channel->trafficCounters().readAppProxyTrafficStats();
        // No counters, as before the first write has landed, says nothing about mixing, so such a
        // read is not counted as an answer.
        if (!counters) continue;
        ++answers;
        // Received bytes from write 5 with sent bytes from write 6 would differ here, and one such
        // case ends the loop.
        if (*counters->find("receivedBytes") != *counters->find("sentBytes")) ++mixed;
    }
    // Must come before the join, which would otherwise wait for ever on a thread that keeps
    // writing.
    stop = true;
    extension.join();
    // Without this the test would also pass if no read had ever given counters, as nothing could
    // then be mixed.
    EXPECT_GT(answers, 0);
    EXPECT_EQ(mixed, 0) << "an answer mixed two writes of the extension";
}

}  // namespace
}  // namespace zelvo::testing
