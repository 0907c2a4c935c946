// The whole channel on this machine's system layer, in real time: App's side calls over the real
// method channel, the simulated system VPN keeps its configurations in a private file.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/async/qt_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "macos/Runner/vpn/vpn_channel.h"
#include "testing/system_fakes/fixed_interface_addresses.h"
#include "macos/system/interfaces/linux_interface_addresses.h"
#include "macos/system/vpn/linux_vpn_system.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

// Follows one configuration through a full life: start, status and traffic, the files left on
// disk, stop, and finally a second channel that reads the saved state back. Later steps depend on
// earlier ones, so their order matters.
TEST(VpnChannelOnLinux, StartStatusTrafficStop) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The "state" folder does not exist yet. The system layer has to create it, and its mode is
    // checked further down.
    const std::string file = dir.filePath("state/vpn-configurations.json").toStdString();
    auto scheduler = std::make_shared<QtScheduler>();
    system::SystemServices s;
    s.vpn = std::make_shared<system::LinuxVpnSystem>(file, scheduler, 100ms, 50ms);
    s.appGroups = std::make_shared<system::AppGroupContainers>(dir.filePath("groups").toStdString());
    s.interfaces = std::make_shared<system::LinuxInterfaceAddresses>();
    // Points at the repository's own assets, which gives the start real geodata files to copy into
    // the app group.
    s.bundle.resourcesPath = QString(ZELVO_TESTS_DIR "/../assets/xray/common").toStdString();
    EngineMessenger messengers;
    VpnChannel channel(s, scheduler);
    channel.setup(messengers.hostSide());
    MethodChannel app(VpnChannel::kChannelName, messengers.appSide());

    EncodableMap args{{"configJson", EncodableValue("{\"log\":{}}")},
                      {"killSwitch", EncodableValue(true)},
                      {"excludedIpv4Routes", EncodableValue(EncodableList{EncodableValue("192.168.0.0/16")})}};
    EXPECT_EQ(runTask(app.invokeMethod("startVPN", EncodableValue(args))), EncodableValue(true));
    EXPECT_EQ(runTask(app.invokeMethod("getVPNStatus")), EncodableValue("connected"));
    EXPECT_EQ(runTask(app.invokeMethod("isVPNPermissionGranted")), EncodableValue(true));
    const EncodableValue traffic = runTask(app.invokeMethod("getTrafficStats"));
    // The counters come from the machine's real interfaces, so their values cannot be known. The
    // test checks that both are present and are integers.
    ASSERT_NE(traffic.get("receivedBytes"), nullptr);
    EXPECT_TRUE(traffic.get("receivedBytes")->asInt64().has_value());
    EXPECT_TRUE(traffic.get("sentBytes")->asInt64().has_value());

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode also carries. 0600
    // lets the owner alone read and write the configuration.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile saved(QString::fromStdString(file));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("com.quennaford.zelvo.vpn"));
    // The geodata went to the app group.
    EXPECT_TRUE(QFile::exists(dir.filePath("groups/group.com.quennaford.zelvo/xray-geodata/geosite.dat")));
    // Every folder on the way is private, whichever step made it.
    for (const char* folder : {"groups", "groups/group.com.quennaford.zelvo", "groups/group.com.quennaford.zelvo/xray-geodata", "state"}) {
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }

    EXPECT_EQ(runTask(app.invokeMethod("stopVPN")), EncodableValue(true));
    EXPECT_EQ(runTask(app.invokeMethod("getVPNStatus")), EncodableValue("disconnected"));

    // A new run of the system finds the saved configuration with its exact values.
    system::SystemServices again;
    // A new system object on the same file shares no memory with the first, so whatever it knows
    // must have come from disk.
    again.vpn = std::make_shared<system::LinuxVpnSystem>(file, scheduler, 100ms, 50ms);
    again.appGroups = std::make_shared<system::AppGroupContainers>(std::nullopt);
    again.interfaces = std::make_shared<system::FixedInterfaceAddresses>();
    VpnChannel second(again, scheduler);
    // Set up on the same host side, so the `app` channel made above now reaches this second
    // handler without being rebuilt.
    second.setup(messengers.hostSide());
    EXPECT_EQ(runTask(app.invokeMethod("getVPNStatus")), EncodableValue("disconnected"));
    ASSERT_NE(second.vpnManager(), nullptr);
    // The cast gives null when the configuration is of another kind, which the next check turns
    // into a clear failure instead of a crash.
    auto* protocol = dynamic_cast<const system::TunnelProviderProtocol*>(second.vpnManager()->protocolConfiguration().get());
    ASSERT_NE(protocol, nullptr);
    EncodableMap expected{{"configJson", EncodableValue("{\"log\":{}}")},
                          {"killSwitch", EncodableValue(true)},
                          {"excludedIpv4Routes", EncodableValue(EncodableList{EncodableValue("192.168.0.0/16")})}};
    // Comparing the whole map shows that the text, the boolean and the list kept their types on
    // the way through the file, and that no key was added. The kill switch must also come back as
    // includeAllNetworks.
    EXPECT_EQ(protocol->providerConfiguration, expected);
    EXPECT_TRUE(protocol->includeAllNetworks);
}

}  // namespace
}  // namespace zelvo::testing
