// The built-in tunnel-core configuration: four local inbounds, the fallback server, the fragment and
// DNS outbounds, the stats api, the protected DNS and the routing every start builds on.
#pragma once

#include "app/connection/tunnel/tunnel_config.h"
#include "app/connection/tunnel/tunnel_settings.h"

namespace zelvo {

// A fresh document on every call.
TunnelConfig defaultTunnelConfig(const TunnelSettings& settings);

}  // namespace zelvo
