// Hands out one registrar per plugin key and remembers the order in which plugins registered.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/channels/binary_messenger.h"
#include "engine/host/plugin_registrar.h"

namespace zelvo {

class PluginRegistry {
public:
    // `messenger` is the program's side of the channels, given to every registrar.
    explicit PluginRegistry(std::shared_ptr<BinaryMessenger> messenger);
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    // The registrar for `key`, made on the first ask; a later ask gets the same one.
    // StateError for an empty key.
    PluginRegistrar& registrarForPlugin(const std::string& key);
    bool hasPlugin(const std::string& key) const { return registrars_.count(key) != 0; }
    // Keys in the order of their first registration.
    const std::vector<std::string>& registeredKeys() const { return order_; }
    // The service the plugin `key` published as T; null when the plugin or the service is absent.
    template <class T>
    std::shared_ptr<T> service(const std::string& key) const {
        auto it = registrars_.find(key);
        return it == registrars_.end() ? nullptr : it->second->template published<T>();
    }

private:
    std::shared_ptr<BinaryMessenger> messenger_;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
    std::vector<std::string> order_;
};

}  // namespace zelvo
