// The fake HTTPS endpoints, driven by Qt's own HTTP client over real TLS.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

#include <memory>

#include "testing/fake_https_server.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

// Checks both ends of each HTTPS exchange: what the client got back, and what the server recorded.
// A test first registers its answers on the server, then calls send(), which makes the request,
// runs the event loop until the reply finishes and returns its fields. The server's request list
// is read afterwards, in arrival order. gtest builds a new fixture for each test, so routes and
// records never carry over.
class FakeHttpsServerTest : public ::testing::Test {
protected:
    // Holds copies, because send() destroys the QNetworkReply when it returns.
    struct Result {
        QNetworkReply::NetworkError error;
        int status;
        QByteArray body;
        QByteArray contentType;
        qint64 contentLength;
    };

    Result send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                bool trustTestCa = true) {
        QNetworkRequest request(server.url(pathAndQuery));
        // Trust is set on this request alone. Without it Qt checks the server against its default
        // roots, which is how the refusal test gets its handshake error.
        if (trustTestCa) request.setSslConfiguration(TestCertificateAuthority::shared().clientSslConfiguration());
        request.setRawHeader("X-Probe", "probe-1");
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        // HEAD must go through head(): as a custom verb Qt would wait for a body.
        std::unique_ptr<QNetworkReply> reply(method == "HEAD" ? network.head(request)
                                                              : network.sendCustomRequest(request, method, body));
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }));
        // The status attribute is unset when no HTTP response came, and toInt() then gives 0. The
        // length comes from the header, not from the body, so it also works for HEAD.
        return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                reply->rawHeader("Content-Type"), reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()};
    }

    FakeHttpsServer server;
    QNetworkAccessManager network;
};

TEST_F(FakeHttpsServerTest, GetRoundTripIsRecorded) {
    // The route is the bare path: "/ip" also answers "/ip?format=json", and the query stays
    // visible in target.
    server.on("GET", "/ip", FakeHttpResponse{200, {{"Content-Type", "application/json"}}, R"({"ip":"203.0.113.7"})"});

    const Result result = send("GET", "/ip?format=json");
    EXPECT_EQ(result.error, QNetworkReply::NoError);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, R"({"ip":"203.0.113.7"})");
    EXPECT_EQ(result.contentType, "application/json");

    ASSERT_EQ(server.requestCount(), 1u);
    const FakeHttpRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/ip?format=json");
    EXPECT_EQ(request.path, "/ip");
    EXPECT_EQ(request.header("x-probe"), "probe-1");
    EXPECT_EQ(request.header("X-PROBE"), "probe-1");
    EXPECT_EQ(request.header("host"), "127.0.0.1:" + QByteArray::number(server.port()));
}

TEST_F(FakeHttpsServerTest, PostHeadQueuedAndUnknownRoutes) {
    server.on("POST", "/report", [](const FakeHttpRequest& request) {
        return FakeHttpResponse{201, {}, "stored " + QByteArray::number(request.body.size())};
    });
    server.on("HEAD", "/manifest", FakeHttpResponse{200, {}, QByteArray(1234, 'm')});
    // A queued answer is used up before the standing one: the first GET below gets 503, the second
    // "manifest".
    server.enqueue("GET", "/manifest", FakeHttpResponse{503, {}, "busy"});
    server.on("GET", "/manifest", FakeHttpResponse{200, {}, "manifest"});

    const QByteArray upload(100000, 'u');  // spans several TLS records
    const Result posted = send("POST", "/report", upload);
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "stored 100000");

    const Result head = send("HEAD", "/manifest");
    EXPECT_EQ(head.status, 200);
    // HEAD announces the 1234 bytes of its scripted body without sending them.
    EXPECT_EQ(head.contentLength, 1234);
    EXPECT_TRUE(head.body.isEmpty());

    EXPECT_EQ(send("GET", "/manifest").status, 503);
    EXPECT_EQ(send("GET", "/manifest").body, "manifest");
    EXPECT_EQ(send("GET", "/nothing").status, 404);
    // Routes match on method and path together, so the POST route doesn't answer a DELETE.
    EXPECT_EQ(send("DELETE", "/report").status, 404);

    // One POST, one HEAD and four GET or DELETE requests: those answered 404 are recorded too.
    ASSERT_EQ(server.requestCount(), 6u);
    EXPECT_EQ(server.requests()[0].body, upload);
    EXPECT_EQ(server.requests()[1].method, "HEAD");
}

TEST_F(FakeHttpsServerTest, AClientThatDoesNotTrustTheTestCaIsRefused) {
    server.on("GET", "/ip", FakeHttpResponse{200, {}, "ip"});
    const Result result = send("GET", "/ip", {}, /*trustTestCa=*/false);
    EXPECT_EQ(result.error, QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP is sent, so nothing can be recorded.
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace zelvo::testing
