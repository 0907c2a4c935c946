// The home screen's route configurations, one per location id, so a second connect (or a latency
// measurement) to the same location sends nothing while the configuration is still valid.
//
// An entry lasts until the expiry its answer carried (entries without one last until dropped), is
// dropped by the home screen after a start that failed with it, and the whole cache is cleared at
// sign-out: expired or refused credentials are never sent again. Stored and returned configurations
// are separate copies, so no caller can change what is cached. Two overlapping requests for one
// location both go to the backend; the answer that arrives last stays.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/connection/locations/server_entry.h"
#include "app/connection/route/route_connection_config.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/alive_guard.h"
#include "engine/async/clock.h"

namespace zelvo {

class RouteConfigCache {
public:
    RouteConfigCache(RouteConnectionConfigService& service, const Clock& clock);

    // A private copy of the location's configuration: the cached one while it is valid, else a new
    // one from the backend (display name = the label, else the location title in `texts`' language).
    QCoro::Task<TunnelConfig> prepareConnectionConfig(ServerEntry entry, std::string localeTag,
                                                      const AppLocalizations& texts);

    // After a failed start with this location's configuration.
    void drop(std::int64_t serverId);
    // At sign-out.
    void clear();
    bool contains(std::int64_t serverId) const;

private:
    struct Entry {
        TunnelConfig config;
        std::optional<std::chrono::system_clock::time_point> expiresAt;
    };
    // The entry while valid; an expired one is removed.
    const Entry* validEntry(std::int64_t serverId);

    RouteConnectionConfigService& service_;
    const Clock& clock_;
    std::map<std::int64_t, Entry> entries_;
    AliveGuard alive_;
};

}  // namespace zelvo
