// A small HTTPS/1.1 server on 127.0.0.1 with the test CA's server certificate: scripted responses per
// method and path, and a record of every request. Enough for GETs, HEADs and POSTs with a
// Content-Length body; keeps connections alive unless the client asks to close.
//
// Lives on the thread that made it (the Qt main thread in tests); drive the event loop to serve.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "testing/test_certificate_authority.h"

class QSslServer;
class QSslSocket;

namespace zelvo::testing {

using FakeHttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct FakeHttpRequest {
    QByteArray method;   // "GET"
    QByteArray target;   // path and query as sent: "/ip?format=json"
    QByteArray path;     // without the query: "/ip"
    FakeHttpHeaders headers;  // names in lower case, in the order received
    QByteArray body;

    // The first value of a header (name in any case), or an empty array.
    QByteArray header(const QByteArray& name) const;
};

struct FakeHttpResponse {
    int status = 200;
    // Content-Length is added from the body unless given, or unless a Transfer-Encoding header is
    // given: the body is then sent chunked.
    FakeHttpHeaders headers;
    QByteArray body;          // not sent for HEAD
};

class FakeHttpsServer {
public:
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest&)>;

    // Listens on 127.0.0.1 at a free port; StateError when it cannot.
    explicit FakeHttpsServer(const TestCertificateAuthority& ca = TestCertificateAuthority::shared());
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer&) = delete;
    FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

    quint16 port() const;
    // "https://<host>:<port><pathAndQuery>"; the certificate covers localhost, 127.0.0.1 and the CA's names.
    QUrl url(const QString& pathAndQuery = "/", const QString& host = "127.0.0.1") const;

    // The answer to every `method` request for `path` (no query) that finds no queued answer.
    void on(const QByteArray& method, const QByteArray& path, FakeHttpResponse response);
    void on(const QByteArray& method, const QByteArray& path, Handler handler);
    // One-off answers for the next requests, used in order before the standing answer.
    void enqueue(const QByteArray& method, const QByteArray& path, FakeHttpResponse response);
    // Anything without an answer gets 404.

    const std::vector<FakeHttpRequest>& requests() const { return requests_; }
    std::size_t requestCount() const { return requests_.size(); }
    void clearRequests() { requests_.clear(); }

private:
    using Route = std::pair<QByteArray, QByteArray>;  // method, path

    void accept();
    void serve(QSslSocket* socket);
    FakeHttpResponse answer(const FakeHttpRequest& request);

    std::unique_ptr<QSslServer> server_;
    std::map<Route, Handler> handlers_;
    std::map<Route, std::deque<FakeHttpResponse>> queued_;
    std::vector<FakeHttpRequest> requests_;
};

}  // namespace zelvo::testing
