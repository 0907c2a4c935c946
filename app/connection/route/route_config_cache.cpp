/*
 * Answers requests for a location's tunnel configuration from a map, and asks the service only
 * when validEntry finds nothing usable there. Expiry is tested at that lookup and not by a timer,
 * so contains() may still report an entry whose time has passed.
 */
#include "app/connection/route/route_config_cache.h"

#include "app/connection/locations/location_title.h"

namespace zelvo {

RouteConfigCache::RouteConfigCache(RouteConnectionConfigService& service, const Clock& clock)
    : service_(service), clock_(clock) {}

const RouteConfigCache::Entry* RouteConfigCache::validEntry(std::int64_t serverId) {
    const auto it = entries_.find(serverId);
    if (it == entries_.end()) return nullptr;
    // The expiry instant itself already counts as expired: an entry valid until 12:00:00 is
    // removed by a lookup at 12:00:00.
    if (it->second.expiresAt && clock_.now() >= *it->second.expiresAt) {
        entries_.erase(it);
        return nullptr;
    }
    return &it->second;
}

QCoro::Task<TunnelConfig> RouteConfigCache::prepareConnectionConfig(ServerEntry entry, std::string localeTag,
                                                                    const AppLocalizations& texts) {
    if (const Entry* cached = validEntry(entry.id)) co_return TunnelConfig(cached->config);

    RouteConfigQuery query;
    query.city = entry.city;
    query.countryCode = entry.code;
    query.mode = entry.mode;
    query.preferredReliabilityTags = entry.reliabilityTags;
    // `texts` is only a reference, so it is read before the wait and not after it.
    query.displayName = !entry.displayLabel.empty() ? entry.displayLabel : locationTitle(entry, texts).toStdString();
    query.locale = std::move(localeTag);

    const auto alive = alive_.token();
    auto generating = service_.generateRouteConnectionConfig(std::move(query));
    RouteConnectionConfig fresh = co_await std::move(generating);
    // If the cache was destroyed during the wait, the caller still gets the configuration and
    // nothing is stored. The entry takes a copy, so the move below leaves it whole.
    if (alive) entries_[entry.id] = Entry{fresh.config, fresh.expiresAt};
    co_return std::move(fresh.config);
}

void RouteConfigCache::drop(std::int64_t serverId) { entries_.erase(serverId); }

void RouteConfigCache::clear() { entries_.clear(); }

bool RouteConfigCache::contains(std::int64_t serverId) const { return entries_.count(serverId) > 0; }

}  // namespace zelvo
