// The free-proxy resolver against a local HTTPS server with the test CA: a redirect chain to a page,
// a redirect straight to a proxy link, the hops it refuses to follow, the body limit, and the ends
// without a proxy.
#include <gtest/gtest.h>

#include <string>

#include "app/account/telegram/telegram_free_proxy_resolver.h"
#include "engine/core/errors.h"
#include "testing/fake_https_server.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::FakeHttpHeaders;
using testing::FakeHttpResponse;
using testing::runTask;

// The link is escaped twice over: its ampersands as HTML entities and the plus in the secret as
// %2B. Only the HTML layer may be undone, so kProxyLink has plain ampersands but keeps %2B.
const QByteArray kProxyPage =
    R"(<html><a href="tg://proxy?server=proxy.example&amp;port=443&amp;secret=ee%2Bab">Connect</a></html>)";
const std::string kProxyLink = "tg://proxy?server=proxy.example&port=443&secret=ee%2Bab";

FakeHttpResponse redirect(int status, const QByteArray& location) { return {status, {{"Location", location}}, {}}; }

class FreeProxyResolverTest : public ::testing::Test {
protected:
    // Built anew for each call because the server's address is known only at run time. The test CA
    // has to be among the trusted roots, or the TLS handshake fails before a request is sent.
    TelegramFreeProxyResolver resolver() const {
        TelegramFreeProxyResolver r;
        r.shortLink = server.url("/r/tgproxy").toString().toStdString();
        r.trustRootsPem = testing::TestCertificateAuthority::shared().caCertificatePem();
        return r;
    }
    // The failure's message, or "" when it resolved.
    std::string failure() {
        // A resolution that succeeds gives an empty string, so comparing the result with an
        // expected message fails then too. Exceptions that are not an Error pass through and fail
        // the test.
        try {
            runTask(resolveFreeTelegramProxy(resolver()));
        } catch (const Error& error) {
            return error.message();
        }
        return {};
    }
    QByteArray here(const QString& path) const { return server.url(path).toString().toUtf8(); }

    testing::FakeHttpsServer server;
};

TEST_F(FreeProxyResolverTest, FollowsARedirectChainToThePage) {
    server.on("GET", "/r/tgproxy", redirect(302, "hop?n=2"));  // relative to /r/
    server.on("GET", "/r/hop", redirect(301, here("/page")));
    server.on("GET", "/page", FakeHttpResponse{200, {{"Content-Type", "text/html"}}, kProxyPage});

    EXPECT_EQ(runTask(resolveFreeTelegramProxy(resolver())), kProxyLink);
    ASSERT_EQ(server.requestCount(), 3u);
    // The relative target replaces the last path segment of /r/tgproxy, giving /r/hop, and its
    // query is sent along.
    EXPECT_EQ(server.requests()[1].target, "/r/hop?n=2");
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST_F(FreeProxyResolverTest, RedirectToAProxyLinkEndsWithoutRequestingIt) {
    // The Location header has HTML-escaped ampersands, as a page would, and the result has plain
    // ones: redirect targets are unescaped like page text.
    server.on("GET", "/r/tgproxy", redirect(302, "https://t.me/proxy?server=a&amp;port=1&amp;secret=s"));
    EXPECT_EQ(runTask(resolveFreeTelegramProxy(resolver())), "https://t.me/proxy?server=a&port=1&secret=s");
    EXPECT_EQ(server.requestCount(), 1u);
}

// Only https hops to the short link's host (or the Telegram web host) are requested.
TEST_F(FreeProxyResolverTest, RefusesHopsItMustNotFollow) {
    const struct {
        const char* name;
        QByteArray location;
    } cases[] = {
        {"plain http on the same host", "http://127.0.0.1:" + QByteArray::number(server.port()) + "/page"},
        {"https on another host", here("/page").replace("127.0.0.1", "localhost")},
    };
    // The page holds a valid proxy link, so following either hop would succeed. The failure below
    // therefore comes from the refusal, not from a missing page.
    server.on("GET", "/page", FakeHttpResponse{200, {}, kProxyPage});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the count from the previous case, so that the expected single request is this
        // case's own.
        server.clearRequests();
        server.enqueue("GET", "/r/tgproxy", redirect(302, c.location));
        EXPECT_EQ(failure(), kTelegramProxyNotFound);
        EXPECT_EQ(server.requestCount(), 1u) << "the refused hop is never requested";
    }
}

