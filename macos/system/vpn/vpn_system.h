// The system side of the VPN configurations: the saved configurations of every program, and the
// connection of each. The program reaches it only through VpnManager and VpnConnection.
//
// Every completion runs later on the main thread, never inside the call, so the program's state is
// only ever touched from one thread. status(), startTunnel() and stopTunnel() answer at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "macos/system/core/system_error.h"
#include "macos/system/vpn/vpn_configuration.h"
#include "macos/system/vpn/vpn_status.h"

namespace zelvo::system {

class VpnSystem {
public:
    // The list is absent when the system has none to give (which is not an error).
    using LoadAllCompletion =
        std::function<void(std::optional<std::vector<VpnConfiguration>> configurations, std::optional<SystemError> error)>;
    using SaveCompletion = std::function<void(std::string identifier, std::optional<SystemError> error)>;
    using LoadCompletion = std::function<void(std::optional<VpnConfiguration> configuration, std::optional<SystemError> error)>;

    virtual ~VpnSystem() = default;

    // Every saved configuration of `kind`, of any provider, in the system's order.
    virtual void loadAll(VpnManagerKind kind, LoadAllCompletion completion) = 0;
    // Saves a new configuration (empty identifier: the system gives one) or replaces a saved one.
    virtual void save(VpnConfiguration configuration, SaveCompletion completion) = 0;
    // The saved configuration with this identifier.
    virtual void load(const std::string& identifier, LoadCompletion completion) = 0;

    // The connection status of a saved configuration; invalid for an unknown one.
    virtual VpnStatus status(const std::string& identifier) = 0;
    // Asks the system to start the tunnel; throws SystemError when it refuses.
    virtual void startTunnel(const std::string& identifier) = 0;
    virtual void stopTunnel(const std::string& identifier) = 0;
};

}  // namespace zelvo::system
