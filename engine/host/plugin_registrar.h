// What one plugin gets from the engine when it registers: its key and the program's side of the
// channels, on which it sets up its own method channels.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "engine/channels/binary_messenger.h"

namespace zelvo {

class PluginRegistrar {
public:
    PluginRegistrar(std::string key, std::shared_ptr<BinaryMessenger> messenger);
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    const std::string& key() const { return key_; }
    std::shared_ptr<BinaryMessenger> messenger() const { return messenger_; }

    // The plugin's service, left here for the program to hand to App; one per type, a later publish
    // replaces it.
    template <class T>
    void publish(std::shared_ptr<T> service) {
        services_[std::type_index(typeid(T))] = std::move(service);
    }
    // The service published as T, or null.
    template <class T>
    std::shared_ptr<T> published() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    std::string key_;
    std::shared_ptr<BinaryMessenger> messenger_;
    std::map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace zelvo
