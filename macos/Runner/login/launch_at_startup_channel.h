// The native side of the channel "launch_at_startup": whether the program starts when the user logs
// in, read from and changed on the system's login item of the program itself.
//
//   launchAtStartupIsEnabled                       -> true exactly when the item is enabled
//   launchAtStartupSetEnabled {setEnabledValue: b} -> nothing; "bad_args" / "Missing setEnabledValue"
//                                                     or "login_item_failed" / the system's text
//
// Waiting for the user's approval counts as not enabled. No system call is made when the item already
// is as asked.
#pragma once

#include <memory>

#include "contracts/launch_at_login_contract.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/method_channel.h"
#include "macos/system/login_items/login_item_service.h"

namespace zelvo {

class LaunchAtStartupChannel {
public:
    static constexpr const char* kChannelName = contracts::launch_at_login::kChannel;

    // Installs the handler on `messenger` (the program's side); the handler keeps `loginItem` alive.
    static void setup(const std::shared_ptr<BinaryMessenger>& messenger,
                      std::shared_ptr<system::LoginItemService> loginItem);

    static void handle(system::LoginItemService& loginItem, const MethodCall& call, MethodResult& result);
};

}  // namespace zelvo
