// Direct routes for the user's routing exceptions (split tunnelling): private ranges, whole countries,
// domain rules and IP rules leave through a "direct" outbound instead of the tunnel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/connection/tunnel/tunnel_config.h"

namespace zelvo {

// Changes `config` in place; nothing when all three lists are empty. The lists are normalised already
// (AppBypassRules::normalizedFor). IP rules are written in canonical dotted-decimal form.
void applyBypassRouting(TunnelConfig& config, const std::vector<std::string>& countries,
                        const std::vector<std::string>& domainRules, const std::vector<std::string>& ipRules);

// "*.example.com" and "example.com" give "domain:example.com"; prefixed rules stay as they are.
std::string toDirectDomainRule(std::string_view rule);

}  // namespace zelvo
