/*
 * Checks that a registry creates one registrar at the first request for a key, returns that same
 * object for later requests, and gives its registrars the messenger it was built with.
 */
#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/host/plugin_registry.h"

namespace zelvo {
namespace {

// Drops messages and handlers: the test compares the messenger's pointer and sends nothing.
class NullMessenger : public BinaryMessenger {
public:
    void send(const std::string&, ByteBuffer, BinaryReply) override {}
    void setMessageHandler(const std::string&, BinaryMessageHandler) override {}
};

TEST(PluginRegistryTest, OneRegistrarPerKeyInTheOrderOfFirstRegistration) {
    auto messenger = std::make_shared<NullMessenger>();
    PluginRegistry registry(messenger);
    PluginRegistrar& dialogs = registry.registrarForPlugin("FileSelectorPlugin");
    PluginRegistrar& keychain = registry.registrarForPlugin("KeychainPlugin");
    PluginRegistrar& again = registry.registrarForPlugin("FileSelectorPlugin");
    registry.registrarForPlugin("WindowManagerPlugin");

    // The references were taken before further keys were added, so registrars must keep their
    // addresses as the registry grows.
    EXPECT_EQ(&again, &dialogs);
    EXPECT_NE(&keychain, &dialogs);
    EXPECT_EQ(dialogs.key(), "FileSelectorPlugin");
    EXPECT_EQ(keychain.messenger(), messenger);
    EXPECT_EQ(registry.registeredKeys(),
              (std::vector<std::string>{"FileSelectorPlugin", "KeychainPlugin", "WindowManagerPlugin"}));
    EXPECT_TRUE(registry.hasPlugin("KeychainPlugin"));
    // Keys are matched whole, not by prefix.
    EXPECT_FALSE(registry.hasPlugin("Keychain"));
    EXPECT_THROW(registry.registrarForPlugin(""), StateError);
    // The refused empty key left no entry: the count is still 3.
    EXPECT_EQ(registry.registeredKeys().size(), 3u);
}

}  // namespace
}  // namespace zelvo
