// What the system keeps of one saved VPN configuration. Managers (VpnManager) are the program's view
// of it; the system side (VpnSystem) stores it and runs its connection.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/system/vpn/app_rule.h"
#include "macos/system/vpn/vpn_protocol.h"

namespace zelvo::system {

// The two manager classes of network extensions: a packet tunnel or a transparent app proxy.
enum class VpnManagerKind { tunnelProvider, transparentProxy };

const char* vpnManagerKindName(VpnManagerKind kind);

struct VpnConfiguration {
    std::string identifier;  // given by the system on the first save; empty before
    VpnManagerKind kind = VpnManagerKind::tunnelProvider;
    std::shared_ptr<VpnProtocol> protocolConfiguration;
    std::optional<std::vector<AppRule>> appRules;  // packet tunnels only; none when never set
    std::string localizedDescription;
    bool enabled = false;

    // A copy that shares nothing with this one (the protocol is cloned).
    VpnConfiguration deepCopy() const;
};

}  // namespace zelvo::system
