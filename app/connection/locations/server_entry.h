// One selectable location of the home screen, read from a server map, and the default choice.
//
// ServerEntry::fromMap accepts any map: a missing or malformed value takes its default. A map whose
// "id" does not read as a whole number gets the id 0, which the home list leaves out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/account/snapshot/server_catalogue.h"

namespace zelvo {

struct ServerEntry {
    std::int64_t id = 0;
    std::string name;
    std::string flag;
    std::string code;
    std::optional<int> latencyMs;  // none until measured, or when unreachable
    bool latencyChecked = false;
    std::string city;
    std::string mode;  // upper case
    bool billable = false;
    bool connectable = true;
    bool quotaLimitExceeded = false;
    std::string displayLabel;
    std::string routeId;
    std::vector<std::string> reliabilityTags;
    std::optional<std::string> address;  // endpoint for latency probes
    std::optional<int> port;

    static ServerEntry fromMap(const ServerMap& map);
    // A copy with the measurement applied (none: unreachable) and latencyChecked set.
    ServerEntry withLatency(std::optional<int> latency) const;

    bool operator==(const ServerEntry&) const = default;
};

// A bool as such; a text "true"/"1"/"yes" or "false"/"0"/"no" (trimmed, any case); else the default.
bool looseBool(const ServerMap& map, const char* key, bool fallback);

// The first entry that is connectable and within its quota; else the first; none for an empty list.
std::optional<ServerEntry> defaultServerEntry(const std::vector<ServerEntry>& entries);

// The entries of the maps with an id above 0, in order: what the home list shows.
std::vector<ServerEntry> listedServerEntries(const std::vector<ServerMap>& maps);

}  // namespace zelvo
