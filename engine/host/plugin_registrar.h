// What one plugin gets from the engine when it registers: its key and the program's side of the
// channels, on which it sets up its own method channels.
#pragma once

#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"

namespace zelvo {

class PluginRegistrar {
public:
    PluginRegistrar(std::string key, std::shared_ptr<BinaryMessenger> messenger);
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    const std::string& key() const { return key_; }
    std::shared_ptr<BinaryMessenger> messenger() const { return messenger_; }

private:
    std::string key_;
    std::shared_ptr<BinaryMessenger> messenger_;
};

}  // namespace zelvo
