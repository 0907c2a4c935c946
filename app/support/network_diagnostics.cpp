/*
 * Runs DNS, TCP, HTTP and egress probes and reports each as a ProbeResult. The target builders
 * choose what to probe from the backend's manifest, the last connected server and built-in
 * fallbacks; the list methods then work through those targets one at a time. Waits are bounded
 * through the shared scheduler, and a probe's network error is caught and turned into a failed
 * result with a short reason. Cancellation differs: when a check between probes throws, the
 * exception leaves the list method and its collected results are dropped.
 */
#include "app/support/network_diagnostics.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>
#include <set>

#include "app/support/tcp_reachability_probe.h"
#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/async/shared_future.h"
#include "engine/async/with_timeout.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

using std::chrono::milliseconds;

// Bounds what is taken from the manifest, not the final lists: the backend host and the selected
// server come on top, so DNS can reach eight targets and TCP seven.
constexpr std::size_t kTargetLimit = 6;
constexpr milliseconds kDnsTimeout{5000};
constexpr milliseconds kEgressTimeout{5000};
constexpr const char* kVpnOnlySkipped = "Target requires VPN context; direct baseline was skipped.";

// Frees a Qt object on a later event-loop turn: replies are released from inside the handling of their
// own signals, where deleting them outright is unsafe.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

std::int64_t elapsedMs(const QElapsedTimer& stopwatch) { return stopwatch.elapsed(); }

// Whether a target needs the VPN is not considered here, so such targets take up places under the
// limit even when a direct baseline later skips them.
bool isOrdinaryTarget(const DiagnosticTarget& target) { return target.diagnostic_capable(); }

// The first `kTargetLimit` diagnostic-capable targets that `accept` keeps, in manifest order.
template <class Accept>
std::vector<const DiagnosticTarget*> firstCapable(const DiagnosticManifest& manifest, Accept accept) {
    // The pointers refer into the manifest, which must stay alive and unchanged while the list is
    // in use; callers copy what they need at once.
    std::vector<const DiagnosticTarget*> kept;
    for (const auto& target : manifest.targets()) {
        if (kept.size() >= kTargetLimit) break;
        if (isOrdinaryTarget(target) && accept(target)) kept.push_back(&target);
    }
    return kept;
}

ProbeResult skippedForVpn(const char* probe, const std::string& id, const std::string& kind) {
    ProbeResult result;
    result.probe = probe;
    result.status = DiagnosticProbeStatus::skipped;
    result.targetId = id;
    result.targetKind = kind;
    result.reason = kVpnOnlySkipped;
    return result;
}

// An empty check means the run cannot be cancelled. The call's result is not used, so a
// cancellation has to arrive as an exception.
void runCheck(const CancellationCheck& check) {
    if (check) check();
}

}  // namespace

std::string probeFailureReason(const std::exception_ptr& error) {
    if (errorAs<NetworkProbeSocketError>(error)) return "network_unreachable";
    if (errorAs<NetworkProbeTlsError>(error)) return "tls_handshake_failed";
    if (errorAs<TimeoutError>(error)) return "timeout";
    // Other errors are named by type, without their message, so the reason remains a short class
    // instead of free text.
    return describe(error).typeName;
}

std::string httpStatusClass(int statusCode) {
    if (statusCode < 100) return "unknown";
    // Integer division keeps the leading digit: 204 gives "2xx" and 503 gives "5xx".
    return std::to_string(statusCode / 100) + "xx";
}

milliseconds targetTimeout(const DiagnosticTarget& target) {
    // A timeout of zero counts as not set and takes the default, rather than making the probe
    // expire at once. Larger values are capped at the maximum.
    if (target.timeout_ms() < 1) return kDefaultTargetTimeout;
    return std::min(milliseconds(target.timeout_ms()), kMaxTargetTimeout);
}

std::optional<HttpProbeTarget> HttpProbeTarget::fromTarget(const DiagnosticTarget& target) {
    // Trimming comes before strict parsing, so stray spaces around an otherwise good URL do not
    // cost the target.
    const QUrl url(QString::fromStdString(trimmed(target.url())), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != "http" && scheme != "https") || url.host().isEmpty()) return std::nullopt;
    HttpProbeTarget out;
    out.id = target.id();
    out.kind = target.kind();
    // The query and fragment are dropped before the URL is requested, so a path like
    // "/health?key=1#top" is asked for as "/health".
    out.uri = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    out.timeout = targetTimeout(target);
    out.requiresVpn = target.requires_vpn();
    return out;
}

