/*
 * Forwards status, start and stop to the system under the manager's identifier, read afresh at
 * each call, so a connection made before the first save works after it.
 */
#include "macos/system/vpn/vpn_connection.h"

#include "macos/system/vpn/vpn_system.h"

namespace zelvo::system {

VpnStatus VpnConnection::status() const {
    if (identifier_->empty()) return vpn_status::invalid;
    return system_->status(*identifier_);
}

void VpnConnection::startVPNTunnel() {
    if (identifier_->empty())
        throw SystemError::withDescription("VpnSystem", 1, "The VPN configuration has not been saved");
    system_->startTunnel(*identifier_);
}

void VpnConnection::stopVPNTunnel() {
    if (!identifier_->empty()) system_->stopTunnel(*identifier_);
}

}  // namespace zelvo::system
