#include "app/connection/routes/excluded_routes_builder.h"

#include <algorithm>
#include <unordered_set>

#include "app/connection/routes/bypass_host_resolver.h"
#include "app/connection/routes/ipv4_route.h"
#include "app/routing/bypass_rule_checks.h"

namespace zelvo {

namespace {

std::pair<std::uint32_t, std::int64_t> sortKey(std::string_view route) {
    const auto slash = route.find('/');
    const auto address = parseIpv4Address(route.substr(0, slash));
    std::int64_t prefix = 0;
    if (slash != std::string_view::npos) prefix = parseLooseInteger(route.substr(slash + 1)).value_or(0);
    return {address.value_or(0), prefix};
}

}  // namespace

QCoro::Task<std::vector<std::string>> ExcludedRoutesBuilder::merge(std::vector<std::string> routes,
                                                                   std::vector<std::string> domainRules,
                                                                   std::vector<std::string> ipRules,
                                                                   BypassHostResolver& resolver) const {
    std::vector<std::string> merged;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string_view text) {
        if (auto route = normalizeIpv4Cidr(text); route && seen.insert(*route).second) merged.push_back(std::move(*route));
    };
    for (const auto& route : routes) add(route);
    for (const auto& rule : ipRules) add(rule);
    for (const auto& rule : domainRules) {
        const std::string host = normalizeBypassHost(rule);
        if (host.empty()) continue;
        for (const auto& route : co_await resolver.resolve(host)) add(route);
    }
    // Runs after the last lookup so that resolved addresses are filtered as well. A /0 route
    // contains every address and goes as soon as one resolver is readable.
    std::erase_if(merged, [this](const std::string& route) { return !keepsProtectedDns(route); });
    std::stable_sort(merged.begin(), merged.end(),
                     [](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
    co_return merged;
}

std::strong_ordering ExcludedRoutesBuilder::compare(std::string_view a, std::string_view b) {
    return sortKey(a) <=> sortKey(b);
}

bool ExcludedRoutesBuilder::keepsProtectedDns(std::string_view route) const {
    for (const auto& resolver : protectedIpv4Resolvers_) {
        // A resolver text that is not IPv4 has no bearing on the result.
        const auto address = parseIpv4Address(resolver);
        if (address && cidrContainsAddress(route, *address)) return false;
    }
    return true;
}

}  // namespace zelvo