TcpProbeTarget TcpProbeTarget::fromTarget(const DiagnosticTarget& target) {
    TcpProbeTarget out;
    out.id = target.id();
    out.kind = target.kind();
    out.host = target.host();
    // The port is clamped while still unsigned, so a huge value cannot turn negative in the
    // conversion. The cap is one above the highest real port: 70000 becomes 65536 and stays
    // recognisably out of range instead of passing for 65535.
    out.port = static_cast<int>(std::min<std::uint32_t>(target.port(), 65536));
    out.protocol = target.protocol().empty() ? "tcp" : target.protocol();
    out.timeout = targetTimeout(target);
    out.requiresVpn = target.requires_vpn();
    return out;
}

DnsProbeTarget DnsProbeTarget::fromTarget(const DiagnosticTarget& target) {
    // Neither the target's timeout nor its VPN requirement is carried over: lookups share one
    // fixed limit and run in a direct baseline too.
    return {target.id(), target.kind(), target.host()};
}

nlohmann::ordered_json targetSummary(const DiagnosticTarget& target) {
    std::vector<std::string> keys;
    // Only the keys of the metadata are reported, not the values, and they are sorted so the
    // summary does not depend on the map's iteration order.
    for (const auto& [key, value] : target.metadata()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = target.id();
    out["kind"] = target.kind();
    out["protocol"] = target.protocol();
    out["port"] = target.port();
    // The host and URL are reduced to whether they are present, which keeps the names themselves
    // out of the summary.
    out["hostPresent"] = !target.host().empty();
    out["urlPresent"] = !target.url().empty();
    out["timeoutMs"] = target.timeout_ms();
    out["requiresVpn"] = target.requires_vpn();
    out["diagnosticCapable"] = target.diagnostic_capable();
    out["metadataKeys"] = keys;
    return out;
}

// ---- backend evidence ----------------------------------------------------------------------------

ProbeResult NetworkDiagnostics::backendEvidenceProbe(const DiagnosticManifest& manifest) const {
    // No request is sent here. Holding a manifest shows that the backend answered the call that
    // fetched it, so the result is passed even when no gRPC target is listed.
    std::vector<const DiagnosticTarget*> grpcTargets;
    for (const auto& target : manifest.targets()) {
        if (!target.diagnostic_capable()) continue;
        // The match is a case-insensitive search within the kind or the protocol, so "GRPC-Web"
        // counts as well as "grpc".
        if (toLowerAscii(target.kind()).find("grpc") != std::string::npos ||
            toLowerAscii(target.protocol()).find("grpc") != std::string::npos)
            grpcTargets.push_back(&target);
    }
    ProbeResult result;
    result.probe = "backend_grpc_reachability";
    result.status = DiagnosticProbeStatus::passed;
    if (grpcTargets.empty()) result.targetId = "diagnostic-probe-manifest";
    auto summaries = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < grpcTargets.size() && i < kTargetLimit; ++i) summaries.push_back(targetSummary(*grpcTargets[i]));
    result.details["evidence"] = "getDiagnosticProbeManifest_success";
    // The count covers every match while the summaries stop at the limit: nine gRPC targets give a
    // count of nine and six summaries.
    result.details["targetCount"] = grpcTargets.size();
    result.details["targets"] = std::move(summaries);
    return result;
}

// ---- DNS -------------------------------------------------------------------------------------------

