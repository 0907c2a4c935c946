// The list of IPv4 routes that bypass the native VPN (`excludedIpv4Routes` of the start).
#pragma once

#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/connection/routes/routing_choices.h"
#include "app/connection/tunnel/tunnel_settings.h"

namespace zelvo {

class BypassHostResolver;

// The service's fixed /32, then the /32 routes of its own hosts, host by host.
QCoro::Task<std::vector<std::string>> builtInExcludedRoutes(const TunnelSettings& settings, BypassHostResolver& resolver);

// Empty when the built-in routes, the countries, the domain rules and the IP rules are all empty;
// else the built-in routes and the countries' blocks merged with the user's (and the selected
// services') rules: canonical "a.b.c.d/n", unique, sorted, never over a protected resolver.
// `settings` and `resolver` must outlive the task.
QCoro::Task<std::vector<std::string>> buildExcludedIpv4Routes(RoutingChoices choices, const TunnelSettings& settings,
                                                              BypassHostResolver& resolver);

}  // namespace zelvo
