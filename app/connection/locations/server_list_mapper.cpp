/*
 * Turns the two kinds of entry in a server list answer, single servers and route options, into
 * maps with the same keys, so that readers such as ServerEntry::fromMap need not tell them apart.
 * Each mapping first settles country, mode, id and availability and only then fills the map; its
 * own checks all come before that, so a refused entry leaves nothing half built.
 */
#include "app/connection/locations/server_list_mapper.h"

#include <charconv>
#include <cstdint>

#include "app/account/snapshot/country.h"
#include "engine/core/text.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

ServerMap textList(const google::protobuf::RepeatedPtrField<std::string>& texts) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    ServerMap list = ServerMap::array();
    for (const auto& text : texts) list.push_back(text);
    return list;
}

// A whole number, or -1 when the text does not read as one.
std::int64_t portNumber(std::string_view text) {
    // Blanks and a plus sign are removed because std::from_chars accepts neither. The -1 for
    // unreadable text falls under the caller's "below 1" check, so "abc" and "0" are refused
    // alike.
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return -1;
    return value;
}

}  // namespace

// The default branch also takes mode values that have no case here, so the result is one of three
// texts whatever arrives.
std::string serverModeText(XrayServerRouteMode mode) {
    switch (mode) {
        case XRAY_SERVER_ROUTE_MODE_GAMING: return "GAMING";
        case XRAY_SERVER_ROUTE_MODE_ZELVO_5G: return "ZELVO_5G";
        default: return "STANDARD";
    }
}

// Underscores become hyphens so that both spellings of an enumeration name match. The cleaned key
// serves only these two comparisons; other input goes on to normalizeCountryCode as it was given.
std::string ServerListMapper::normalizeCountry(std::string_view text) {
    std::string key = trimmed(text);
    for (char& c : key)
        if (c == '_') c = '-';
    key = upperCased(key);
    if (key == "XRAY-SERVER-COUNTRY-GERMANY") return "DE";
    if (key == "XRAY-SERVER-COUNTRY-RUSSIA") return "RU";
    return normalizeCountryCode(text);
}

ServerMap ServerListMapper::fromServerInfo(const ServerInfo& server) const {
    if (trim(server.ip()).empty()) throw FormatError("Server IP is empty");
    const std::int64_t port = portNumber(server.port());
    if (port < 1) throw FormatError("Invalid server port: " + server.port());

    // The country enumeration wins; the location text is read only when the enumeration is neither
    // Germany nor Russia.
    std::string code;
    if (server.country() == XRAY_SERVER_COUNTRY_GERMANY) code = "DE";
    else if (server.country() == XRAY_SERVER_COUNTRY_RUSSIA) code = "RU";
    else if (!trim(server.location()).empty()) code = normalizeCountry(server.location());
    // Reached with a blank location, and also when normalising it leaves no code.
    if (code.empty()) throw FormatError("Server location is empty");

    const std::string mode = serverModeText(server.mode());
    const std::string routeId = trimmed(server.logical_server_id());
    // Takes the server's own id if it is at least 1, else one derived from the logical server id,
    // else one derived from a key such as "<ip>:443:DE:GAMING". Country and mode are part of that
    // key, so entries sharing an endpoint but not a mode have different keys.
    const std::int64_t numericId =
        server.id() >= 1 ? std::int64_t(server.id())
        : !routeId.empty()
            ? routeNumericId(routeId)
            : routeNumericId(server.ip() + ":" + server.port() + ":" + code + ":" + mode);
    const bool exceeded = server.quota_limit_exceeded();
    // Being over quota always rules a server out. Otherwise an unspecified mode counts as
    // connectable even when the server's flag is false.
    const bool connectable =
        !exceeded && (server.connectable() || server.mode() == XRAY_SERVER_ROUTE_MODE_UNSPECIFIED);
    const std::string label = trimmed(server.display_label());

    ServerMap map = ServerMap::object();
    map["id"] = std::to_string(numericId);
    map["name"] = !label.empty() ? label : countryDisplayName(server.location(), code);
    map["flag"] = countryFlagEmoji(code);
    map["code"] = code;
    map["city"] = server.city() == XRAY_SERVER_CITY_MOSCOW      ? "Moscow"
                  : server.city() == XRAY_SERVER_CITY_FRANKFURT ? "Frankfurt"
                                                                 : "";
    map["mode"] = mode;
    // ZELVO_5G is billable whatever the flag says and GAMING never is; only STANDARD follows the
    // flag.
    map["billable"] = mode == "ZELVO_5G" || (server.billable() && mode != "GAMING");
    map["connectable"] = connectable;
    map["quota_limit_exceeded"] = exceeded;
    map["reliability_tags"] = textList(server.reliability_tags());
    map["display_label"] = label;
    map["route_id"] = routeId;
    map["diagnostic_capable"] = connectable;
    ServerMap config = ServerMap::object();
    // The address is stored as received; ServerEntry::fromMap trims it on reading.
    config["address"] = server.ip();
    config["port"] = port;
    config["isPro"] = server.pro();
    config["connections"] = server.connection_count();
    map["config"] = std::move(config);
    return map;
}

// A route option has no single endpoint here: its map is built from country, mode and route id
// alone, and its config holds placeholders.
ServerMap ServerListMapper::fromRouteOption(const RouteOptionInfo& route) const {
    const std::string code = normalizeCountry(route.country_code());
    if (code.empty()) throw FormatError("Route country is empty");
    const std::string routeId = trimmed(route.route_id());
    const std::string label = trimmed(route.display_label());
    const std::string countryName = trimmed(route.country_name());
    const std::string mode = serverModeText(route.mode());
    const bool exceeded = route.quota_limit_exceeded();
    // Unlike in fromServerInfo, an unspecified mode does not make up for a false connectable flag.
    const bool connectable = route.connectable() && !exceeded;
    // Without a route id the key is made of country, mode and server ids, for example
    // "DE:GAMING:a,b", so the order of the server ids matters.
    const std::string idKey =
        !routeId.empty() ? routeId : code + ":" + mode + ":" + join(route.server_ids(), ",");

    ServerMap map = ServerMap::object();
    map["id"] = std::to_string(routeNumericId(idKey));
    // The label comes first, then the route's country name, then a name looked up from the code.
    map["name"] = !label.empty() ? label : !countryName.empty() ? countryName : countryDisplayName(code, code);
    map["flag"] = countryFlagEmoji(code);
    map["code"] = code;
    map["city"] = route.city();
    map["mode"] = mode;
    map["billable"] = mode == "ZELVO_5G";
    map["connectable"] = connectable;
    map["quota_limit_exceeded"] = exceeded;
    map["reliability_tags"] = textList(route.reliability_tags());
    map["display_label"] = label;
    map["route_id"] = routeId;
    map["diagnostic_capable"] = false;
    ServerMap config = ServerMap::object();
    // ServerEntry::fromMap reads the empty address and port 0 as none, so such a location has no
    // endpoint for latency probes.
    config["address"] = "";
    config["port"] = 0;
    config["isPro"] = mode == "ZELVO_5G";
    config["connections"] = 0;
    map["config"] = std::move(config);
    return map;
}

}  // namespace zelvo