std::vector<DnsProbeTarget> NetworkDiagnostics::dnsTargets(const DiagnosticManifest& manifest,
                                                           const std::optional<DiagnosticServerSummary>& server) const {
    std::vector<DnsProbeTarget> candidates;
    // Order matters for duplicates, since the first of two equal candidates is kept: the backend
    // host, then the selected server, then the manifest.
    candidates.push_back({"backend-default-host", "backend_dns", options_.apiHost});
    if (server && server->endpointAddress && !server->endpointAddress->empty())
        candidates.push_back({"selected-server-endpoint", "server_endpoint_dns", *server->endpointAddress});
    for (const auto* target : firstCapable(manifest, [](const DiagnosticTarget& t) { return !trim(t.host()).empty(); }))
        candidates.push_back(DnsProbeTarget::fromTarget(*target));
    std::vector<DnsProbeTarget> targets;
    std::set<std::string> seen;
    for (auto& target : candidates) {
        // Two candidates are equal when id and host match without regard to case. The same host
        // under another id is still probed, so each id gets its own result.
        if (seen.insert(toLowerAscii(target.id + ":" + target.host)).second) targets.push_back(std::move(target));
    }
    return targets;
}

QCoro::Task<ProbeResult> NetworkDiagnostics::dnsProbe(DnsProbeTarget target) {
    ProbeResult result;
    result.probe = "dns_resolution";
    result.targetId = target.id;
    result.targetKind = target.kind;
    QElapsedTimer stopwatch;
    stopwatch.start();

    Completer<QHostInfo> answered;
    // Qt drops the lookup's callback once this object is gone, so an answer arriving after the
    // coroutine has returned is not delivered.
    QObject context;
    const int lookupId = QHostInfo::lookupHost(QString::fromStdString(target.host), &context,
                                               [answered](const QHostInfo& info) mutable {
                                                   // The callback and the timer hold copies of one
                                                   // completer and race to finish it. Whichever comes
                                                   // second finds it done and must leave it alone.
                                                   if (!answered.isDone()) answered.setValue(info);
                                               });
    const TimerId timer = scheduler_->schedule(kDnsTimeout, [answered]() mutable {
        if (!answered.isDone()) answered.setError(std::make_exception_ptr(TimeoutError(kDnsTimeout, "DNS lookup")));
    });
    auto waiting = settle(answered.future().wait());
    auto outcome = co_await std::move(waiting);
    // Cancelled on both paths, so that no timer stays scheduled after an early answer.
    scheduler_->cancel(timer);
    result.durationMs = elapsedMs(stopwatch);
    if (!outcome.ok()) {
        // The wait fails only through the timer, so the lookup may still be pending and is told to
        // stop.
        QHostInfo::abortHostLookup(lookupId);
        result.status = DiagnosticProbeStatus::failed;
        result.reason = probeFailureReason(outcome.error());
        co_return result;
    }
    const QHostInfo info = std::move(outcome).value();
    // An answer without addresses counts as a failed lookup. Passing it through the socket error
    // gives it the reason "network_unreachable", separate from "timeout".
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        result.status = DiagnosticProbeStatus::failed;
        result.reason = probeFailureReason(std::make_exception_ptr(NetworkProbeSocketError("Failed host lookup")));
        co_return result;
    }
    std::set<std::string> families;
    // Only the number and the families are reported, not the addresses: two IPv4 answers and one
    // IPv6 give 3 and "ipv4", "ipv6".
    for (const auto& address : info.addresses())
        families.insert(address.protocol() == QAbstractSocket::IPv6Protocol ? "ipv6" : "ipv4");
    result.status = DiagnosticProbeStatus::passed;
    result.details["addressesReturned"] = info.addresses().size();
    result.details["addressFamilies"] = std::vector<std::string>(families.begin(), families.end());
    co_return result;
}

// The arguments are taken by value because the coroutine suspends between probes, and references
// to the caller's objects could dangle by then.
QCoro::Task<std::vector<ProbeResult>> NetworkDiagnostics::dnsProbes(CancellationCheck check, DiagnosticManifest manifest,
                                                                    std::optional<DiagnosticServerSummary> server) {
    std::vector<ProbeResult> results;
    for (auto& target : dnsTargets(manifest, server)) {
        // Checking on both sides means that a cancelled run starts no further lookup, and that one
        // cancelled during the last lookup does not return as if complete.
        runCheck(check);
        auto probing = dnsProbe(std::move(target));
        results.push_back(co_await std::move(probing));
        runCheck(check);
    }
    co_return results;
}

// ---- TCP -------------------------------------------------------------------------------------------

