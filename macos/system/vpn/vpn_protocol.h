// The protocol configuration of a system VPN configuration. Saved configurations of other programs
// carry protocols of other kinds; only TunnelProviderProtocol (derived) belongs to a network extension.
#pragma once

#include <memory>
#include <string>

namespace zelvo::system {

class VpnProtocol {
public:
    virtual ~VpnProtocol() = default;
    virtual std::shared_ptr<VpnProtocol> clone() const { return std::make_shared<VpnProtocol>(*this); }

    std::string serverAddress;
};

}  // namespace zelvo::system
