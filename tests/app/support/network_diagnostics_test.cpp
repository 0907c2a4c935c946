// The network probes against servers on 127.0.0.1: passes, failures with their reason classes, skips,
// and the target rules (the limit of six, de-duplication, the built-in targets, time-outs).
#include <gtest/gtest.h>

#include <QTcpServer>

#include "app/support/diagnostic_errors.h"
#include "app/support/network_diagnostics.h"
#include "engine/async/qt_scheduler.h"
#include "testing/fake_https_server.h"
#include "testing/test_certificate_authority.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using Json = nlohmann::ordered_json;
using testing::runTask;
using std::chrono::milliseconds;

// Builds one manifest entry from the values a test cares about. The kind is derived from the id,
// so target("ok", ...) carries "kind-ok", which is the text the expected JSON rows look for. A
// time-out left at 0 leads to the default, 5000 ms in the time-out test.
DiagnosticTarget target(const std::string& id, const std::string& host, int port, const std::string& url = {},
                        bool capable = true, bool vpnOnly = false, int timeoutMs = 0) {
    DiagnosticTarget t;
    t.set_id(id);
    t.set_kind("kind-" + id);
    t.set_host(host);
    // The field is unsigned, so pass 0 for "no port"; a negative number would wrap to a huge one.
    t.set_port(static_cast<std::uint32_t>(port));
    t.set_url(url);
    t.set_diagnostic_capable(capable);
    t.set_requires_vpn(vpnOnly);
    t.set_timeout_ms(timeoutMs);
    return t;
}

// Copies the targets in the order given. The tests depend on that order, because both the limit of
// six and the de-duplication keep the earlier entries.
DiagnosticManifest manifestOf(const std::vector<DiagnosticTarget>& targets) {
    DiagnosticManifest manifest;
    manifest.set_success(true);
    for (const auto& t : targets) *manifest.add_targets() = t;
    return manifest;
}

// A port nothing listens on: bound once, then released.
int closedPort() {
    QTcpServer server;
    // No port is named, so the system picks a free one.
    server.listen(QHostAddress::LocalHost);
    // Has to be read before close(), because a server that no longer listens reports port 0.
    const int port = server.serverPort();
    server.close();
    return port;
}

// Works on HTTP, TCP and DNS target lists alike, since it needs nothing but an `id` member. The
// order is kept, so comparing the result also checks the order of the targets.
std::vector<std::string> idsOf(const auto& targets) {
    std::vector<std::string> ids;
    for (const auto& t : targets) ids.push_back(t.id);
    return ids;
}

// Members are initialised in the order they are declared. `network` comes last because options()
// asks `https` for its port; placed above it, the call would reach a server that is not
// constructed yet.
class NetworkDiagnosticsTest : public ::testing::Test {
protected:
    // The values are positional and have to follow the field order of Options. The first two
    // describe the backend, reached as "localhost"; the last three describe the echo service, here
    // the fake server on 127.0.0.1. Both get the test authority's certificate, so the fake
    // server's TLS is accepted.
    NetworkDiagnostics::Options options() {
        return {"localhost", testing::TestCertificateAuthority::shared().caCertificatePem(), "127.0.0.1",
                static_cast<int>(https.port()), testing::TestCertificateAuthority::shared().caCertificatePem()};
    }
    std::string url(const char* path) { return https.url(path).toString().toStdString(); }

    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    testing::FakeHttpsServer https;
    NetworkDiagnostics network{options(), scheduler};
};

TEST_F(NetworkDiagnosticsTest, HttpTargetsTakeTheFirstSixBeforeReadingTheirUrls) {
    std::vector<DiagnosticTarget> targets;
    for (int i = 1; i <= 7; ++i) targets.push_back(target("h" + std::to_string(i), "", 0, "https://h" + std::to_string(i) + ".test/p?q=1#f"));
    // Index 2 is h3 only while nothing stands in front of the list, so this has to come before the
    // two inserts.
    targets[2].set_url("ftp://h3.test/");
    targets.insert(targets.begin(), target("not-capable", "", 0, "https://x.test/", false));
    targets.insert(targets.begin(), target("blank", "", 0, "   "));
    // The list is now blank, not-capable, h1 to h7. The first two do not use up places, so the six
    // places go to h1 to h6. h3 is dropped afterwards for its ftp scheme and h7 does not move up,
    // which leaves five.
    const auto http = network.httpTargets(manifestOf(targets));
    EXPECT_EQ(idsOf(http), (std::vector<std::string>{"h1", "h2", "h4", "h5", "h6"}));
    EXPECT_EQ(http[0].uri.toString().toStdString(), "https://h1.test/p");  // query and fragment cleared

    // Nothing usable: the backend itself.
    const auto builtIn = network.httpTargets(manifestOf({target("f", "", 0, "ftp://x.test/")}));
    ASSERT_EQ(builtIn.size(), 1u);
    EXPECT_EQ(builtIn[0].id, "backend-default-http");
    EXPECT_EQ(builtIn[0].kind, "backend_api");
    EXPECT_EQ(builtIn[0].uri.toString().toStdString(), "https://localhost/");
}