// A page is read up to 1 MiB, with a declared length or sent in chunks without one: a proxy link
// beyond that is never found.
TEST_F(FreeProxyResolverTest, OversizedBodyEndsWithoutAProxy) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with Content-Length");
        const FakeHttpHeaders headers =
            chunked ? FakeHttpHeaders{{"Transfer-Encoding", "chunked"}} : FakeHttpHeaders{};
        // The padding fills the limit exactly, so the link's page begins at the first byte beyond
        // it.
        QByteArray page(TelegramFreeProxyResolver::kMaxBodyBytes, ' ');
        page += kProxyPage;
        server.on("GET", "/r/tgproxy", FakeHttpResponse{200, headers, page});
        EXPECT_EQ(failure(), kTelegramProxyNotFound);

        // Just under the limit the same page still resolves.
        QByteArray small(TelegramFreeProxyResolver::kMaxBodyBytes - kProxyPage.size(), ' ');
        // Padding and page together come to exactly kMaxBodyBytes, so a body of the limit's own
        // size is still read whole.
        server.on("GET", "/r/tgproxy", FakeHttpResponse{200, headers, small + kProxyPage});
        EXPECT_EQ(runTask(resolveFreeTelegramProxy(resolver())), kProxyLink);
    }
}

TEST_F(FreeProxyResolverTest, EndsWithoutAProxy) {
    const struct {
        const char* name;
        FakeHttpResponse answer;
    } cases[] = {
        {"page without a proxy", {200, {}, "<html>nothing</html>"}},
        {"not found", {404, {}, "missing"}},
        {"not modified is a final answer", {304, {{"Location", "/page"}}, {}}},
        {"redirect without a location", {302, {}, {}}},
    };
    // The 304 case names this page in its Location header. Had that been followed, the link would
    // be found and a second request counted.
    server.on("GET", "/page", FakeHttpResponse{200, {}, kProxyPage});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.enqueue("GET", "/r/tgproxy", c.answer);
        EXPECT_EQ(failure(), kTelegramProxyNotFound);
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

TEST_F(FreeProxyResolverTest, GivesUpAfterEightRequests) {
    server.on("GET", "/r/tgproxy", redirect(302, "/hop/1"));
    // The chain is longer than the resolver will go: the short link and /hop/1 to /hop/7 make
    // eight requests, and /hop/8 is not asked for although it would answer.
    for (int i = 1; i <= 9; ++i)
        server.on("GET", "/hop/" + QByteArray::number(i), redirect(302, "/hop/" + QByteArray::number(i + 1)));
    EXPECT_EQ(failure(), kTelegramProxyTooManyRedirects);
    EXPECT_EQ(server.requestCount(), 8u);
}

TEST_F(FreeProxyResolverTest, MalformedTextFails) {
    // Byte C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte. The link has all
    // its parameters, so it is the decoding that fails, with a FormatError in place of the usual
    // "not found" message.
    server.on("GET", "/r/tgproxy", FakeHttpResponse{200, {}, QByteArray("tg://proxy?server=a&port=1&secret=\xC3\x28")});
    EXPECT_THROW(runTask(resolveFreeTelegramProxy(resolver())), FormatError);
}

TEST_F(FreeProxyResolverTest, UntrustedServerIsATransportFailure) {
    auto untrusted = resolver();
    // A second authority with its own certificate is the only trusted root here, so the server's
    // certificate cannot be verified.
    untrusted.trustRootsPem = testing::TestCertificateAuthority().caCertificatePem();  // another CA
    server.on("GET", "/r/tgproxy", FakeHttpResponse{200, {}, kProxyPage});
    try {
        runTask(resolveFreeTelegramProxy(untrusted));
        FAIL() << "resolved through an untrusted server";
    } catch (const Error& error) {
        EXPECT_EQ(error.typeName(), "SocketException");
    }
    // The handshake fails before HTTP begins, so the server sees no request at all.
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace zelvo
