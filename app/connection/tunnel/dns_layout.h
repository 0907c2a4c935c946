// The DNS layout every started configuration gets: DNS queries go to the protected resolvers through
// the tunnel, and the local DNS inbound forwards to the first of them.
#pragma once

#include "app/connection/tunnel/tunnel_config.h"
#include "app/connection/tunnel/tunnel_settings.h"

namespace zelvo {

// Changes `config` in place. Applying it twice gives the same document as applying it once. Sections
// of an unexpected shape are replaced, never a failure.
void applyDnsLayout(TunnelConfig& config, const TunnelSettings& settings);

}  // namespace zelvo
