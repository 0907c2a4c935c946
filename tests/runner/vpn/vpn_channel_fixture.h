// The VPN channel on the program's side of a real in-process messenger, over the scriptable system
// VPN in virtual time. call() sends an encoded call from App's side and moves virtual time in 0.25 s
// steps until the answer arrives, so a 20 s start watch costs no real time.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/channels/standard_message_codec.h"
#include "engine/core/logger.h"
#include "macos/Runner/vpn/vpn_channel.h"
#include "testing/system_fakes/fixed_interface_addresses.h"
#include "testing/system_fakes/fake_vpn_system.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {

using system::FakeVpnSystem;
using system::VpnConfiguration;
using system::VpnManagerKind;
namespace vpn_status = system::vpn_status;

inline EncodableMap startArgs(std::string config = "{}") { return EncodableMap{{"configJson", EncodableValue(std::move(config))}}; }

// A saved configuration of a network-extension provider.
inline VpnConfiguration providerConfiguration(VpnManagerKind kind, const std::string& bundleIdentifier) {
    VpnConfiguration c;
    c.kind = kind;
    auto protocol = std::make_shared<system::TunnelProviderProtocol>();
    protocol->providerBundleIdentifier = bundleIdentifier;
    c.protocolConfiguration = protocol;
    c.localizedDescription = bundleIdentifier;
    c.enabled = true;
    return c;
}

inline const system::TunnelProviderProtocol* tunnelProtocol(const VpnConfiguration& c) {
    return dynamic_cast<const system::TunnelProviderProtocol*>(c.protocolConfiguration.get());
}

class VpnChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString resources = dir.filePath("bundle/resources");
        QDir().mkpath(resources);
        for (const char* name : {"geoip.dat", "geosite.dat"})
            ASSERT_TRUE(QFile::copy(QString(ZELVO_TESTS_DIR "/../assets/xray/common/") + name, resources + "/" + name));
        SetUpChannelOver(vpn);
    }

    // A new channel over `system`, set up on the messenger (replacing the earlier one).
    void SetUpChannelOver(std::shared_ptr<system::VpnSystem> system) {
        const QString resources = dir.filePath("bundle/resources");
        system::SystemServices s;
        s.vpn = std::move(system);
        s.appGroups = std::make_shared<system::AppGroupContainers>(dir.filePath("groups").toStdString());
        s.interfaces = interfaces;
        s.bundle.bundlePath = dir.filePath("bundle").toStdString();
        s.bundle.resourcesPath = resources.toStdString();
        channel = std::make_unique<VpnChannel>(s, scheduler);
        channel->setup(messengers.hostSide());
    }

    // Sends one call from App's side and runs virtual time until it is answered (at most `limit`).
    MethodReply call(const std::string& method, EncodableValue arguments = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::optional<MethodReply> reply;
        messengers.appSide()->send(VpnChannel::kChannelName, StandardMessageCodec::encodeMethodCall({method, std::move(arguments)}),
                                   [&](ByteBuffer bytes) { reply = StandardMessageCodec::decodeEnvelope(bytes); });
        const auto start = scheduler->clock()->monotonicNow();
        drainEvents();
        while (!reply && scheduler->clock()->monotonicNow() - start < limit) {
            scheduler->advance(std::chrono::milliseconds(250));
            drainEvents();
        }
        elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->clock()->monotonicNow() - start);
        if (!reply) throw std::runtime_error("no answer to " + method);
        return *reply;
    }

    MethodReply start(EncodableMap args) { return call("startVPN", EncodableValue(std::move(args))); }

    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : vpn->calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<FakeVpnSystem> vpn = std::make_shared<FakeVpnSystem>(scheduler);
    std::shared_ptr<system::FixedInterfaceAddresses> interfaces = std::make_shared<system::FixedInterfaceAddresses>();
    EngineMessenger messengers;
    std::unique_ptr<VpnChannel> channel;
    LogCapture log;
    std::chrono::milliseconds elapsed{0};
};

}  // namespace zelvo::testing
