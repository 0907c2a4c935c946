/*
 * Stores the plugin's key and its share of the messenger.
 */
#include "engine/host/plugin_registrar.h"

namespace zelvo {

PluginRegistrar::PluginRegistrar(std::string key, std::shared_ptr<BinaryMessenger> messenger)
    : key_(std::move(key)), messenger_(std::move(messenger)) {}

}  // namespace zelvo
