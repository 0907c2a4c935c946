/*
 * Turns a fixed table of countries into server maps, each pairing the country's labels with a
 * tunnel configuration. The table is built once and shared, while the maps are built anew on each
 * call.
 */
#include "app/connection/tunnel/server_location.h"

#include "app/connection/tunnel/default_tunnel_config.h"

namespace zelvo {

const std::vector<ServerLocation>& ServerLocation::all() {
    static const std::vector<ServerLocation> locations = {
        {Id::germany, "Germany", "🇩🇪", "DE"},
        {Id::unitedKingdom, "United Kingdom", "🇬🇧", "GB"},
        {Id::france, "France", "🇫🇷", "FR"},
        {Id::russia, "Russia", "🇷🇺", "RU"},
    };
    return locations;
}

TunnelConfig ServerLocation::toServerMap(const TunnelSettings& settings) const {
    TunnelConfig map = TunnelConfig::object();
    map["id"] = code;
    map["name"] = displayName;
    map["flag"] = flag;
    map["code"] = code;
    // Every location gets the same default configuration for the given settings, as nothing of the
    // location itself is passed in; each map holds its own document, so changing one leaves the
    // others alone.
    map["config"] = defaultTunnelConfig(settings);
    return map;
}

std::vector<TunnelConfig> builtInServerMaps(const TunnelSettings& settings) {
    std::vector<TunnelConfig> maps;
    for (const auto& location : ServerLocation::all()) maps.push_back(location.toServerMap(settings));
    return maps;
}

}  // namespace zelvo
