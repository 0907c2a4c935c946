// The records of a probe run and their report form: one result per probe, the results of a routing
// context with its aggregate status, the routing settings as counts, and the whole matrix.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/support/diagnostic_server_summary.h"

namespace zelvo {

// Throws DiagnosticsCancelledException when the caller asked to stop; does nothing otherwise.
using CancellationCheck = std::function<void()>;

enum class DiagnosticRouteContext { directBaseline, activeVpn, noRoutingDiagnostic };
enum class DiagnosticProbeStatus { passed, failed, skipped, unsupported };

std::string routeContextName(DiagnosticRouteContext context);
std::string probeStatusName(DiagnosticProbeStatus status);

struct ProbeResult {
    std::string probe;
    DiagnosticProbeStatus status = DiagnosticProbeStatus::passed;
    std::optional<std::string> targetId;
    std::optional<std::string> targetKind;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> reason;
    nlohmann::ordered_json details = nlohmann::ordered_json::object();

    // probe, status, then targetId, targetKind, durationMs, reason and details, each left out when
    // not set (details when empty).
    nlohmann::ordered_json toJson() const;
};

struct ProbeContextResult {
    DiagnosticRouteContext context = DiagnosticRouteContext::directBaseline;
    std::vector<ProbeResult> probes;

    // "failed" when any probe failed; else "passed" when all passed; else "unsupported" or "skipped"
    // when all are; else "mixed".
    std::string aggregateStatus() const;
    nlohmann::ordered_json toJson() const;
};

struct DiagnosticSettingsSnapshot {
    std::vector<std::string> bypassCountries;  // as stored
    int bypassDomainsCount = 0;
    int bypassIpRulesCount = 0;
    int excludedAppsCount = 0;
    std::string appRoutingMode;  // exactly as stored
    std::string appRoutingPlatform = "macos";
    bool appRoutingModeSupported = true;
    bool killSwitchEnabled = false;

    std::vector<std::string> sortedBypassCountries() const;
    nlohmann::ordered_json toJson() const;
};

// The server the probes use, how it was chosen and whether the backend list could be read.
struct DiagnosticServerChoice {
    std::optional<DiagnosticServerSummary> server;
    std::string source;  // "last_successful", "backend_recommended" or "none"
    std::string reason;
    bool backendServerListReachable = false;
};

struct DiagnosticServerListLoad {
    bool reachable = false;
    std::vector<DiagnosticServerSummary> servers;
    std::string message;
};

// The choice from the stored last server and the backend list: the stored one refreshed with the
// list's endpoint when the list has its id, else the first diagnostic-capable server of the list.
DiagnosticServerChoice chooseFromStoredAndListed(const std::optional<DiagnosticServerSummary>& stored,
                                                 const DiagnosticServerListLoad& load);

struct ProbeMatrix {
    std::chrono::system_clock::time_point createdAt;
    std::optional<DiagnosticServerSummary> selectedServer;
    std::string selectionSource;
    std::string selectionReason;
    bool backendServerListReachable = false;
    DiagnosticSettingsSnapshot settings;
    nlohmann::ordered_json helperCapabilities = nlohmann::ordered_json::object();
    std::vector<ProbeContextResult> contexts;

    nlohmann::ordered_json toJson() const;
};

}  // namespace zelvo
