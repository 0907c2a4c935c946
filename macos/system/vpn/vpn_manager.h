// The program's handle on one system VPN configuration of a network-extension provider, of either
// kind (packet tunnel or transparent proxy). Changes stay in memory until saveToPreferences();
// loadFromPreferences() replaces them with what the system holds. Completions run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/system/core/system_error.h"
#include "macos/system/vpn/vpn_configuration.h"
#include "macos/system/vpn/vpn_connection.h"

namespace zelvo::system {

class VpnSystem;

class VpnManager : public std::enable_shared_from_this<VpnManager> {
public:
    using Completion = std::function<void(std::optional<SystemError> error)>;
    using LoadAllCompletion = std::function<void(std::optional<std::vector<std::shared_ptr<VpnManager>>> managers,
                                                 std::optional<SystemError> error)>;

    // Every saved manager of `kind`, in the system's order; the list may be absent.
    static void loadAllFromPreferences(const std::shared_ptr<VpnSystem>& system, VpnManagerKind kind,
                                       LoadAllCompletion completion);
    // A new manager that the system does not know until it is saved.
    static std::shared_ptr<VpnManager> create(std::shared_ptr<VpnSystem> system, VpnManagerKind kind);

    VpnManager(std::shared_ptr<VpnSystem> system, VpnConfiguration configuration);
    VpnManager(const VpnManager&) = delete;
    VpnManager& operator=(const VpnManager&) = delete;

    VpnManagerKind kind() const { return configuration_.kind; }
    const std::string& identifier() const { return configuration_.identifier; }

    const std::shared_ptr<VpnProtocol>& protocolConfiguration() const { return configuration_.protocolConfiguration; }
    void setProtocolConfiguration(std::shared_ptr<VpnProtocol> protocol) { configuration_.protocolConfiguration = std::move(protocol); }
    const std::optional<std::vector<AppRule>>& appRules() const { return configuration_.appRules; }
    void setAppRules(std::vector<AppRule> rules) { configuration_.appRules = std::move(rules); }
    const std::string& localizedDescription() const { return configuration_.localizedDescription; }
    void setLocalizedDescription(std::string text) { configuration_.localizedDescription = std::move(text); }
    bool isEnabled() const { return configuration_.enabled; }
    void setEnabled(bool enabled) { configuration_.enabled = enabled; }

    VpnConnection& connection() { return connection_; }

    void saveToPreferences(Completion completion);
    void loadFromPreferences(Completion completion);

private:
    std::shared_ptr<VpnSystem> system_;
    VpnConfiguration configuration_;
    VpnConnection connection_;
};

}  // namespace zelvo::system
