/*
 * Supplies the location list from the first source that has one: the account catalogue, the server
 * list call or the built-in locations. loadServers covers the first two and lets failures through;
 * loadServersOrFallback wraps it, logs a failure and turns to the third. An empty answer from the
 * server is a result and not a failure, so it does not bring in the built-in list.
 */
#include "app/connection/locations/server_service.h"

#include <chrono>

#include "app/account/snapshot/country.h"
#include "app/account/store/account_store.h"
#include "app/connection/tunnel/server_location.h"
#include "engine/async/outcome.h"
#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTag = "ServerService";
constexpr auto kListTimeout = 8s;

// Maps each entry; a FormatError skips the entry with a log line, any other error ends the load.
template <class Entries, class Map>
std::vector<ServerMap> mapEach(const Entries& entries, Map map, const char* skipText) {
    // The result keeps the order of the entries but may be shorter, even empty; mapServersList
    // relies on that to notice that nothing was usable.
    std::vector<ServerMap> maps;
    for (const auto& entry : entries) {
        try {
            maps.push_back(map(entry));
        } catch (const FormatError& error) {
            Log::failure(kTag, std::string("⚠️ ") + skipText + ":", std::current_exception(),
                         "ServerService::loadServers");
        }
    }
    return maps;
}

// Chooses the wording of the log line only; every kind of failure leads to the same built-in list.
const char* fallbackReason(const std::exception_ptr& failure) {
    if (errorAs<TimeoutError>(failure)) return "gRPC timeout while loading server list";
    if (errorAs<GrpcError>(failure)) return "gRPC transport error while loading server list";
    if (errorAs<FormatError>(failure)) return "gRPC payload mapping error while loading server list";
    return "Unexpected error while loading server list";
}

}  // namespace

// The catalogue is passed as a function and so read afresh on each load, while the tunnel settings
// are built once, here.
std::unique_ptr<ServerService> ServerService::createDefault(AppContext& context) {
    return std::make_unique<ServerService>(
        ApiClient::instance(), [] { return AccountStore::instance().serverCatalogue().value(); },
        TunnelSettings::fromRuntimeSettings(context.settings));
}

ServerService::ServerService(ApiClient& client, CatalogueProvider catalogue, TunnelSettings tunnel)
    : client_(client), catalogue_(std::move(catalogue)), tunnel_(std::move(tunnel)) {}

QCoro::Task<GetServersListResponse> ServerService::requestServersList() {
    GetServersListRequest request;  // neither country nor mode: the whole list
    return client_.runAuthorized<XrayServer>(&XrayServer::Stub::async::GetServersList, std::move(request),
                                             kListTimeout);
}

// Routes and servers are never mixed: servers are mapped only when no route survives. Three routes
// with one invalid give two routes; three invalid routes and two valid servers give the two
// servers.
std::vector<ServerMap> ServerService::mapServersList(const GetServersListResponse& answer) const {
    auto routes = mapEach(answer.routes(), [this](const RouteOptionInfo& r) { return mapper_.fromRouteOption(r); },
                          "Skipping invalid route option while loading server list");
    if (!routes.empty()) return routes;
    auto servers = mapEach(answer.servers(), [this](const ServerInfo& s) { return mapper_.fromServerInfo(s); },
                           "Skipping invalid logical server while loading server list");
    if (!servers.empty()) return servers;
    // Tells "entries came but none was usable" from "nothing came". The first is an error, which
    // makes loadServersOrFallback use the built-in list; the second returns an empty list.
    if (answer.routes_size() > 0 || answer.servers_size() > 0)
        throw FormatError("Server catalog contains no valid locations");
    return {};
}

QCoro::Task<std::vector<ServerMap>> ServerService::loadServers() {
    // A provider that was not set counts as an empty catalogue. A catalogue with entries is
    // returned without any network call.
    std::vector<ServerMap> catalogue = catalogue_ ? catalogue_() : std::vector<ServerMap>();
    if (!catalogue.empty()) co_return catalogue;
    auto requesting = requestServersList();
    const GetServersListResponse answer = co_await std::move(requesting);
    co_return mapServersList(answer);
}

QCoro::Task<std::vector<ServerMap>> ServerService::loadServersOrFallback() {
    auto loading = loadServers();
    // settle catches whatever loadServers throws, including errors from the catalogue provider, so
    // each of them ends in the fallback below.
    auto outcome = co_await settle(std::move(loading));
    if (outcome.ok()) co_return std::move(outcome).value();
    // The failure's text follows the reason once, as every failure line has it.
    Log::failure(kTag, std::string("⚠️ ") + fallbackReason(outcome.error()) + ":", outcome.error(),
                 "ServerService::loadServersOrFallback");
    co_return builtInLocations();
}

// Needs no network, only the fixed locations and the tunnel settings given at construction.
std::vector<ServerMap> ServerService::builtInLocations() const {
    std::vector<ServerMap> maps;
    for (const auto& location : ServerLocation::all()) {
        ServerMap map = location.toServerMap(tunnel_);
        // Replaces any id from toServerMap with one derived from the location code, in the same
        // text form that ServerListMapper writes.
        map["id"] = std::to_string(routeNumericId(location.code));
        maps.push_back(std::move(map));
    }
    return maps;
}

}  // namespace zelvo
