// The connection of one VPN manager: its live status and the start and stop requests. Before the
// manager is saved the status is invalid and a start is refused.
#pragma once

#include <memory>
#include <string>

#include "macos/system/vpn/vpn_status.h"

namespace zelvo::system {

class VpnSystem;

class VpnConnection {
public:
    VpnConnection(std::shared_ptr<VpnSystem> system, const std::string* identifier)
        : system_(std::move(system)), identifier_(identifier) {}

    VpnStatus status() const;
    // Starts without options. Throws SystemError when the system refuses.
    void startVPNTunnel();
    void stopVPNTunnel();

private:
    std::shared_ptr<VpnSystem> system_;
    const std::string* identifier_;  // the owning manager's, which outlives this object
};

}  // namespace zelvo::system
