/*
 * Turns the backend's route options into the JSON entries of the server list, one per route with a
 * usable country. Display metadata is preferred and the route's own fields fill the gaps. Country
 * codes, flags and numeric ids come from the country helpers, so an entry keeps its id as long as
 * its key text is unchanged.
 */
#include "app/account/snapshot/server_catalogue.h"

#include <string>

#include "app/account/snapshot/country.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

std::string modeText(XrayRouteMode mode) {
    switch (mode) {
        case XRAY_ROUTE_MODE_GAMING: return "GAMING";
        case XRAY_ROUTE_MODE_ZELVO_5G: return "ZELVO_5G";
        // A mode this switch does not name, including a value added to the schema later, is listed
        // as standard.
        default: return "STANDARD";
    }
}

// When the route has no id: country, mode and the servers it passes through.
std::string derivedIdKey(const std::string& code, const std::string& mode, const XrayRouteInfo& route) {
    std::vector<std::string> serverIds;
    for (const auto& hop : route.hops()) serverIds.push_back(hop.server_id());
    // For example "DE:GAMING:a,b". The hops keep their order, so the same servers passed in
    // another order make a different key.
    return code + ":" + mode + ":" + join(serverIds, ",");
}

nlohmann::ordered_json textList(const google::protobuf::RepeatedPtrField<std::string>& texts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& text : texts) list.push_back(text);
    return list;
}

}  // namespace

std::optional<ServerMap> serverCatalogueEntry(const XrayRouteOption& option) {
    const XrayRouteInfo& route = option.route();
    const XrayRouteDisplayMetadata& display = option.display();

    const std::string code =
        normalizeCountryCode(!display.country_code().empty() ? display.country_code() : route.country_code());
    // Code, flag and fallback name all depend on the country, so a route without one is left out.
    if (code.empty()) return std::nullopt;

    const std::string mode = modeText(route.mode());
    const bool zelvo5g = mode == "ZELVO_5G";
    const std::string routeId = trimmed(route.route_id());
    const std::string label = trimmed(display.display_label());
    const std::string countryName = trimmed(display.country_name());
    const bool hasTransport = route.has_primary_transport();
    const std::string address = hasTransport ? trimmed(route.primary_transport().host()) : std::string();
    const std::int64_t port = hasTransport ? route.primary_transport().port() : 0;
    // Either message can report the exhausted quota, and that overrides a `connectable` of true.
    const bool exceeded = option.quota_limit_exceeded() || display.quota_limit_exceeded();
    const bool connectable = option.connectable() && !exceeded;
    // A route without a primary transport has an empty address and port 0, so it is still listed
    // but cannot be diagnosed.
    const bool diagnosticCapable = connectable && !address.empty() && port > 0;
    const std::string idKey = !routeId.empty() ? routeId : derivedIdKey(code, mode, route);

    ServerMap map = ServerMap::object();
    // The id is the hash written as text: route id "abc" gives "440920331".
    map["id"] = std::to_string(routeNumericId(idKey));
    // The last resort is the English name of a known code, else the code itself: "DE" gives
    // "Germany", "US" stays "US".
    map["name"] = !label.empty() ? label : !countryName.empty() ? countryName : countryDisplayName(code, code);
    map["flag"] = countryFlagEmoji(code);
    map["code"] = code;
    map["city"] = !display.city().empty() ? display.city() : route.city();
    map["mode"] = mode;
    map["billable"] = zelvo5g;
    map["connectable"] = connectable;
    map["quota_limit_exceeded"] = exceeded;
    // The tags come whole from one source; the two lists are not merged.
    map["reliability_tags"] =
        textList(display.reliability_tags_size() > 0 ? display.reliability_tags() : route.reliability_tags());
    map["display_label"] = label;
    map["route_id"] = routeId;
    map["diagnostic_capable"] = diagnosticCapable;
    ServerMap config = ServerMap::object();
    config["address"] = address;
    config["port"] = port;
    config["isPro"] = zelvo5g;
    config["connections"] = 0;
    map["config"] = std::move(config);
    return map;
}

std::vector<ServerMap> serverCatalogueMaps(const google::protobuf::RepeatedPtrField<XrayRouteOption>& options) {
    std::vector<ServerMap> maps;
    for (const auto& option : options) {
        // Options without a country are skipped, and the others keep the backend's order.
        if (auto entry = serverCatalogueEntry(option)) maps.push_back(std::move(*entry));
    }
    return maps;
}

}  // namespace zelvo