std::vector<TcpProbeTarget> NetworkDiagnostics::tcpTargets(const DiagnosticManifest& manifest,
                                                           const std::optional<DiagnosticServerSummary>& server) const {
    std::vector<TcpProbeTarget> candidates;
    for (const auto* target : firstCapable(manifest, [](const DiagnosticTarget& t) {
             return !trim(t.host()).empty() && t.port() > 0;
         }))
        candidates.push_back(TcpProbeTarget::fromTarget(*target));
    // A server with an address but no port can be looked up in DNS but not connected to, so it is
    // a candidate there and not here.
    if (server && server->endpointAddress && !server->endpointAddress->empty() && server->endpointPort) {
        TcpProbeTarget selected;
        selected.id = "selected-server-endpoint";
        selected.kind = "selected_server_endpoint";
        selected.host = *server->endpointAddress;
        selected.port = *server->endpointPort;
        candidates.push_back(std::move(selected));
    }
    std::vector<TcpProbeTarget> targets;
    std::set<std::string> seen;
    for (auto& target : candidates) {
        // The port is part of the key, so one host listed on 443 and 8443 under the same id is
        // probed on both.
        if (seen.insert(toLowerAscii(target.id + ":" + target.host + ":" + std::to_string(target.port))).second)
            targets.push_back(std::move(target));
    }
    return targets;
}

QCoro::Task<ProbeResult> NetworkDiagnostics::tcpProbe(TcpProbeTarget target) {
    ProbeResult result;
    result.probe = "tcp_tls_reachability";
    result.targetId = target.id;
    result.targetKind = target.kind;
    result.details["protocol"] = target.protocol;
    result.details["port"] = target.port;
    // Two kinds of failure are kept apart: an exception, including the time limit running out, is
    // classified by its type, while a probe that finishes and finds nothing reachable becomes
    // "tcp_unreachable" below.
    auto probing = settle(withTimeout(probeTcpReachability(target.host, target.port), target.timeout, *scheduler_,
                                      "TCP reachability"));
    auto outcome = co_await std::move(probing);
    if (!outcome.ok()) {
        result.status = DiagnosticProbeStatus::failed;
        result.reason = probeFailureReason(outcome.error());
        co_return result;
    }
    const TcpProbeResult reach = outcome.value();
    if (reach.reachable) {
        result.status = DiagnosticProbeStatus::passed;
        // The duration is the latency measured by the probe itself, and is set only for a
        // reachable target.
        result.durationMs = reach.latencyMs;
        result.details["reachabilityClass"] = "reachable";
    } else {
        result.status = DiagnosticProbeStatus::failed;
        result.reason = "tcp_unreachable";
        result.details["reachabilityClass"] = "unreachable";
    }
    co_return result;
}

QCoro::Task<std::vector<ProbeResult>> NetworkDiagnostics::tcpProbes(CancellationCheck check,
                                                                    DiagnosticRouteContext context,
                                                                    DiagnosticManifest manifest,
                                                                    std::optional<DiagnosticServerSummary> server) {
    std::vector<ProbeResult> results;
    auto targets = tcpTargets(manifest, server);
    // A skipped entry is added so that the report says why there is no TCP result, instead of
    // leaving the probe out.
    if (targets.empty()) {
        ProbeResult none;
        none.probe = "tcp_tls_reachability";
        none.status = DiagnosticProbeStatus::skipped;
        none.reason = "No diagnostic-capable TCP target or selected server endpoint was available.";
        results.push_back(std::move(none));
        co_return results;
    }
    for (auto& target : targets) {
        // Skipping comes before the check and the move: no connection is made, and the target's id
        // and kind are still there for the skipped result.
        if (target.requiresVpn && context == DiagnosticRouteContext::directBaseline) {
            results.push_back(skippedForVpn("tcp_tls_reachability", target.id, target.kind));
            continue;
        }
        runCheck(check);
        auto probing = tcpProbe(std::move(target));
        results.push_back(co_await std::move(probing));
        runCheck(check);
    }
    co_return results;
}

// ---- HTTP ------------------------------------------------------------------------------------------

