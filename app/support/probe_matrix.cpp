/*
 * Picks the server for a probe run and turns the run's records into report JSON.
 * chooseFromStoredAndListed merges the remembered server with the loaded backend list and records
 * where the choice came from and why. The toJson methods nest: the matrix serialises its settings
 * and contexts, each context its probes, and each probe its own fields. The enum name functions
 * supply the status and context strings on the way. Nothing here keeps state between calls, and
 * ordered_json keeps insertion order, so the order of the assignments is the order of keys in the
 * report.
 */
#include "app/support/probe_matrix.h"

#include <algorithm>

namespace zelvo {

std::string routeContextName(DiagnosticRouteContext context) {
    switch (context) {
    case DiagnosticRouteContext::directBaseline: return "directBaseline";
    case DiagnosticRouteContext::activeVpn: return "activeVpn";
    case DiagnosticRouteContext::noRoutingDiagnostic: return "noRoutingDiagnostic";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; each
    // named case has already returned.
    return "directBaseline";
}

std::string probeStatusName(DiagnosticProbeStatus status) {
    switch (status) {
    case DiagnosticProbeStatus::passed: return "passed";
    case DiagnosticProbeStatus::failed: return "failed";
    case DiagnosticProbeStatus::skipped: return "skipped";
    case DiagnosticProbeStatus::unsupported: return "unsupported";
    }
    return "failed";
}

nlohmann::ordered_json ProbeResult::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["probe"] = probe;
    out["status"] = probeStatusName(status);
    // The optional is tested, not its value, so a duration of 0 ms or an empty reason string is
    // still written.
    if (targetId) out["targetId"] = *targetId;
    if (targetKind) out["targetKind"] = *targetKind;
    if (durationMs) out["durationMs"] = *durationMs;
    if (reason) out["reason"] = *reason;
    // Details replaced by an array, string or number are dropped, so a reader finds an object
    // under this key or no key.
    if (details.is_object() && !details.empty()) out["details"] = details;
    return out;
}

// The order of the checks decides the result: one failure outweighs the rest, so failed plus
// skipped gives "failed", while passed plus skipped falls through to "mixed". With no probes,
// any_of is false and all_of is true, which gives "passed".
std::string ProbeContextResult::aggregateStatus() const {
    auto all = [&](DiagnosticProbeStatus status) {
        return std::all_of(probes.begin(), probes.end(), [status](const ProbeResult& p) { return p.status == status; });
    };
    if (std::any_of(probes.begin(), probes.end(),
                    [](const ProbeResult& p) { return p.status == DiagnosticProbeStatus::failed; }))
        return "failed";
    if (all(DiagnosticProbeStatus::passed)) return "passed";
    if (all(DiagnosticProbeStatus::unsupported)) return "unsupported";
    if (all(DiagnosticProbeStatus::skipped)) return "skipped";
    return "mixed";
}

nlohmann::ordered_json ProbeContextResult::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["context"] = routeContextName(context);
    out["status"] = aggregateStatus();
    auto list = nlohmann::ordered_json::array();
    for (const auto& probe : probes) list.push_back(probe.toJson());
    out["probes"] = std::move(list);
    return out;
}

// Sorts a copy by byte value, so the member keeps its stored order and duplicates stay. Two
// snapshots with the same countries in a different order report the same list.
std::vector<std::string> DiagnosticSettingsSnapshot::sortedBypassCountries() const {
    std::vector<std::string> sorted = bypassCountries;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

nlohmann::ordered_json DiagnosticSettingsSnapshot::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Countries are listed by value, whereas domains, IP rules and apps appear only as counts.
    out["bypassCountries"] = sortedBypassCountries();
    out["bypassDomainsCount"] = bypassDomainsCount;
    out["bypassIpRulesCount"] = bypassIpRulesCount;
    out["excludedAppsCount"] = excludedAppsCount;
    out["appRoutingMode"] = appRoutingMode;
    out["appRoutingPlatform"] = appRoutingPlatform;
    out["appRoutingModeSupported"] = appRoutingModeSupported;
    out["killSwitchEnabled"] = killSwitchEnabled;
    return out;
}

DiagnosticServerChoice chooseFromStoredAndListed(const std::optional<DiagnosticServerSummary>& stored,
                                                 const DiagnosticServerListLoad& load) {
    DiagnosticServerChoice choice;
    choice.backendServerListReachable = load.reachable;
    if (!stored) {
        // The first match wins, so the order of the backend list acts as the ranking. The search
        // does not look at the reachable flag.
        const auto capable = std::find_if(load.servers.begin(), load.servers.end(),
                                          [](const DiagnosticServerSummary& s) { return s.diagnosticCapable; });
        if (capable != load.servers.end()) {
            choice.server = *capable;
            choice.source = "backend_recommended";
            choice.reason =
                "No last successful server was stored; selected the first backend-recommended diagnostic-capable server.";
        } else {
            choice.source = "none";
            // A reachable list without a capable server gets the fixed text; an unreachable one
            // passes on the load's own message.
            choice.reason = load.reachable ? "Backend server list did not contain a diagnostic-capable server."
                                           : load.message;
        }
        return choice;
    }
    // Holds for both outcomes below, since a stored server is kept whether or not the list has its
    // id.
    choice.source = "last_successful";
    const auto listed = std::find_if(load.servers.begin(), load.servers.end(),
                                     [&](const DiagnosticServerSummary& s) { return s.id == stored->id; });
    // Also taken when the list is empty. The stored record is then used unchanged, including any
    // endpoint it carries.
    if (listed == load.servers.end()) {
        choice.server = *stored;
        choice.reason = "Last successful server metadata was present; current backend endpoint details were unavailable.";
        return choice;
    }
    DiagnosticServerSummary::Changes changes;
    // For the descriptive fields the stored value wins and the list only fills gaps: a stored
    // region stays even if the list has another, and a missing one is taken from the list.
    changes.code = stored->code ? stored->code : listed->code;
    changes.region = stored->region ? stored->region : listed->region;
    changes.country = stored->country ? stored->country : listed->country;
    changes.displayLabel = stored->displayLabel ? stored->displayLabel : listed->displayLabel;
    changes.endpointAddress = listed->endpointAddress;
    changes.endpointPort = listed->endpointPort;
    // Capability comes from the list but is not a condition here: a stored server listed as not
    // capable is still chosen, with the flag showing it.
    changes.diagnosticCapable = listed->diagnosticCapable;
    choice.server = stored->copyWith(changes);
    // copyWith keeps an old endpoint when the list has none; the list is the only source of endpoints.
    choice.server->endpointAddress = listed->endpointAddress;
    choice.server->endpointPort = listed->endpointPort;
    choice.reason = "Last successful server metadata matched the current backend server list.";
    return choice;
}

nlohmann::ordered_json ProbeMatrix::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["createdAt"] = formatIso8601Utc(createdAt);
    // Each inner pair starts with a string, so nlohmann builds an object from the braces, not an
    // array of arrays.
    out["serverSelection"] = nlohmann::ordered_json{{"source", selectionSource},
                                                    {"reason", selectionReason},
                                                    {"backendServerListReachable", backendServerListReachable}};
    // Without a server the key is still written, with a JSON null.
    out["selectedServer"] = selectedServer ? selectedServer->toReportJson() : nlohmann::ordered_json();
    out["settings"] = settings.toJson();
    out["helperCapabilities"] = helperCapabilities;
    auto list = nlohmann::ordered_json::array();
    for (const auto& context : contexts) list.push_back(context.toJson());
    out["contexts"] = std::move(list);
    return out;
}

}  // namespace zelvo
