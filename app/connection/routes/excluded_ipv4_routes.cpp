/*
 * Gathers the routes that stay outside the native VPN and passes them to ExcludedRoutesBuilder for
 * cleaning and sorting. The built-in hosts are looked up first, the country blocks are appended,
 * and the builder then resolves the domain rules. Lookups run one after another, so a start takes
 * longer with more hosts.
 */
#include "app/connection/routes/excluded_ipv4_routes.h"

#include <algorithm>

#include "app/connection/routes/bypass_host_resolver.h"
#include "app/connection/routes/country_bypass_cidrs.h"
#include "app/connection/routes/excluded_routes_builder.h"
#include "app/connection/routes/ipv4_route.h"
#include "engine/core/logger.h"

namespace zelvo {

QCoro::Task<std::vector<std::string>> builtInExcludedRoutes(const TunnelSettings& settings, BypassHostResolver& resolver) {
    std::vector<std::string> routes;
    auto add = [&routes](std::string route) {
        // A linear search keeps the order of first appearance, and two hosts that share an address
        // give one route.
        if (std::find(routes.begin(), routes.end(), route) == routes.end()) routes.push_back(std::move(route));
    };
    if (auto fixed = normalizeIpv4Cidr(settings.excludedFixedRoute)) add(std::move(*fixed));
    for (const auto& host : settings.excludedHosts) {
        for (auto& route : co_await resolver.resolve(host)) add(std::move(route));
    }
    co_return routes;
}

// The choices are taken by value because they are read after the first await, when a caller's
// temporary could be gone.
QCoro::Task<std::vector<std::string>> buildExcludedIpv4Routes(RoutingChoices choices, const TunnelSettings& settings,
                                                              BypassHostResolver& resolver) {
    std::vector<std::string> routes = co_await builtInExcludedRoutes(settings, resolver);
    const auto& countries = choices.bypassCountries;
    const auto domains = effectiveBypassDomains(choices);
    const auto ipRules = effectiveBypassIpRules(choices);
    if (routes.empty() && countries.empty() && domains.empty() && ipRules.empty()) co_return std::vector<std::string>{};

    const auto countryBlocks = countryBypassCidrs(countries);
    routes.insert(routes.end(), countryBlocks.begin(), countryBlocks.end());
    // merge reads the builder's resolver list after its own awaits, so the builder is a named
    // local that lives in this coroutine's frame until the result is in.
    const ExcludedRoutesBuilder builder(settings.ipv4Resolvers());
    auto merged = co_await builder.merge(std::move(routes), domains, ipRules, resolver);
    if (!merged.empty())
        Log::info("XrayService", "🌐 macOS split routing exclusions prepared: " + std::to_string(merged.size()) +
                                     " IPv4 routes");
    co_return merged;
}

}  // namespace zelvo