std::vector<HttpProbeTarget> NetworkDiagnostics::httpTargets(const DiagnosticManifest& manifest) const {
    std::vector<HttpProbeTarget> targets;
    // The limit applies before the URLs are read, so an unusable one among the first six leaves fewer.
    for (const auto* target : firstCapable(manifest, [](const DiagnosticTarget& t) { return !trim(t.url()).empty(); })) {
        if (auto http = HttpProbeTarget::fromTarget(*target)) targets.push_back(std::move(*http));
    }
    // The fallback applies when no usable URL remains, which includes a manifest whose chosen URLs
    // were all rejected, so there is at least one HTTP target.
    if (targets.empty()) {
        HttpProbeTarget backend;
        backend.id = "backend-default-http";
        backend.kind = "backend_api";
        backend.uri.setScheme("https");
        backend.uri.setHost(QString::fromStdString(options_.apiHost));
        backend.uri.setPath("/");
        targets.push_back(std::move(backend));
    }
    return targets;
}

QCoro::Task<int> NetworkDiagnostics::requestStatus(QUrl url, bool head, milliseconds timeout, std::string trustRootsPem) {
    QNetworkRequest request(url);
    // Redirects are not followed, so a 302 is itself the answer and no second host is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's transfer timeout acts on a stalled transfer, while the timer below limits the whole
    // exchange, including one that keeps trickling data.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    if (!trustRootsPem.empty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // The given roots replace the default ones for this request, so a certificate that only
        // the system's roots vouch for is refused. With an empty text the defaults stay in force.
        ssl.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(trustRootsPem)));
        request.setSslConfiguration(ssl);
    }
    Completer<void> finished;
    const TimerId timer = scheduler_->schedule(timeout, [finished, timeout]() mutable {
        if (!finished.isDone()) finished.setError(std::make_exception_ptr(TimeoutError(timeout, "HTTP probe")));
    });
    // Owned here and closed on every path: the reply first, then its client.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(head ? client->head(request) : client->get(request));
    // The body is read and thrown away as it arrives, since only the status matters and the data
    // would otherwise pile up in the reply's buffer.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [r = reply.get()] { r->readAll(); });
    QObject::connect(reply.get(), &QNetworkReply::finished, [finished]() mutable {
        if (!finished.isDone()) finished.setValue();
    });
    auto waiting = settle(finished.future().wait());
    const auto answered = co_await std::move(waiting);
    scheduler_->cancel(timer);
    // The handlers must go before abort(), which can emit finished again while this coroutine is
    // already cleaning up.
    reply->disconnect();
    if (!answered.ok()) {
        reply->abort();
        // Only the timer completes the wait with an error, so what is rethrown here is the
        // TimeoutError.
        answered.rethrow();
    }
    // The status and the error are read before the abort below, which could change what the reply
    // reports.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const std::string errorText = reply->errorString().toStdString();
    reply->abort();
    // A status wins over Qt's error, because Qt also reports an error for replies such as 404. The
    // switch is reached only when no HTTP answer came.
    if (status.isValid()) co_return status.toInt();
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError: throw NetworkProbeTlsError(errorText);
    case QNetworkReply::TimeoutError:
    // This function's own abort comes after the error was read, so a cancelled operation seen here
    // stems from the transfer itself, as when Qt's transfer timeout ends it.
    case QNetworkReply::OperationCanceledError: throw TimeoutError(timeout, "HTTP probe");
    default: throw NetworkProbeSocketError(errorText);
    }
}

QCoro::Task<int> NetworkDiagnostics::headStatus(QUrl url, milliseconds timeout) {
    auto requesting = requestStatus(std::move(url), true, timeout, options_.httpTrustRootsPem);
    co_return co_await std::move(requesting);
}

QCoro::Task<ProbeResult> NetworkDiagnostics::httpProbe(HttpProbeTarget target) {
    ProbeResult result;
    result.probe = "http_status";
    result.targetId = target.id;
    result.targetKind = target.kind;
    const std::string scheme = target.uri.scheme().toLower().toStdString();
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The limit is applied inside the request as well, where its timer aborts the reply; this
    // outer one bounds the wait for the result.
    auto requesting = settle(withTimeout(headStatus(target.uri, target.timeout), target.timeout, *scheduler_, "HTTP probe"));
    auto outcome = co_await std::move(requesting);
    result.durationMs = elapsedMs(stopwatch);
    if (!outcome.ok()) {
        result.status = DiagnosticProbeStatus::failed;
        result.reason = probeFailureReason(outcome.error());
        result.details["scheme"] = scheme;
        co_return result;
    }
    const int code = outcome.value();
    // The question is whether the server answers, not whether the page exists: 301, 401 and 404
    // pass, while 503 fails with the reason "http_status_503".
    const bool passed = code >= 200 && code <= 499;
    result.status = passed ? DiagnosticProbeStatus::passed : DiagnosticProbeStatus::failed;
    if (!passed) result.reason = "http_status_" + std::to_string(code);
    result.details["statusCode"] = code;
    result.details["statusClass"] = httpStatusClass(code);
    result.details["scheme"] = scheme;
    co_return result;
}

