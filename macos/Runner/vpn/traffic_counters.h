// The VPN's traffic so far, for getTrafficStats: the app proxy's own counters from the app group's
// shared defaults while it is live, else the byte counters of the packet tunnel's interface (a "utun"
// interface carrying 10.5.5.2). Never fails; nothing is kept between calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/channels/encodable_value.h"
#include "macos/system/app_group/app_group_containers.h"
#include "macos/system/interfaces/interface_addresses.h"

namespace zelvo {

class TrafficCounters {
public:
    static inline const std::string appProxyTrafficReceivedKey = "macosAppProxyTrafficReceivedBytes";
    static inline const std::string appProxyTrafficSentKey = "macosAppProxyTrafficSentBytes";
    static inline const std::string appProxyTrafficActiveKey = "macosAppProxyTrafficActive";
    static inline const std::string appProxyTrafficUpdatedAtKey = "macosAppProxyTrafficUpdatedAtUnix";

    TrafficCounters(std::shared_ptr<system::AppGroupContainers> appGroups, std::string appGroup,
                    std::shared_ptr<system::InterfaceAddresses> interfaces);

    // {receivedBytes, sentBytes}, both int64 and never negative.
    EncodableMap readTunnelTrafficStats() const;
    // The app proxy's counters, only while it says it is active with a positive time stamp. The four
    // keys come from one read of the shared defaults, so they belong to one write of the extension.
    std::optional<EncodableMap> readAppProxyTrafficStats() const;

private:
    std::shared_ptr<system::AppGroupContainers> appGroups_;
    std::string appGroup_;
    std::shared_ptr<system::InterfaceAddresses> interfaces_;
};

}  // namespace zelvo
