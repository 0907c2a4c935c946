// The per-application policy of a VPN start (the appBypassPolicy argument: `enabled`, `mode`,
// `apps`): whether it asks for the transparent app proxy, and the packet tunnel's application rules.
#pragma once

#include <string>

#include "engine/channels/channel_arguments.h"
#include "macos/system/vpn/vpn_manager.h"

namespace zelvo {

class AppBypassPolicy {
public:
    // True for an enabled policy in mode "bypassSelected" with at least one application (all text).
    static bool shouldUseTransparentProxy(const ChannelArguments& policy);
    // Sets the packet-tunnel manager's application rules: none for an absent or disabled policy, one
    // per application for "vpnOnlySelected". Throws SystemError of the VpnChannel domain: 3001 for a
    // malformed policy, 3002 for another mode, 3003 for an invalid bundle identifier.
    static void applyTo(const ChannelArguments& policy, system::VpnManager& manager);
    // Two or more dot-separated parts, each an ASCII letter followed by ASCII letters, digits or "_".
    static bool isValidBundleIdentifier(const std::string& identifier);
};

}  // namespace zelvo
