// probeTcpReachability against real sockets on loopback.
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "app/support/tcp_reachability_probe.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

TEST(TcpReachabilityProbeTest, ListeningPortIsReachableWithLatencyAndNothingSent) {
    QTcpServer server;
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
    EXPECT_LT(*result.latencyMs, 5000);
    EXPECT_EQ(result.toString(), std::to_string(*result.latencyMs) + " ms");

    // The probe closes its socket at once and sends nothing.
    EXPECT_TRUE(testing::spinUntil([&] { return peerClosed; }, std::chrono::seconds(5)));
    EXPECT_TRUE(received.isEmpty());
}

TEST(TcpReachabilityProbeTest, UnreachableTargetsAnswerWithoutLatencyAndNeverThrow) {
    // A port that was just released: nothing listens there.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    const std::vector<std::pair<std::string, int>> cases = {
        {"127.0.0.1", closedPort}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"127.0.0.1", -1}, {"", 443},
    };
    for (const auto& [host, port] : cases) {
        SCOPED_TRACE(host + ":" + std::to_string(port));
        TcpProbeResult result;
        ASSERT_NO_THROW(result = runTask(probeTcpReachability(host, port), std::chrono::seconds(6)));
        EXPECT_FALSE(result.reachable);
        EXPECT_EQ(result.latencyMs, std::nullopt);
        EXPECT_EQ(result.toString(), "unreachable");
    }
}

}  // namespace
}  // namespace zelvo