TEST_F(NetworkDiagnosticsTest, TcpAndDnsTargetsAreDeduplicatedIgnoringCase) {
    DiagnosticServerSummary server;
    server.id = "s";
    server.endpointAddress = "10.0.0.9";
    server.endpointPort = 443;
    // "s" has the same host as the selected endpoint but no port: it drops out of the TCP list,
    // and stays in the DNS list because its id differs from the endpoint's.
    const auto manifest = manifestOf({target("A", "Host.Test", 443), target("a", "host.test", 443),
                                      target("a", "host.test", 444), target("no-port", "p.test", 0),
                                      target("s", "10.0.0.9", 0)});
    // For TCP the port is part of the comparison: "a" on 443 repeats "A" on 443, while "a" on 444
    // stays. Targets with port 0 are left out, and the selected endpoint follows the manifest's
    // targets, whereas the DNS list puts it before them.
    EXPECT_EQ(idsOf(network.tcpTargets(manifest, server)),
              (std::vector<std::string>{"A", "a", "selected-server-endpoint"}));
    // DNS drops by id and host only: "a"/"host.test" repeats "A"/"Host.Test" whatever the ports.
    EXPECT_EQ(idsOf(network.dnsTargets(manifest, server)),
              (std::vector<std::string>{"backend-default-host", "selected-server-endpoint", "A", "no-port", "s"}));

    // An endpoint without a port is looked up but not connected to.
    server.endpointPort.reset();
    EXPECT_EQ(idsOf(network.tcpTargets(manifestOf({}), server)), std::vector<std::string>{});
    EXPECT_EQ(idsOf(network.dnsTargets(manifestOf({}), server)),
              (std::vector<std::string>{"backend-default-host", "selected-server-endpoint"}));
}

TEST_F(NetworkDiagnosticsTest, TargetTimeoutDefaultsAndIsCapped) {
    // Zero and negative values fall back to 5000 ms, and 30000 ms is the ceiling. 1500 passes
    // through unchanged, 30000 sits exactly on the limit, and 2000000000 is cut down to it.
    for (const auto& [ms, expected] : std::vector<std::pair<int, milliseconds>>{
             {0, milliseconds(5000)}, {-5, milliseconds(5000)}, {1500, milliseconds(1500)}, {30000, milliseconds(30000)},
             {2000000000, milliseconds(30000)}}) {
        EXPECT_EQ(targetTimeout(target("t", "h", 1, {}, true, false, ms)), expected) << ms;
    }
}