QCoro::Task<std::vector<ProbeResult>> NetworkDiagnostics::httpProbes(CancellationCheck check,
                                                                     DiagnosticRouteContext context,
                                                                     DiagnosticManifest manifest) {
    std::vector<ProbeResult> results;
    for (auto& target : httpTargets(manifest)) {
        // The built-in backend target is subject to the same test as those from the manifest; a
        // skipped target sends no request.
        if (target.requiresVpn && context == DiagnosticRouteContext::directBaseline) {
            results.push_back(skippedForVpn("http_status", target.id, target.kind));
            continue;
        }
        runCheck(check);
        auto probing = httpProbe(std::move(target));
        results.push_back(co_await std::move(probing));
        runCheck(check);
    }
    co_return results;
}

// ---- egress ----------------------------------------------------------------------------------------

QCoro::Task<EgressIdentityResult> NetworkDiagnostics::egressIdentity(milliseconds timeout) {
    QUrl url;
    url.setScheme("https");
    url.setHost(QString::fromStdString(options_.egressHost));
    url.setPort(options_.egressPort);
    url.setPath("/");
    // This is a GET with its own trust roots, unlike the HEAD of the HTTP probes. The body is
    // discarded, so the result says how the egress host answered and holds no address.
    auto requesting = requestStatus(url, false, timeout, options_.egressTrustRootsPem);
    const int code = co_await std::move(requesting);
    EgressIdentityResult result;
    result.ok = code >= 200 && code <= 499;
    // A 302 gives "http_status" with "3xx"; a 503 gives "unreachable" with "5xx", although a
    // server did answer. Without an HTTP answer the request throws and no result is made.
    result.identityClass = result.ok ? "http_status" : "unreachable";
    result.httpStatusClass = httpStatusClass(code);
    co_return result;
}

QCoro::Task<EgressIdentityResult> NetworkDiagnostics::checkedEgressIdentity(CancellationCheck check) {
    auto asking = withTimeout(egressIdentity(kEgressTimeout), kEgressTimeout, *scheduler_, "egress identity");
    EgressIdentityResult identity = co_await std::move(asking);
    // Inside the probe's guard: a cancellation seen here is this probe's failure; the check after the
    // context ends the run.
    runCheck(check);
    co_return identity;
}

QCoro::Task<ProbeResult> NetworkDiagnostics::egressProbe(CancellationCheck check) {
    // This check stands outside the guard, so a run already cancelled ends here with the exception
    // instead of producing a failed result.
    runCheck(check);
    ProbeResult result;
    result.probe = "public_egress_identity_class";
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto running = settle(checkedEgressIdentity(check));
    auto outcome = co_await std::move(running);
    // Taken before the outcome is examined, so failed and timed-out requests report their duration
    // too.
    result.durationMs = elapsedMs(stopwatch);
    if (!outcome.ok()) {
        result.status = DiagnosticProbeStatus::failed;
        result.reason = probeFailureReason(outcome.error());
        co_return result;
    }
    const EgressIdentityResult identity = outcome.value();
    result.status = identity.ok ? DiagnosticProbeStatus::passed : DiagnosticProbeStatus::failed;
    // An answer outside 200 to 499 leaves "unreachable" as the reason, while a thrown error was
    // already given its own reason above.
    if (!identity.ok) result.reason = identity.identityClass;
    result.details["identityClass"] = identity.identityClass;
    result.details["comparisonClass"] = identity.comparisonClass;
    result.details["httpStatusClass"] = identity.httpStatusClass;
    co_return result;
}

}  // namespace zelvo
