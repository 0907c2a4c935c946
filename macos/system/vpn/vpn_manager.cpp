/*
 * Passes a manager's configuration between memory and the VpnSystem. The identifier ties the two
 * sides together: it is empty in a created manager, set by the first successful save, and needed
 * for a load. Answers come back through completions, and a failed save or load leaves the
 * manager's configuration as it was.
 */
#include "macos/system/vpn/vpn_manager.h"

#include "engine/async/main_thread.h"
#include "macos/system/vpn/vpn_system.h"

namespace zelvo::system {

void VpnManager::loadAllFromPreferences(const std::shared_ptr<VpnSystem>& system, VpnManagerKind kind,
                                        LoadAllCompletion completion) {
    system->loadAll(kind, [system, completion = std::move(completion)](
                              std::optional<std::vector<VpnConfiguration>> configurations,
                              std::optional<SystemError> error) {
        // An absent list without an error stays absent, so the caller can tell it from an empty
        // list of managers.
        if (error || !configurations) return completion(std::nullopt, std::move(error));
        std::vector<std::shared_ptr<VpnManager>> managers;
        managers.reserve(configurations->size());
        for (auto& configuration : *configurations)
            managers.push_back(std::make_shared<VpnManager>(system, std::move(configuration)));
        completion(std::move(managers), std::nullopt);
    });
}

std::shared_ptr<VpnManager> VpnManager::create(std::shared_ptr<VpnSystem> system, VpnManagerKind kind) {
    VpnConfiguration configuration;
    configuration.kind = kind;
    return std::make_shared<VpnManager>(std::move(system), std::move(configuration));
}

// The connection points at the identifier inside configuration_, so configuration_ must be
// declared before connection_, and copying a manager is deleted.
VpnManager::VpnManager(std::shared_ptr<VpnSystem> system, VpnConfiguration configuration)
    : system_(std::move(system)), configuration_(std::move(configuration)), connection_(system_, &configuration_.identifier) {}

// The completion holds a shared_ptr to this manager, which keeps it alive until the answer; the
// manager must therefore already be owned by a shared_ptr.
void VpnManager::saveToPreferences(Completion completion) {
    // The system keeps its own copy: later changes to this manager stay unsaved until the next save.
    system_->save(configuration_.deepCopy(), [self = shared_from_this(), completion = std::move(completion)](
                                                 std::string identifier, std::optional<SystemError> error) {
        if (!error) self->configuration_.identifier = std::move(identifier);
        completion(std::move(error));
    });
}

void VpnManager::loadFromPreferences(Completion completion) {
    if (configuration_.identifier.empty()) {
        // Posted rather than called here, so that this failure also arrives after the call has
        // returned, like an answer from the system.
        detail::postToMainThread([completion = std::move(completion)] {
            completion(SystemError::withDescription("VpnSystem", 1, "The VPN configuration has not been saved"));
        });
        return;
    }
    system_->load(configuration_.identifier, [self = shared_from_this(), completion = std::move(completion)](
                                                 std::optional<VpnConfiguration> configuration,
                                                 std::optional<SystemError> error) {
        // Assigns into the same object, so the connection's pointer stays valid and sees the
        // loaded identifier.
        if (!error && configuration) self->configuration_ = std::move(*configuration);
        completion(std::move(error));
    });
}

}  // namespace zelvo::system
