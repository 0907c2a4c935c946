/*
 * Serves scripted HTTP/1.x answers over TLS on a loopback port, driven by Qt signals. Each
 * accepted socket gets a byte buffer that collects input until a whole request is there; the
 * request is then parsed, recorded and matched by method and path against queued answers and then
 * handlers, and the encoded answer is written back. A connection stays open for further requests
 * unless the client asks to close it or a request is refused. Progress depends on the Qt event
 * loop, and there is no locking, so script the server from the thread it lives in.
 */
#include "testing/fake_https_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>

#include "engine/core/errors.h"

namespace zelvo::testing {
namespace {

// Applies while the blank line that ends the header is still missing; going over it is answered
// with 431.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Checked against the declared length before the body is awaited. Exactly 16 MiB still passes; one
// byte more gets 413.
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Tells a header that is present but empty from one that is absent, which
// FakeHttpRequest::header() cannot.
bool hasHeader(const FakeHttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QByteArray encode(const FakeHttpResponse& response, bool headOnly) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [key, value] : response.headers) out += key + ": " + value + "\r\n";
    // A response that asks for chunked transfer declares no length: its body goes in 16 KiB chunks.
    const bool chunked = hasHeader(response.headers, "transfer-encoding");
    // A Content-Length that the test set itself is kept as it is, even if it differs from the
    // body's size.
    if (!chunked && !hasHeader(response.headers, "content-length"))
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n";
    // A HEAD answer keeps the headers of the full one, including the length of the body it leaves
    // out.
    if (headOnly) return out;
    if (!chunked) return out + response.body;
    constexpr qsizetype kChunk = 16 * 1024;
    // Each chunk starts with its size in hexadecimal: a body of 40000 bytes goes out as 4000, 4000
    // and 1c40, then the closing 0. An empty body has only the closing chunk.
    for (qsizetype at = 0; at < response.body.size(); at += kChunk) {
        const QByteArray part = response.body.mid(at, kChunk);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

// Answers a request that cannot be read and drops the connection.
void refuse(QSslSocket* socket, int status) {
    FakeHttpResponse response{status, {{"Connection", "close"}}, reasonPhrase(status)};
    socket->write(encode(response, false));
    // Qt sends what is still in the write buffer before it closes, so the client can read the
    // refusal.
    socket->disconnectFromHost();
}

}  // namespace

// The first match wins when a name is repeated. A missing header and an empty one both give an
// empty array.
QByteArray FakeHttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

FakeHttpsServer::FakeHttpsServer(const TestCertificateAuthority& ca) : server_(std::make_unique<QSslServer>()) {
    server_->setSslConfiguration(ca.serverSslConfiguration());
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] { accept(); });
    // Port 0 lets the system choose a free port, so servers in parallel tests do not collide;
    // port() tells which one it was.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw StateError("fake HTTPS server: cannot listen: " + server_->errorString().toStdString());
}

// The sockets are children of the server: drop them before the routes their handlers use.
FakeHttpsServer::~FakeHttpsServer() { server_.reset(); }

quint16 FakeHttpsServer::port() const { return server_->serverPort(); }

QUrl FakeHttpsServer::url(const QString& pathAndQuery, const QString& host) const {
    return QUrl(QStringLiteral("https://%1:%2%3").arg(host).arg(port()).arg(pathAndQuery));
}

// Stored as a handler that returns a copy each time, so this answer repeats, while an enqueued one
// is used once. Either form of on() replaces the route's earlier handler.
void FakeHttpsServer::on(const QByteArray& method, const QByteArray& path, FakeHttpResponse response) {
    handlers_[{method, path}] = [response = std::move(response)](const FakeHttpRequest&) { return response; };
}

void FakeHttpsServer::on(const QByteArray& method, const QByteArray& path, Handler handler) {
    handlers_[{method, path}] = std::move(handler);
}

void FakeHttpsServer::enqueue(const QByteArray& method, const QByteArray& path, FakeHttpResponse response) {
    queued_[{method, path}].push_back(std::move(response));
}

void FakeHttpsServer::accept() {
    // Takes everything that is waiting, since more than one connection may be ready by the time
    // the signal is handled.
    while (server_->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server_->nextPendingConnection());
        if (!socket) continue;
        // The server owns the socket; delete it once the client is gone.
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        serve(socket);
    }
}

void FakeHttpsServer::serve(QSslSocket* socket) {
    // Shared with the lambda so that bytes of an unfinished request survive from one readyRead to
    // the next.
    auto buffer = std::make_shared<QByteArray>();
    auto readRequests = [this, socket, buffer] {
        buffer->append(socket->readAll());
        // One read may bring several requests, and each turn handles one. Refusing or closing
        // takes the socket out of the connected state, which ends the loop.
        while (socket->state() == QAbstractSocket::ConnectedState) {
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (buffer->size() > kMaxHeaderBytes) refuse(socket, 431);
                return;
            }
            // Lines are cut at the line feed alone; the carriage return left at the end of each is
            // trimmed off below.
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
            if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !requestLine[1].startsWith('/'))
                return refuse(socket, 400);

            FakeHttpRequest request;
            request.method = requestLine[0];
            request.target = requestLine[1];
            // Routes match without the query: "/a?x=1" has the path "/a", while the target keeps
            // the whole text.
            const qsizetype query = request.target.indexOf('?');
            request.path = query < 0 ? request.target : request.target.left(query);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Rejects a line without a colon and also one with an empty name, where the colon
                // comes first.
                if (colon <= 0) return refuse(socket, 400);
                request.headers.emplace_back(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Chunked request bodies are not decoded, so the client is told to send a length
            // instead.
            if (!request.header("transfer-encoding").isEmpty()) return refuse(socket, 411);
            qsizetype length = 0;
            if (const QByteArray value = request.header("content-length"); !value.isEmpty()) {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0) return refuse(socket, 400);
                if (length > kMaxBodyBytes) return refuse(socket, 413);
            }
            // Nothing has been removed from the buffer yet, so the next read parses the header
            // again. With headEnd at 100 and a length of 20, 124 bytes are needed.
            if (buffer->size() < headEnd + 4 + length) return;  // the rest of the body is still coming
            request.body = buffer->mid(headEnd + 4, length);
            // Removes just this request; what follows it is the start of the next one.
            buffer->remove(0, headEnd + 4 + length);

            const bool close = request.header("connection").compare("close", Qt::CaseInsensitive) == 0 ||
                               requestLine[2] == "HTTP/1.0";
            // Recorded before the answer is chosen, so a request that ends in 404 is in the record
            // too, while a refused one is not.
            requests_.push_back(request);
            socket->write(encode(answer(request), request.method == "HEAD"));
            if (close) socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QIODevice::readyRead, socket, readRequests);
    // Data that arrived before the connection above was made may raise no further signal, so it is
    // read now.
    if (socket->bytesAvailable() > 0) readRequests();
}

// The route is the exact method and path, so a HEAD request does not fall back to a GET route.
// Queued answers go first, in order, and the handler takes over when they run out.
FakeHttpResponse FakeHttpsServer::answer(const FakeHttpRequest& request) {
    const Route route{request.method, request.path};
    if (auto queue = queued_.find(route); queue != queued_.end() && !queue->second.empty()) {
        FakeHttpResponse next = std::move(queue->second.front());
        queue->second.pop_front();
        return next;
    }
    if (auto found = handlers_.find(route); found != handlers_.end()) return found->second(request);
    return {404, {{"Content-Type", "text/plain"}}, "not found"};
}

}  // namespace zelvo::testing
