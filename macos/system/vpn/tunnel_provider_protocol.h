// The protocol of a network-extension provider: which provider runs the tunnel and the configuration
// handed to it (the provider gets no start options, so everything it needs travels here).
#pragma once

#include <memory>
#include <string>

#include "engine/channels/encodable_value.h"
#include "macos/system/vpn/vpn_protocol.h"

namespace zelvo::system {

class TunnelProviderProtocol : public VpnProtocol {
public:
    std::shared_ptr<VpnProtocol> clone() const override { return std::make_shared<TunnelProviderProtocol>(*this); }

    std::string providerBundleIdentifier;
    EncodableMap providerConfiguration;
    bool includeAllNetworks = false;
    bool excludeLocalNetworks = false;
};

}  // namespace zelvo::system
