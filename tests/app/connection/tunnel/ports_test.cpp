// Free local ports: picked ports can really be bound, and every listener gets its own.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QUdpSocket>

#include "app/connection/tunnel/default_tunnel_config.h"
#include "app/connection/tunnel/local_ports.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

// The server is a local object, so its socket closes on return and the port is free again for the
// next check.
bool canBindTcp(int port) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

// TCP and UDP ports are separate: a number free for one can be taken for the other, so each
// protocol needs its own probe.
bool canBindUdp(int port) {
    QUdpSocket socket;
    return socket.bind(QHostAddress::LocalHost, static_cast<quint16>(port));
}

TEST(TunnelPorts, PickedPortsCanBeBound) {
    for (bool udp : {false, true}) {
        const int port = pickFreeLocalPort(udp);
        // Has to be checked by itself, because binding port 0 asks the system for some free port
        // and would succeed.
        EXPECT_GT(port, 0);
        // Also runs when udp is true: a port picked for UDP must be free for TCP too, since such a
        // listener uses both.
        EXPECT_TRUE(canBindTcp(port)) << port;
        if (udp) {
            EXPECT_TRUE(canBindUdp(port)) << port;
        }
    }
}

TEST(TunnelPorts, EveryListenerMovesToItsOwnFreePort) {
    TunnelConfig config = defaultTunnelConfig(testing::testTunnelSettings());
    // The default configuration has four listeners at indexes 0 to 3, so the three entries added
    // here are 4, 5 and 6. Each is a kind that must be left alone: tun, no port at all, and not an
    // object.
    config["inbounds"].push_back(TunnelConfig::parse(R"({"protocol":"tun","port":9})"));
    config["inbounds"].push_back(TunnelConfig::parse(R"({"protocol":"http","listen":"127.0.0.1"})"));
    config["inbounds"].push_back("not an object");
    // Taken before the call, which edits config in place; the last check compares against it.
    const std::string before = serializeTunnelConfig(config);
    LogCapture log;
    assignFreeLocalPorts(config);
    std::set<int> ports;
    for (std::size_t i = 0; i < 4; ++i) {
        const int port = config["inbounds"][i]["port"].get<int>();
        // The ports are tried after all of them were assigned, so the picker must have released
        // its own probe sockets by then.
        EXPECT_TRUE(canBindTcp(port)) << port;
        ports.insert(port);
    }
    // A set drops repeats, so four entries prove that no two listeners share a port.
    EXPECT_EQ(ports.size(), 4u);
    // A free port can equal an old one by chance, so a single match proves nothing; only both old
    // ports together would mean that nothing moved.
    EXPECT_FALSE(ports.count(58369) && ports.count(1087));
    EXPECT_EQ(config["inbounds"][4]["port"], 9);  // tun stays
    EXPECT_FALSE(config["inbounds"][5].contains("port"));
    EXPECT_EQ(config["inbounds"][6], "not an object");
    // Counts just the listeners that got a new port, not the seven entries in the list.
    EXPECT_TRUE(log.contains("🌐 macOS local Xray inbounds moved to free ports: 4"));
    // Only the ports changed: with the old ports put back, the text is the same, key order included.
    const int original[] = {58369, 1087, 58370, 58371};
    // Follows the order of the default inbounds, so each listener gets its own old port back.
    for (std::size_t i = 0; i < 4; ++i) config["inbounds"][i]["port"] = original[i];
    EXPECT_EQ(serializeTunnelConfig(config), before);
}

TEST(TunnelPorts, UniquePortGivesUpAfterThirtyDuplicates) {
    std::set<int> used;
    int calls = 0;
    // Ignores the protocol flag and keeps returning one port, which makes every pick after the
    // first a duplicate. It counts its calls through the captured reference.
    const FreePortPicker always = [&](bool) {
        ++calls;
        return 40000;
    };
    // The first pick is accepted and recorded in used; that record is what makes the next call
    // fail.
    EXPECT_EQ(pickUniquePort(false, used, always), 40000);
    try {
        pickUniquePort(false, used, always);
        ADD_FAILURE() << "a duplicate port was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Не удалось подобрать уникальный локальный порт для macOS VPN.");
    }
    // One call for the accepted pick and thirty for the refused one. The limit turns a picker that
    // cannot find a new port into an error instead of an endless loop.
    EXPECT_EQ(calls, 1 + 30);
}

TEST(TunnelPorts, InboundUsesUdp) {
    // Protocol and network names are compared without regard to case or outer spaces. The udp flag
    // counts only as a real boolean, so the text "true" does not. The network list is split at
    // commas and whole names compared, so "udpx" is no match, and a udp entry there wins even over
    // "udp": false.
    const std::pair<const char*, bool> cases[] = {
        {R"({"protocol":" SOCKS ","settings":{"udp":true}})", true},
        {R"({"protocol":"socks","settings":{"udp":false}})", false},
        {R"({"protocol":"socks","settings":{"udp":"true"}})", false},
        {R"({"protocol":"dokodemo-door","settings":{"network":"tcp, UDP "}})", true},
        {R"({"protocol":"shadowsocks","settings":{"network":"tcp,udp","udp":false}})", true},
        {R"({"settings":{"network":"tcp"}})", false},
        {R"({"settings":{"network":"udpx"}})", false},
        {R"({"protocol":"socks"})", false},
        {R"({"settings":"udp"})", false},
    };
    for (const auto& [inbound, udp] : cases) EXPECT_EQ(inboundUsesUdp(TunnelConfig::parse(inbound)), udp) << inbound;
}

}  // namespace
}  // namespace zelvo
