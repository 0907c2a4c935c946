/*
 * Runs a TLS websocket server on the loopback address and keeps one entry per accepted client,
 * holding the handshake and what happened on the connection since. The Qt signals drive it: a new
 * connection is turned into an entry, and lambdas on its socket then update that entry. Tests push
 * frames the other way by index, through a lookup that refuses closed connections.
 */
#include "testing/fake_websocket_server.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include "engine/core/errors.h"

namespace zelvo::testing {

// The certificate is configured and the signal connected before listening, so the first client
// already meets both. Port 0 lets the system pick a free port, which port() reads back.
FakeWebSocketServer::FakeWebSocketServer(const TestCertificateAuthority& ca)
    : server_(std::make_unique<QWebSocketServer>(QStringLiteral("zelvo-fake"), QWebSocketServer::SecureMode)) {
    server_->setSslConfiguration(ca.serverSslConfiguration());
    QObject::connect(server_.get(), &QWebSocketServer::newConnection, server_.get(), [this] { accept(); });
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw StateError("fake websocket server: cannot listen: " + server_->errorString().toStdString());
}

FakeWebSocketServer::~FakeWebSocketServer() {
    // Sockets are deleted with the server; their callbacks point into `connections_`, so go first.
    for (auto& entry : connections_)
        if (entry->socket) QObject::disconnect(entry->socket, nullptr, nullptr, nullptr);
    server_.reset();
}

quint16 FakeWebSocketServer::port() const { return server_->serverPort(); }

QUrl FakeWebSocketServer::url(const QString& pathAndQuery, const QString& host) const {
    return QUrl(QStringLiteral("wss://%1:%2%3").arg(host).arg(port()).arg(pathAndQuery));
}

// Loops because several clients may be waiting when one signal is handled.
void FakeWebSocketServer::accept() {
    while (server_->hasPendingConnections()) {
        QWebSocket* socket = server_->nextPendingConnection();
        if (!socket) continue;
        socket->setParent(server_.get());
        auto entry = std::make_unique<Entry>();
        entry->socket = socket;
        entry->record.request = socket->request();
        entry->record.requestUrl = socket->requestUrl();
        entry->record.path = socket->requestUrl().path();
        // The lambdas keep the entry's address, which stays put when the vector of owning pointers
        // grows.
        Entry* e = entry.get();
        // The index is taken before the push below, so it is the one this entry will get: with two
        // connections held, it is 2.
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [this, e, index = connections_.size()](const QString& text) {
                             e->record.receivedText.append(text);
                             if (onText) onText(index, text);
                         });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [e, socket] {
            e->record.open = false;
            e->record.closeCode = socket->closeCode();
            socket->deleteLater();
        });
        // Stored before the hook runs, so the hook can already use its index.
        connections_.push_back(std::move(entry));
        if (onConnection) onConnection(connections_.size() - 1);
    }
}

// An index out of range throws std::out_of_range from at(); a known but closed connection throws
// StateError.
QWebSocket* FakeWebSocketServer::socketAt(std::size_t index) const {
    QWebSocket* socket = connections_.at(index)->socket;
    if (!socket || !connections_.at(index)->record.open)
        throw StateError("fake websocket server: connection " + std::to_string(index) + " is closed");
    return socket;
}

void FakeWebSocketServer::sendText(std::size_t index, const QString& text) { socketAt(index)->sendTextMessage(text); }

void FakeWebSocketServer::sendBinary(std::size_t index, const QByteArray& payload) {
    socketAt(index)->sendBinaryMessage(payload);
}

void FakeWebSocketServer::close(std::size_t index, QWebSocketProtocol::CloseCode code, const QString& reason) {
    socketAt(index)->close(code, reason);
}

}  // namespace zelvo::testing
