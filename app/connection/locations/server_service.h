// The locations the user can connect to, from the first source that has them: the route catalogue
// the account store holds from its last snapshot, then the backend's server list (its own authorized
// 8 s call), then the built-in locations.
//
// The built-in locations carry the numeric id of their country code (routeNumericId("DE"), ...),
// so the home list, which leaves out entries without a numeric id, shows them after a failed load.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/snapshot/server_catalogue.h"
#include "app/api/schema/xray.pb.h"
#include "app/api/session/api_client.h"
#include "app/connection/locations/server_list_mapper.h"
#include "app/connection/tunnel/tunnel_settings.h"
#include "engine/core/singleton.h"

namespace zelvo {

class ServerService : public Singleton<ServerService> {
public:
    using CatalogueProvider = std::function<std::vector<ServerMap>()>;

    static std::unique_ptr<ServerService> createDefault(AppContext& context);

    ServerService(ApiClient& client, CatalogueProvider catalogue, TunnelSettings tunnel);

    // The catalogue when it has entries (no call); else the mapped server list: route options when
    // at least one maps, else the servers. Invalid entries are skipped and logged; an answer of only
    // invalid entries is the FormatError "Server catalog contains no valid locations"; an empty
    // answer gives an empty list. A failed call fails the load.
    QCoro::Task<std::vector<ServerMap>> loadServers();
    // loadServers, or, when it fails, the built-in locations after a log line naming the kind of
    // failure. Never fails.
    QCoro::Task<std::vector<ServerMap>> loadServersOrFallback();
    // GetServersList with an empty request, authorized, 8 s, on a connection of its own.
    QCoro::Task<GetServersListResponse> requestServersList();

    // germany, unitedKingdom, france, russia: "id" the numeric id of the code, "code", "name",
    // "flag" and the full default tunnel configuration under "config".
    std::vector<ServerMap> builtInLocations() const;

    // What a parsed answer gives (steps after the call), for the load and its tests.
    std::vector<ServerMap> mapServersList(const GetServersListResponse& answer) const;

private:
    ApiClient& client_;
    ServerListMapper mapper_;
    CatalogueProvider catalogue_;
    TunnelSettings tunnel_;
};

}  // namespace zelvo
