#include "engine/host/plugin_registry.h"

#include "engine/core/errors.h"

namespace zelvo {

PluginRegistry::PluginRegistry(std::shared_ptr<BinaryMessenger> messenger) : messenger_(std::move(messenger)) {}

PluginRegistrar& PluginRegistry::registrarForPlugin(const std::string& key) {
    if (key.empty()) throw StateError("a plugin needs a registration key");
    // A new key inserts a null slot, which marks the first ask. Registrars live on the heap, so
    // returned references stay valid as the map grows.
    auto& slot = registrars_[key];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(key, messenger_);
        order_.push_back(key);
    }
    return *slot;
}

}  // namespace zelvo
