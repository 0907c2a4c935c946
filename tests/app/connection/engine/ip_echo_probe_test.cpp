// The IP-echo probe over real HTTPS against the fake server, trusting only the test CA.
#include <QTcpServer>
#include <QTemporaryFile>
#include <optional>
#include <gtest/gtest.h>

#include "app/connection/routes/host_resolver.h"
#include "app/connection/engine/ip_echo_probe.h"
#include "engine/async/qt_scheduler.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "testing/fake_https_server.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpResponse;
using testing::SlowHostResolver;
using testing::TestCertificateAuthority;

// Runs the probe against a local HTTPS server with the system resolver and real timers. Tests that
// depend on exact timing put their own resolver or scheduler in their place.
class IpEchoProbeTest : public ::testing::Test {
protected:
    // The default root is the shared test authority, whose certificates the local server is
    // accepted with. Passing other roots is how a test makes the handshake fail.
    IpEchoProbe probeFor(int port, std::string roots = TestCertificateAuthority::shared().caCertificatePem()) {
        return IpEchoProbe({"localhost", port, std::move(roots)}, resolver, scheduler);
    }
    // Turns a probe run into one comparable string: "ok", or the text form of whatever was thrown.
    // It waits for the task to end, so the budget also bounds how long a test can take here.
    std::string outcome(IpEchoProbe probe, std::chrono::milliseconds budget = 5s) {
        try {
            testing::runTask(probe.probe(budget));
            return "ok";
        } catch (const std::exception&) {
            // The description has to be taken inside the handler, where the current exception is
            // still set.
            return describe(std::current_exception()).textForm;
        }
    }

    testing::FakeHttpsServer server;
    std::shared_ptr<HostResolver> resolver = std::make_shared<SystemHostResolver>();
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
};

TEST_F(IpEchoProbeTest, StatusesFrom200To499Pass) {
    // Covers both sides of the upper edge, 499 and 500, and one status below 200. A 404 passes
    // because any answer in the range shows that the server was reached.
    const struct {
        int status;
        std::string outcome;
    } cases[] = {{200, "ok"}, {204, "ok"}, {302, "ok"}, {404, "ok"}, {499, "ok"},
                 {500, "Bad state: HTTP 500"}, {503, "Bad state: HTTP 503"}, {101, "Bad state: HTTP 101"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Every reply carries a Location header, but it matters for the 302 row alone, where
        // following it would show up as a second request.
        server.enqueue("GET", "/", FakeHttpResponse{c.status, {{"Location", "https://localhost/elsewhere"}}, "1.2.3.4"});
        // Requests are counted per row, so the ones from the previous row have to go first.
        server.clearRequests();
        EXPECT_EQ(outcome(probeFor(server.port())), c.outcome);
        // One GET of the root path; a redirect is not followed.
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].target, "/");
    }
}

TEST_F(IpEchoProbeTest, AnUntrustedCertificateFails) {
    server.on("GET", "/", FakeHttpResponse{200, {}, "1.2.3.4"});
    // A second authority with its own root, which did not sign the certificate of the local
    // server.
    TestCertificateAuthority other;
    EXPECT_NE(outcome(probeFor(server.port(), other.caCertificatePem())), "ok");
    // The probe gives up during the handshake, before any HTTP request is sent.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(IpEchoProbeTest, ASilentServerFailsWithinTheBudget) {
    QTcpServer silent;  // accepts, never completes the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A fixed answer: the system resolver can be slow on a loaded machine.
    auto fixed = std::make_shared<testing::FixedHostResolver>();
    fixed->table["localhost"] = {0x7F000001u};
    IpEchoProbe probe({"localhost", silent.serverPort(), TestCertificateAuthority::shared().caCertificatePem()}, fixed, scheduler);
    const auto start = std::chrono::steady_clock::now();
    // The time in the message is the budget that was passed in, 300 ms.
    EXPECT_EQ(outcome(probe, 300ms), "TimeoutException after 0:00:00.300000: IP echo request");
    // A loose bound on real time that leaves room for a slow machine but still catches a probe
    // that ignores its budget.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(IpEchoProbeTest, TheRequestGetsOnlyWhatTheLookupLeftOfTheBudget) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto virtualTime = std::make_shared<VirtualScheduler>();
    // With a 200 ms lookup, 100 ms remain for the request, which then times out at 300 ms in
    // total. The message still names the full budget, not the remainder. A lookup of exactly 300
    // ms already counts as too late.
    const struct {
        std::chrono::milliseconds lookup;
        std::string outcome;
    } cases[] = {
        {200ms, "TimeoutException after 0:00:00.300000: IP echo request"},
        {300ms, "TimeoutException after 0:00:00.300000: IP echo lookup"},
        {900ms, "TimeoutException after 0:00:00.300000: IP echo lookup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lookup.count());
        IpEchoProbe probe({"localhost", silent.serverPort(), TestCertificateAuthority::shared().caCertificatePem()},
                          std::make_shared<SlowHostResolver>(*virtualTime, c.lookup), virtualTime);
        // Stays empty until the task ends, which separates "still running" from any outcome.
        std::optional<std::string> result;
        auto body = [&]() -> QCoro::Task<> {
            try {
                auto step = probe.probe(300ms);
                co_await std::move(step);
                result = "ok";
            } catch (...) {
                result = describe(std::current_exception()).textForm;
            }
        };
        // The task runs at once up to its first wait. It has to be kept in a variable while
        // virtual time moves, since its body refers to locals of this loop.
        auto run = body();
        virtualTime->advance(299ms);
        // One millisecond before the budget ends nothing may have finished, even in the row where
        // the lookup is long done.
        EXPECT_FALSE(result);
        virtualTime->advance(1ms);
        EXPECT_EQ(result.value_or("<still running>"), c.outcome);
        // For the 900 ms row this goes past the end of the lookup, whose late answer must not
        // change anything or leave a timer behind.
        virtualTime->advance(1s);  // lets a slower lookup end, dropped
        testing::drainEvents();
    }
    // Timers are counted once for all rows: every time limit and lookup must have been cancelled
    // or have fired.
    EXPECT_EQ(virtualTime->pendingTimers(), 0u);
}

TEST_F(IpEchoProbeTest, EndpointComesFromTheRunTimeSettings) {
    RuntimeSettings settings(IpEchoProbe::settingDefinitions());
    // Without any setting the port is 443 and no extra roots are given.
    EXPECT_EQ(IpEchoProbe::endpointFrom(settings).port, 443);
    EXPECT_EQ(IpEchoProbe::endpointFrom(settings).trustRootsPem, "");
    settings.set("ip_echo_host", "localhost");
    settings.set("ip_echo_port", std::to_string(server.port()));
    QTemporaryFile roots;
    ASSERT_TRUE(roots.open());
    roots.write(QByteArray::fromStdString(TestCertificateAuthority::shared().caCertificatePem()));
    // The settings hold just the file name, so the bytes must be on disk before the endpoint reads
    // them. The temporary file also has to live until then, as it is deleted with its object.
    roots.flush();
    settings.set("ip_echo_trust_roots_file", roots.fileName().toStdString());
    server.on("GET", "/", FakeHttpResponse{200, {}, "1.2.3.4"});
    // Success needs all three values: the port and host lead to the local server, and its
    // certificate is accepted through the root from the file.
    EXPECT_EQ(outcome(IpEchoProbe(IpEchoProbe::endpointFrom(settings), resolver, scheduler)), "ok");
}

}  // namespace
}  // namespace zelvo
