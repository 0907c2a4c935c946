/*
 * Turns the text of one bypass rule into /32 routes, one for each IPv4 address found. A literal
 * address is answered at once, and a name goes through a lookup bounded by limit_. A failed or
 * late lookup is logged and gives an empty list, which the caller cannot tell from a name without
 * addresses.
 */
#include "app/connection/bypass_host_resolver.h"

#include "app/connection/host_resolver.h"
#include "app/connection/ipv4_route.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/async/with_timeout.h"
#include "engine/core/logger.h"

namespace zelvo {

QCoro::Task<std::vector<std::string>> BypassHostResolver::resolve(std::string text) {
    const std::string name(trimRuleText(text));
    if (name.empty()) co_return std::vector<std::string>{};
    if (const auto literal = parseIpv4Address(name)) co_return std::vector<std::string>{formatIpv4Address(*literal) + "/32"};

    std::vector<std::uint32_t> addresses;
    std::exception_ptr failure;
    try {
        addresses = co_await withTimeout(resolver_.lookupIpv4(name), limit_, scheduler_, "lookup of " + name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Log::warning("XrayService", "⚠️ Could not resolve " + name + " for bypass routing: " + describe(failure).textForm);
        co_return std::vector<std::string>{};
    }
    std::vector<std::string> routes;
    for (const auto address : addresses) routes.push_back(formatIpv4Address(address) + "/32");
    // A lookup that succeeds with no addresses returns an empty list without logging.
    if (!routes.empty()) {
        std::string joined;
        for (const auto& route : routes) joined += (joined.empty() ? "" : ", ") + route;
        Log::info("XrayService", "🔍 Resolved " + name + " → " + joined + " (bypass routes)");
    }
    co_return routes;
}

}  // namespace zelvo