TEST_F(NetworkDiagnosticsTest, ProbesPassFailAndSkipWithTheirReasons) {
    // The probes send HEAD, so the answers are registered for that method; the GET answer on "/"
    // belongs to the egress probe further down.
    https.on("HEAD", "/ok", testing::FakeHttpResponse{200, {}, "body"});
    https.on("HEAD", "/moved", testing::FakeHttpResponse{301, {{"Location", "https://elsewhere.test/"}}, {}});
    https.on("HEAD", "/missing", testing::FakeHttpResponse{404, {}, {}});
    https.on("HEAD", "/down", testing::FakeHttpResponse{503, {}, {}});
    https.on("GET", "/", testing::FakeHttpResponse{200, {}, "203.0.113.50"});
    // A second authority, which the probes were not given. The certificate of the `untrusted`
    // server therefore does not verify, and its probe ends in a TLS failure instead of a status.
    testing::TestCertificateAuthority strangers;
    testing::FakeHttpsServer untrusted(strangers);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));  // accepts and never answers
    const int closed = closedPort();
    const std::string silentUrl = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/";

    // "ok" carries a query on purpose: the check on the recorded requests below shows that it was
    // stripped before sending.
    const auto manifest = manifestOf({
        target("ok", "", 0, url("/ok?token=x")),
        target("moved", "", 0, url("/moved")),
        target("missing", "", 0, url("/missing")),
        target("down", "", 0, url("/down")),
        target("tls", "", 0, untrusted.url("/").toString().toStdString()),
        target("refused", "", 0, "http://127.0.0.1:" + std::to_string(closed) + "/"),
        target("silent", "", 0, silentUrl, true, false, 300),  // the seventh: beyond the limit
    });
    const auto http = runTask(network.httpProbes({}, DiagnosticRouteContext::directBaseline, manifest), std::chrono::seconds(60));
    std::vector<std::string> rows;
    for (const auto& p : http) {
        Json row = p.toJson();
        // The duration differs from run to run, so it is taken out before the text comparison and
        // its presence is checked separately below. The ordered JSON type keeps the members in a
        // fixed order, which makes the dumps comparable.
        row.erase("durationMs");
        rows.push_back(row.dump());
    }
    // A 404 still passes, because the server answered; among these answers only the 503 fails,
    // with its code in the reason. Where no answer came, the details hold the scheme alone.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        R"({"probe":"http_status","status":"passed","targetId":"ok","targetKind":"kind-ok","details":{"statusCode":200,"statusClass":"2xx","scheme":"https"}})",
                        R"({"probe":"http_status","status":"passed","targetId":"moved","targetKind":"kind-moved","details":{"statusCode":301,"statusClass":"3xx","scheme":"https"}})",
                        R"({"probe":"http_status","status":"passed","targetId":"missing","targetKind":"kind-missing","details":{"statusCode":404,"statusClass":"4xx","scheme":"https"}})",
                        R"({"probe":"http_status","status":"failed","targetId":"down","targetKind":"kind-down","reason":"http_status_503","details":{"statusCode":503,"statusClass":"5xx","scheme":"https"}})",
                        R"({"probe":"http_status","status":"failed","targetId":"tls","targetKind":"kind-tls","reason":"tls_handshake_failed","details":{"scheme":"https"}})",
                        R"({"probe":"http_status","status":"failed","targetId":"refused","targetKind":"kind-refused","reason":"network_unreachable","details":{"scheme":"http"}})",
                    }));
    for (const auto& p : http) EXPECT_TRUE(p.durationMs.has_value());
    // The redirect was not followed and the query never left.
    for (const auto& request : https.requests()) EXPECT_EQ(request.target.indexOf('?'), -1);

    // A server that never answers runs into the target's time-out.
    HttpProbeTarget silentTarget{"silent", "k", QUrl(QString::fromStdString(silentUrl)), milliseconds(300), false};
    // Probed directly, past the limit of six that cut this target from the list above. Its 300 ms
    // keep the wait short.
    const ProbeResult timedOut = runTask(network.httpProbe(silentTarget));
    EXPECT_EQ(timedOut.reason, "timeout");

    // TCP: the listening server passes with its latency, the closed port fails; a VPN-only target is
    // skipped in the direct baseline only.
    const auto tcpManifest = manifestOf({target("open", "127.0.0.1", https.port()), target("closed", "127.0.0.1", closed),
                                         target("vpn", "127.0.0.1", https.port(), {}, true, true)});
    // "vpn" points at the same listening port as "open", so the route context alone decides
    // whether it is skipped.
    const auto direct = runTask(network.tcpProbes({}, DiagnosticRouteContext::directBaseline, tcpManifest, std::nullopt));
    // A skipped target keeps its place in the result, so the checks below can go by index.
    ASSERT_EQ(direct.size(), 3u);
    EXPECT_EQ(direct[0].status, DiagnosticProbeStatus::passed);
    EXPECT_TRUE(direct[0].durationMs.has_value());
    EXPECT_EQ(direct[0].details["reachabilityClass"], "reachable");
    // Compared whole, with nothing erased: unlike a failed HTTP probe, a failed TCP probe carries
    // no duration.
    EXPECT_EQ(direct[1].toJson().dump(),
              R"({"probe":"tcp_tls_reachability","status":"failed","targetId":"closed","targetKind":"kind-closed","reason":"tcp_unreachable","details":{"protocol":"tcp","port":)" +
                  std::to_string(closed) + R"(,"reachabilityClass":"unreachable"}})");
    EXPECT_EQ(direct[2].toJson().dump(),
              R"({"probe":"tcp_tls_reachability","status":"skipped","targetId":"vpn","targetKind":"kind-vpn","reason":"Target requires VPN context; direct baseline was skipped."})");
    const auto viaVpn = runTask(network.tcpProbes({}, DiagnosticRouteContext::activeVpn, tcpManifest, std::nullopt));
    EXPECT_EQ(viaVpn[2].status, DiagnosticProbeStatus::passed);
    // No target at all: one skipped probe without target members.
    EXPECT_EQ(runTask(network.tcpProbes({}, DiagnosticRouteContext::directBaseline, manifestOf({}), std::nullopt))[0].toJson().dump(),
              R"({"probe":"tcp_tls_reachability","status":"skipped","reason":"No diagnostic-capable TCP target or selected server endpoint was available."})");

    // DNS of the API host; egress to the echo service, whose answer is never read.
    const ProbeResult dns = runTask(network.dnsProbe({"backend-default-host", "backend_dns", "localhost"}));
    EXPECT_EQ(dns.status, DiagnosticProbeStatus::passed);
    // The count depends on the machine, as localhost may resolve to an IPv4 address, an IPv6
    // address or both.
    EXPECT_GE(dns.details["addressesReturned"].get<int>(), 1);
    const ProbeResult egress = runTask(network.egressProbe({}));
    Json egressJson = egress.toJson();
    egressJson.erase("durationMs");
    EXPECT_EQ(egressJson.dump(),
              R"({"probe":"public_egress_identity_class","status":"passed","details":{"identityClass":"http_status","comparisonClass":"unknown","httpStatusClass":"2xx"}})");
    // Replaces the earlier answer on the same path. The egress probe reports a 502 as plain
    // "unreachable", without the status code the HTTP probes put in their reason.
    https.on("GET", "/", testing::FakeHttpResponse{502, {}, {}});
    EXPECT_EQ(runTask(network.egressProbe({})).reason, "unreachable");
}

