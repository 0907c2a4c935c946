/*
 * Names the manager kinds and copies configurations, cloning the protocol because a plain copy
 * would share it through the same pointer.
 */
#include "macos/system/vpn/vpn_configuration.h"

namespace zelvo::system {

const char* vpnManagerKindName(VpnManagerKind kind) {
    return kind == VpnManagerKind::tunnelProvider ? "tunnelProvider" : "transparentProxy";
}

VpnConfiguration VpnConfiguration::deepCopy() const {
    VpnConfiguration copy = *this;
    if (protocolConfiguration) copy.protocolConfiguration = protocolConfiguration->clone();
    return copy;
}

}  // namespace zelvo::system
