// probeTcpReachability against real sockets on loopback.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/support/tcp_reachability_probe.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

TEST(TcpReachabilityProbeTest, ListeningPortIsReachableWithLatencyAndNothingSent) {
    QTcpServer server;
    // No port is given, so the system picks a free one and serverPort() reports it below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    bool peerClosed = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] { received += peer->readAll(); });
        QObject::connect(peer, &QTcpSocket::disconnected, [&] { peerClosed = true; });
    });

    const TcpProbeResult result = runTask(probeTcpReachability("127.0.0.1", server.serverPort()));
    EXPECT_TRUE(result.reachable);
    ASSERT_TRUE(result.latencyMs);
    EXPECT_GE(*result.latencyMs, 0);
    // The bound matches the probe's five-second limit, which the silent-port test below measures.
    EXPECT_LT(*result.latencyMs, 5000);
    EXPECT_EQ(result.toString(), std::to_string(*result.latencyMs) + " ms");

    // The probe closes its socket at once and sends nothing.
    EXPECT_TRUE(testing::spinUntil([&] { return peerClosed; }, std::chrono::seconds(5)));
    // Checked only after the wait for the disconnect: by then anything the probe had sent would
    // have arrived, whereas an earlier check could pass just because the data was still on its
    // way.
    EXPECT_TRUE(received.isEmpty());
}

TEST(TcpReachabilityProbeTest, UnreachableTargetsAnswerWithoutLatencyAndNeverThrow) {
    // A port that was just released: nothing listens there.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Read before the closing brace, since the server's destructor frees the port.
        closedPort = server.serverPort();
    }
    // Ports travel as int so that bad values reach the probe intact. Narrowed to 16 bits, 70000
    // would become 4464 and -1 would become 65535, both valid ports.
    const std::vector<std::pair<std::string, int>> cases = {
        {"127.0.0.1", closedPort}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"127.0.0.1", -1}, {"", 443},
    };
    for (const auto& [host, port] : cases) {
        SCOPED_TRACE(host + ":" + std::to_string(port));
        TcpProbeResult result;
        // The result is declared outside because the macro wraps its statement in a block of its
        // own.
        ASSERT_NO_THROW(result = runTask(probeTcpReachability(host, port), std::chrono::seconds(6)));
        EXPECT_FALSE(result.reachable);
        EXPECT_EQ(result.latencyMs, std::nullopt);
        EXPECT_EQ(result.toString(), "unreachable");
    }
}

// A loopback port that never answers a connection attempt: a listener with room for one waiting
// connection, taken by a filler, so the kernel drops every further SYN and the client keeps waiting.
class SilentPort {
public:
    // Any failed step leaves port_ at 0, which the test checks before probing. Binding with the
    // zeroed sin_port lets the kernel choose a port, and getsockname() writes it back into
    // address, so the filler connects to that same port.
    SilentPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // This blocking connect completes without an accept(). Nothing ever accepts it, so it
        // keeps the queue full until the destructor runs.
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0) port_ = 0;
    }
    ~SilentPort() {
        if (filler_ >= 0) ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

TEST(TcpReachabilityProbeTest, SilentPortTimesOutAfterFullFiveSeconds) {
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The outer limit of ten seconds exceeds the probe's five, so the probe's own timeout ends the
    // wait.
    const TcpProbeResult result = runTask(probeTcpReachability("127.0.0.1", silent.port()), std::chrono::seconds(10));
    const qint64 elapsed = stopwatch.elapsed();
    EXPECT_FALSE(result.reachable);
    EXPECT_EQ(result.latencyMs, std::nullopt);
    EXPECT_GE(elapsed, 5000);  // never gives up early
    EXPECT_LT(elapsed, 7000);  // and then gives up
}

}  // namespace
}  // namespace zelvo
