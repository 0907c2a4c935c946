// The built-in fallback locations, shown when the server list cannot be loaded.
#pragma once

#include <string>
#include <vector>

#include "app/connection/tunnel/tunnel_config.h"
#include "app/connection/tunnel/tunnel_settings.h"

namespace zelvo {

struct ServerLocation {
    enum class Id { germany, unitedKingdom, france, russia };

    Id id;
    std::string displayName;
    std::string flag;  // the country's flag emoji
    std::string code;  // "DE": both id and code of the server map

    // germany, unitedKingdom, france, russia
    static const std::vector<ServerLocation>& all();
    // {"id", "name", "flag", "code", "config"}; the config is a fresh default configuration.
    TunnelConfig toServerMap(const TunnelSettings& settings) const;
};

// The four built-in server maps in the order of ServerLocation::all().
std::vector<TunnelConfig> builtInServerMaps(const TunnelSettings& settings);

}  // namespace zelvo
