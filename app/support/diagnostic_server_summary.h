// One VPN server as diagnostics see it: the last server that connected (stored by the connection
// code) or an entry of the backend's server list.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zelvo {

struct DiagnosticServerSummary {
    std::string id;
    std::optional<std::string> code;
    std::optional<std::string> region;
    std::optional<std::string> country;
    std::optional<std::string> displayLabel;
    std::optional<std::chrono::system_clock::time_point> lastConnectedAt;
    std::optional<std::string> endpointAddress;
    std::optional<int> endpointPort;
    bool diagnosticCapable = false;

    // Reads the decoded stored object: "id", "code", "region", "country" and "displayLabel" as the
    // text of any JSON value, trimmed, none when blank; "lastConnectedAt" as an ISO 8601 time taken
    // in UTC (none when unreadable). No "id": no summary. No endpoint; not diagnostic-capable.
    static std::optional<DiagnosticServerSummary> fromStoredJson(const nlohmann::json& object);

    // The stored form: id, code, region, country, displayLabel, lastConnectedAt (ISO 8601 UTC), in
    // that order, empty texts left out.
    nlohmann::ordered_json toStoredJson() const;

    bool operator==(const DiagnosticServerSummary&) const = default;
};

// The text trimmed, or none when missing or blank after trimming.
std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string>& text);

}  // namespace zelvo
