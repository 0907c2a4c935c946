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
    std::optional<std::chrono::system_clock::time_point> lastConnectedAt;  // kept to the microsecond
    std::optional<std::string> endpointAddress;
    std::optional<int> endpointPort;
    bool diagnosticCapable = false;

    // Reads the decoded stored object: "id", "code", "region", "country" and "displayLabel" as the
    // text of any JSON value, trimmed, none when blank; "lastConnectedAt" as an ISO 8601 time taken
    // in UTC (none when unreadable). No "id": no summary. No endpoint; not diagnostic-capable.
    static std::optional<DiagnosticServerSummary> fromStoredJson(const nlohmann::json& object);

    // Reads one entry of the server list (a string-keyed server map): id, code, region ("region",
    // else "name", else the code), country ("country", else the code), display label ("name", else
    // the code), the endpoint from "config" (its "address" and "port", else those of the first proxy
    // outbound's first "vnext" entry that has them) and the diagnostic-capable flag. No "id": none.
    static std::optional<DiagnosticServerSummary> fromServerMap(const nlohmann::json& entry);

    // The stored form: id, code, region, country, displayLabel, lastConnectedAt (ISO 8601 UTC with
    // milliseconds, and microseconds when not zero), in that order, empty texts left out.
    nlohmann::ordered_json toStoredJson() const;

    // The report form: id; code, region and country trimmed, left out when empty; whether a display
    // label and an endpoint (address and port) are known; diagnosticCapable; lastConnectedAt when
    // known. The label, the address and the port themselves are never written.
    nlohmann::ordered_json toReportJson() const;

    // A copy with each given text and endpoint replacing the old one and diagnosticCapable set from
    // the argument; id and lastConnectedAt are kept.
    struct Changes {
        std::optional<std::string> code;
        std::optional<std::string> region;
        std::optional<std::string> country;
        std::optional<std::string> displayLabel;
        std::optional<std::string> endpointAddress;
        std::optional<int> endpointPort;
        bool diagnosticCapable = false;
    };
    DiagnosticServerSummary copyWith(const Changes& changes) const;

    bool operator==(const DiagnosticServerSummary&) const = default;
};

// The text trimmed, or none when missing or blank after trimming.
std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string>& text);

// An ISO 8601 date and time as UTC: "2025-03-01T08:30:05.250731Z", "2025-03-01 08:30:05+02:00",
// the compact "20250301T083005Z", or a date alone; without a zone the time is local. Digits beyond
// the microseconds are dropped. None when the text is not such a time or names an impossible one.
std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text);
// "2025-03-01T08:30:05.250Z", or "2025-03-01T08:30:05.250731Z" when the microseconds are not zero.
std::string formatIso8601Utc(std::chrono::system_clock::time_point time);

}  // namespace zelvo
