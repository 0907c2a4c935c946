/*
 * Turns one host text into bypass routes, each covering a single IPv4 address. Both public calls
 * share lookup() and differ only in whether it may log the name. Blank text, a failed lookup and a
 * timed-out one all give an empty list instead of an exception, so the result alone does not tell
 * them apart.
 */
#include "app/connection/routes/bypass_host_resolver.h"

#include "app/connection/routes/host_resolver.h"
#include "app/connection/routes/ipv4_route.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/async/outcome.h"
#include "engine/async/with_timeout.h"
#include "engine/core/logger.h"

namespace zelvo {

QCoro::Task<std::vector<std::string>> BypassHostResolver::resolve(std::string text) {
    auto routes = lookup(std::move(text), true);
    co_return co_await std::move(routes);
}

QCoro::Task<std::vector<std::string>> BypassHostResolver::resolveWithoutLogging(std::string text) {
    auto routes = lookup(std::move(text), false);
    co_return co_await std::move(routes);
}

QCoro::Task<std::vector<std::string>> BypassHostResolver::lookup(std::string text, bool logNames) {
    const std::string name(trim(text));
    if (name.empty()) co_return std::vector<std::string>{};
    if (const auto literal = parseIpv4Address(name)) co_return std::vector<std::string>{formatIpv4Address(*literal) + "/32"};

    // withTimeout logs a late failure with this text, so it names the host only where names are logged.
    const std::string what = logNames ? "lookup of " + name : "lookup of a server address";
    // settle lies outside withTimeout, so an elapsed limit arrives as a failed outcome, just like
    // an error of the resolver.
    auto limited = settle(withTimeout(resolver_.lookupIpv4(name), limit_, scheduler_, what));
    const auto looked = co_await std::move(limited);
    if (!looked.ok()) {
        // Without name logging a failure leaves no line here, and the empty list is its only sign.
        if (logNames)
            Log::warning("XrayService",
                         "⚠️ Could not resolve " + name + " for bypass routing: " + describe(looked.error()).textForm);
        co_return std::vector<std::string>{};
    }
    std::vector<std::string> routes;
    for (const auto address : looked.value()) routes.push_back(formatIpv4Address(address) + "/32");
    if (logNames && !routes.empty()) {
        std::string joined;
        for (const auto& route : routes) joined += (joined.empty() ? "" : ", ") + route;
        Log::info("XrayService", "🔍 Resolved " + name + " → " + joined + " (bypass routes)");
    }
    co_return routes;
}

}  // namespace zelvo
