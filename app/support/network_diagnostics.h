// The read-only network probes of a diagnostics run, driven by the backend's probe manifest: host-name
// lookups, TCP connections, HTTP status requests and the public egress request. Probes run one after
// another; each turns the failures of its own work into a failed result and never ends the run, except
// for the caller's cancellation seen at a check.
//
// The manifest decides which hosts are probed; a target's time-out is capped (kMaxTargetTimeout) so
// that one target cannot hold a report back for ever.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QUrl>

#include "app/api/schema/usermanager_support.pb.h"
#include "app/support/probe_matrix.h"
#include "engine/core/errors.h"

namespace zelvo {

class Scheduler;

using DiagnosticManifest = usermanager::GetDiagnosticProbeManifestResponse;
using DiagnosticTarget = usermanager::DiagnosticProbeTarget;

// A failed connection on the way (refused, unreachable, closed, name lookup): "network_unreachable".
class NetworkProbeSocketError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "SocketException"; }
};

// The TLS handshake failed (an untrusted or wrong certificate): "tls_handshake_failed".
class NetworkProbeTlsError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "HandshakeException"; }
};

// "network_unreachable", "tls_handshake_failed", "timeout", or the error's type name.
std::string probeFailureReason(const std::exception_ptr& error);
// "4xx" for 404; "unknown" below 100.
std::string httpStatusClass(int statusCode);

inline constexpr std::chrono::milliseconds kDefaultTargetTimeout{5000};
inline constexpr std::chrono::milliseconds kMaxTargetTimeout{30000};
// A target's timeoutMs as a duration: 5 s when below 1, at most kMaxTargetTimeout.
std::chrono::milliseconds targetTimeout(const DiagnosticTarget& target);

struct HttpProbeTarget {
    std::string id;
    std::string kind;
    QUrl uri;
    std::chrono::milliseconds timeout{kDefaultTargetTimeout};
    bool requiresVpn = false;

    // None unless the trimmed URL parses with the scheme http or https and a host; the query and
    // fragment are cleared.
    static std::optional<HttpProbeTarget> fromTarget(const DiagnosticTarget& target);
};

struct TcpProbeTarget {
    std::string id;
    std::string kind;
    std::string host;
    int port = 0;
    std::string protocol = "tcp";
    std::chrono::milliseconds timeout{kDefaultTargetTimeout};
    bool requiresVpn = false;

    static TcpProbeTarget fromTarget(const DiagnosticTarget& target);
};

struct DnsProbeTarget {
    std::string id;
    std::string kind;
    std::string host;

    static DnsProbeTarget fromTarget(const DiagnosticTarget& target);
};

struct EgressIdentityResult {
    bool ok = false;
    std::string identityClass;
    std::string comparisonClass = "unknown";
    std::string httpStatusClass;
};

// The target summary of the report: the shape of a target, never its host, URL, name or metadata values.
nlohmann::ordered_json targetSummary(const DiagnosticTarget& target);

class NetworkDiagnostics {
public:
    struct Options {
        std::string apiHost;                // the built-in DNS and HTTP targets
        std::string httpTrustRootsPem;      // extra roots for the HTTP probes; empty: the system's
        std::string egressHost;             // the public IP-echo service, HTTPS on "/"
        int egressPort = 443;
        std::string egressTrustRootsPem;    // empty: the system's roots
    };

    // The scheduler bounds every wait and must outlive the probes.
    NetworkDiagnostics(Options options, std::shared_ptr<Scheduler> scheduler)
        : options_(std::move(options)), scheduler_(std::move(scheduler)) {}

    const Options& options() const { return options_; }

    // No network: the successful manifest call is the evidence.
    ProbeResult backendEvidenceProbe(const DiagnosticManifest& manifest) const;

    QCoro::Task<std::vector<ProbeResult>> dnsProbes(CancellationCheck check, DiagnosticManifest manifest,
                                                    std::optional<DiagnosticServerSummary> server);
    QCoro::Task<std::vector<ProbeResult>> tcpProbes(CancellationCheck check, DiagnosticRouteContext context,
                                                    DiagnosticManifest manifest,
                                                    std::optional<DiagnosticServerSummary> server);
    QCoro::Task<std::vector<ProbeResult>> httpProbes(CancellationCheck check, DiagnosticRouteContext context,
                                                     DiagnosticManifest manifest);
    QCoro::Task<ProbeResult> egressProbe(CancellationCheck check);

    QCoro::Task<ProbeResult> dnsProbe(DnsProbeTarget target);
    QCoro::Task<ProbeResult> tcpProbe(TcpProbeTarget target);
    QCoro::Task<ProbeResult> httpProbe(HttpProbeTarget target);

    // One HEAD request without following redirects, on a client of its own that is closed afterwards.
    // Fails with TimeoutError, NetworkProbeSocketError or NetworkProbeTlsError.
    QCoro::Task<int> headStatus(QUrl url, std::chrono::milliseconds timeout);
    // One GET to the IP-echo service; its body is never read.
    QCoro::Task<EgressIdentityResult> egressIdentity(std::chrono::milliseconds timeout);

    // The targets each probe list uses, for the lists and their tests.
    std::vector<DnsProbeTarget> dnsTargets(const DiagnosticManifest& manifest,
                                           const std::optional<DiagnosticServerSummary>& server) const;
    std::vector<TcpProbeTarget> tcpTargets(const DiagnosticManifest& manifest,
                                           const std::optional<DiagnosticServerSummary>& server) const;
    std::vector<HttpProbeTarget> httpTargets(const DiagnosticManifest& manifest) const;

private:
    QCoro::Task<int> requestStatus(QUrl url, bool head, std::chrono::milliseconds timeout,
                                   std::string trustRootsPem);
    QCoro::Task<EgressIdentityResult> checkedEgressIdentity(CancellationCheck check);

    Options options_;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace zelvo