TEST_F(NetworkDiagnosticsTest, CancellationEndsTheListButIsTheEgressProbesOwnFailure) {
    https.on("HEAD", "/ok", testing::FakeHttpResponse{200, {}, {}});
    https.on("GET", "/", testing::FakeHttpResponse{200, {}, {}});
    int checks = 0;
    // Lets the first check through and throws from the second on. The counter is captured by
    // reference, so it has to be set back to 0 before the check is used again.
    CancellationCheck cancelAfterFirstProbe = [&checks] {
        if (++checks > 1) throw DiagnosticsCancelledException();
    };
    // Both targets share one path, so the number of requests tells how many probes ran.
    const auto manifest = manifestOf({target("a", "", 0, url("/ok")), target("b", "", 0, url("/ok"))});
    EXPECT_THROW(runTask(network.httpProbes(cancelAfterFirstProbe, DiagnosticRouteContext::directBaseline, manifest)),
                 DiagnosticsCancelledException);
    // The check ran before "a" (count 1) and again before "b" (count 2, thrown), so one request
    // went out.
    EXPECT_EQ(https.requestCount(), 1u);

    checks = 0;
    // The exception does not leave egressProbe(): it comes back as a failed result with the
    // exception's type name as reason. This needs the probe to ask for cancellation at least
    // twice, since the first check passes.
    const ProbeResult egress = runTask(network.egressProbe(cancelAfterFirstProbe));
    EXPECT_EQ(egress.status, DiagnosticProbeStatus::failed);
    EXPECT_EQ(egress.reason, "DiagnosticsCancelledException");
}

TEST(ProbeFailureReasonTest, ReasonsAndStatusClasses) {
    EXPECT_EQ(probeFailureReason(std::make_exception_ptr(NetworkProbeSocketError("x"))), "network_unreachable");
    EXPECT_EQ(probeFailureReason(std::make_exception_ptr(NetworkProbeTlsError("x"))), "tls_handshake_failed");
    EXPECT_EQ(probeFailureReason(std::make_exception_ptr(TimeoutError(milliseconds(5), "x"))), "timeout");
    // An error without a reason class of its own is reported by its type name.
    EXPECT_EQ(probeFailureReason(std::make_exception_ptr(StateError("x"))), "StateError");
    EXPECT_EQ(httpStatusClass(404), "4xx");
    EXPECT_EQ(httpStatusClass(100), "1xx");
    // 100 is the lowest code that gets a class; anything the test tries below it is "unknown".
    EXPECT_EQ(httpStatusClass(99), "unknown");
    EXPECT_EQ(httpStatusClass(0), "unknown");
}

}  // namespace
}  // namespace zelvo
