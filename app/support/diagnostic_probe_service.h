// The debug report: what it holds, how it is built and how it is sent.
//
// DiagnosticProbeService is one process-wide service without state between calls. It builds the
// redacted report (the app's state as presence flags, counts and names; the probe matrix when a probe
// manifest is given; the system's network state) and uploads it.
//
//   uploadReport({isCancelled, onProgress})  the settings screen, the status-bar menu and the update
//                                            screen: fetch the manifest, probe, build, check, upload.
//   buildReport()                            a report without a manifest: no network probe runs and
//                                            probeManifest and probeMatrix are null. Bug reports
//                                            embed this one.
//
// Nothing here changes the machine: no route, proxy, firewall, VPN or setting is touched; a context
// that would need a change is reported as skipped or unsupported.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "app/account/policy/client_version_policy_state.h"
#include "app/account/snapshot/server_catalogue.h"
#include "app/support/diagnostics_version.h"
#include "app/support/network_diagnostics.h"
#include "app/support/probe_matrix.h"
#include "engine/core/singleton.h"

namespace usermanager {
class UploadDiagnosticReportRequest;
class UploadDiagnosticReportResponse;
}  // namespace usermanager

namespace zelvo {

class ApiClient;
class Clock;
class MacosNetworkSnapshot;
class ProcessRunner;
class Scheduler;
class SettingsStore;

// What the report says about the session (the values themselves are never written).
struct AuthDiagnostics {
    std::string status = "loading";  // the sign-in gate's status name
    bool identityPresent = false;
    bool subscriptionIdPresent = false;
    std::optional<std::int64_t> subscriptionExpiresAtUnix;
    std::optional<std::string> networkError;
};

// What the report says about billing.
struct PaymentDiagnostics {
    bool accountLoaded = false;
    std::string flowState = "idle";  // the payment flow state's name
    std::optional<std::string> error;
};

// What the report says about the tunnel engine.
struct XrayDiagnostics {
    bool running = false;
    std::optional<std::string> selectedServer;  // the built-in location's display name
};

// Readers of the live state at the moment a report is assembled. Each may be left empty, which reads
// as the state of a fresh start.
struct DiagnosticStateReaders {
    std::function<AuthDiagnostics()> auth;
    std::function<PaymentDiagnostics()> payment;
    std::function<ClientVersionPolicyState()> versionPolicy;
    std::function<XrayDiagnostics()> xray;
    std::function<std::optional<bool>()> autoRenew;
    std::function<std::string()> locale;  // the system's locale name
};

struct DiagnosticUploadCallbacks {
    std::function<bool()> isCancelled;       // polled between steps
    std::function<void(double)> onProgress;  // 0.12, 0.24, 0.42, 0.58, 0.92, 1.0 on success
};

class DiagnosticProbeService : public Singleton<DiagnosticProbeService> {
public:
    static constexpr const char* kSchema = "zelvo-debug-report/v1";
    static constexpr const char* kDiagnosticsVersion = kDiagnosticsVersionText;
    static constexpr const char* kPlatform = "macOS";
    static constexpr const char* kSource = "qt";
    static constexpr std::chrono::milliseconds kManifestTimeout{10000};
    static constexpr std::chrono::milliseconds kUploadTimeout{15000};

    struct Dependencies {
        ApiClient* api = nullptr;          // not owned; the manifest and the upload
        SettingsStore* settings = nullptr;  // not owned; the routing choices and the last server
        // The backend's server list as server maps; a failure is recorded, never passed on.
        std::function<QCoro::Task<std::vector<ServerMap>>()> loadServerList;
        std::function<bool()> tunnelActive;
        DiagnosticStateReaders state;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> scheduler;
        NetworkDiagnostics::Options network;
        std::shared_ptr<ProcessRunner> processes;
        std::vector<std::string> protectedDnsResolvers;
        std::string toolPrefix;  // before the snapshot's absolute command paths; empty in the app
    };

    static std::unique_ptr<DiagnosticProbeService> createDefault(AppContext& context);
    explicit DiagnosticProbeService(Dependencies dependencies);
    ~DiagnosticProbeService();

    // ---- the upload --------------------------------------------------------------------------------
    // Completes when the backend stored the report. Fails with DiagnosticsCancelledException (seen at
    // a check between steps; a request in flight is never cut short), DebugReportUploadException (a
    // refused manifest or upload, or a report that still looks sensitive, which is then not sent), or
    // the call's own error.
    QCoro::Task<> uploadReport(DiagnosticUploadCallbacks callbacks = {});
    // Redacts the report once more, encodes it as compact JSON and refuses it when the text still
    // matches a sensitive pattern (DebugReportUploadException, code diagnostics.payload_sensitive_data).
    usermanager::UploadDiagnosticReportRequest buildUploadRequest(const nlohmann::ordered_json& report) const;
    // The same, callable from any thread (the upload runs it on a pool thread).
    static usermanager::UploadDiagnosticReportRequest uploadRequestFor(const nlohmann::ordered_json& report);
    static usermanager::UploadDiagnosticReportRequest makeUploadDiagnosticReportRequest(
        const std::vector<std::pair<std::string, std::string>>& metadata, const std::string& platform,
        std::string reportBytes);

    // ---- the report --------------------------------------------------------------------------------
    // The redacted report. With a manifest the probe matrix runs (with `check` between its steps);
    // without one no network probe runs and probeManifest and probeMatrix are null.
    QCoro::Task<nlohmann::ordered_json> buildReport(std::optional<DiagnosticManifest> manifest = std::nullopt,
                                                    CancellationCheck check = {});

    static nlohmann::ordered_json manifestSummary(const DiagnosticManifest& manifest);
    static nlohmann::ordered_json versionPolicySummary(const ClientVersionPolicyState& state,
                                                       std::chrono::system_clock::time_point now);
    // Null when missing or blank; else the redacted (untrimmed) text.
    static nlohmann::ordered_json redactOptionalText(const std::optional<std::string>& text);

    // ---- the probes --------------------------------------------------------------------------------
    QCoro::Task<ProbeMatrix> runProbeMatrix(DiagnosticManifest manifest, CancellationCheck check);
    QCoro::Task<ProbeContextResult> runContext(CancellationCheck check, DiagnosticRouteContext context,
                                               DiagnosticManifest manifest, std::optional<DiagnosticServerSummary> server,
                                               DiagnosticSettingsSnapshot settings);
    QCoro::Task<DiagnosticSettingsSnapshot> snapshotSettings(CancellationCheck check);
    static nlohmann::ordered_json helperCapabilities(const DiagnosticSettingsSnapshot& settings);
    static ProbeResult configuredBypassProbe(const DiagnosticSettingsSnapshot& settings);

    // ---- the server to probe -----------------------------------------------------------------------
    QCoro::Task<DiagnosticServerChoice> chooseDiagnosticServer(CancellationCheck check);
    // Never fails: a failed load is logged and recorded as unreachable.
    QCoro::Task<DiagnosticServerListLoad> loadBackendServers();

    // The check uploadReport hands to the build and the probes.
    static CancellationCheck throwIfCancelled(std::function<bool()> isCancelled);

    NetworkDiagnostics& network() { return network_; }
    MacosNetworkSnapshot& networkSnapshot() { return *snapshot_; }

private:
    Dependencies deps_;
    NetworkDiagnostics network_;
    std::unique_ptr<MacosNetworkSnapshot> snapshot_;
};

}  // namespace zelvo
