// A secure websocket server (wss) on 127.0.0.1 with the test CA's server certificate. Records each
// connection's handshake (path, headers) and the text frames it received; a test sends frames to a
// connection and closes it with a code, or hooks answer what clients send.
//
// Lives on the thread that made it (the Qt main thread in tests); drive the event loop to serve.
#pragma once

#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocketProtocol>

#include <functional>
#include <memory>
#include <vector>

#include "testing/test_certificate_authority.h"

class QWebSocket;
class QWebSocketServer;

namespace zelvo::testing {

struct FakeWebSocketConnection {
    QUrl requestUrl;
    QString path;
    QNetworkRequest request;    // the handshake; rawHeader() looks names up in any case
    QStringList receivedText;   // text frames from the client, in order
    bool open = true;
    int closeCode = 0;          // the code the connection closed with, once closed

    QByteArray header(const QByteArray& name) const { return request.rawHeader(name); }
};

class FakeWebSocketServer {
public:
    // Listens on 127.0.0.1 at a free port; StateError when it cannot.
    explicit FakeWebSocketServer(const TestCertificateAuthority& ca = TestCertificateAuthority::shared());
    ~FakeWebSocketServer();
    FakeWebSocketServer(const FakeWebSocketServer&) = delete;
    FakeWebSocketServer& operator=(const FakeWebSocketServer&) = delete;

    quint16 port() const;
    // "wss://<host>:<port><pathAndQuery>".
    QUrl url(const QString& pathAndQuery = "/", const QString& host = "127.0.0.1") const;

    // Connections in the order they were accepted, open or closed. `index` must be below the count.
    std::size_t connectionCount() const { return connections_.size(); }
    const FakeWebSocketConnection& connection(std::size_t index) const { return connections_.at(index)->record; }

    // Called for each new connection (its index) and each text frame a connection receives, after it
    // is recorded. Set before clients connect.
    std::function<void(std::size_t index)> onConnection;
    std::function<void(std::size_t index, const QString& text)> onText;

    void sendText(std::size_t index, const QString& text);
    void sendBinary(std::size_t index, const QByteArray& payload);
    void close(std::size_t index, QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
               const QString& reason = {});

private:
    struct Entry {
        FakeWebSocketConnection record;
        QPointer<QWebSocket> socket;
    };
    void accept();
    QWebSocket* socketAt(std::size_t index) const;

    std::unique_ptr<QWebSocketServer> server_;
    std::vector<std::unique_ptr<Entry>> connections_;  // stable addresses for the sockets' callbacks
};

}  // namespace zelvo::testing
