// The fake support-chat websocket server, with Qt's websocket client over wss.
#include <QNetworkRequest>
#include <QWebSocket>
#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "testing/fake_websocket_server.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

// Plays both ends of a websocket over TLS: a Qt client connects, text goes both ways and the
// server ends the connection, while a second test shows a client without the test root being
// refused. Everything arrives through the event loop, so each step waits with spinUntil() before
// its results are checked. Connections are addressed by index in the server's list.
TEST(FakeWebSocketServerTest, HandshakeHeadersAndFramesBothWaysThenCloseWithACode) {
    FakeWebSocketServer server;
    QWebSocket client;
    QStringList clientReceived;
    QObject::connect(&client, &QWebSocket::textMessageReceived, &client,
                     [&](const QString& text) { clientReceived.append(text); });
    // QWebSocket takes TLS settings from itself, not from the request.
    client.setSslConfiguration(TestCertificateAuthority::shared().clientSslConfiguration());
    QNetworkRequest request(server.url("/chat/v1?lang=en"));
    request.setRawHeader("Authorization", "Bearer chat-token");
    client.open(request);

    // The two ends learn of the handshake separately, so both are awaited. connection(0) may only
    // be read once the count is 1.
    ASSERT_TRUE(spinUntil([&] { return server.connectionCount() == 1 && client.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_EQ(server.connection(0).path, "/chat/v1");
    EXPECT_EQ(server.connection(0).requestUrl.query(), "lang=en");
    EXPECT_EQ(server.connection(0).header("authorization"), "Bearer chat-token");

    client.sendTextMessage("hello server");
    client.sendTextMessage("second");
    server.sendText(0, "hello client");
    ASSERT_TRUE(spinUntil([&] { return server.connection(0).receivedText.size() == 2 && clientReceived.size() == 1; }));
    EXPECT_EQ(server.connection(0).receivedText, (QStringList{"hello server", "second"}));
    EXPECT_EQ(clientReceived, QStringList{"hello client"});

    server.close(0, QWebSocketProtocol::CloseCodePolicyViolated, "bye");
    // Waits for both ends again: the client's close code and the server's open flag change in
    // separate events.
    ASSERT_TRUE(spinUntil([&] { return client.state() == QAbstractSocket::UnconnectedState && !server.connection(0).open; }));
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(client.closeReason(), "bye");
    EXPECT_THROW(server.sendText(0, "too late"), StateError);
}

TEST(FakeWebSocketServerTest, AClientThatDoesNotTrustTheTestCaNeverConnects) {
    FakeWebSocketServer server;
    QWebSocket client;
    bool failed = false;
    QObject::connect(&client, &QWebSocket::sslErrors, &client, [&](const QList<QSslError>&) { failed = true; });
    client.open(server.url("/chat"));
    ASSERT_TRUE(spinUntil([&] { return failed; }));
    // Handles events still pending after the TLS error, so that a connection arriving late would
    // be counted.
    drainEvents();
    EXPECT_EQ(server.connectionCount(), 0u);
}

}  // namespace
}  // namespace zelvo::testing
