#include "macos/Runner/login/launch_at_startup_channel.h"

#include "contracts/launch_at_login_contract.h"
#include "engine/channels/channel_arguments.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace contract = contracts::launch_at_login;
using system::LoginItemStatus;

void LaunchAtStartupChannel::setup(const std::shared_ptr<BinaryMessenger>& messenger,
                                   std::shared_ptr<system::LoginItemService> loginItem) {
    MethodChannel channel(kChannelName, messenger);
    channel.setMethodCallHandler([loginItem](const MethodCall& call, std::shared_ptr<MethodResult> result) {
        handle(*loginItem, call, *result);
    });
}

void LaunchAtStartupChannel::handle(system::LoginItemService& loginItem, const MethodCall& call,
                                    MethodResult& result) {
    if (call.method == contract::method::kIsEnabled) {
        try {
            result.success(loginItem.status() == LoginItemStatus::enabled);
        } catch (const PlatformError& e) {
            result.error(contract::error::kLoginItemFailed, e.message());
        }
        return;
    }
    if (call.method != contract::method::kSetEnabled) {
        result.notImplemented();
        return;
    }
    // Only a map from text to values is an argument map: one key of another type refuses it whole.
    const std::optional<bool> wanted =
        ChannelArguments::textKeyed(call.arguments).boolean(contract::arg::kSetEnabledValue);
    if (!wanted) {
        result.error(contract::error::kBadArgs, "Missing setEnabledValue");
        return;
    }
    try {
        // A registration that cannot be read is replaced when switched on and removed when switched
        // off, which repairs it where the system lets us.
        std::optional<bool> enabled;
        try {
            enabled = loginItem.status() == LoginItemStatus::enabled;
        } catch (const PlatformError&) {
        }
        if (*wanted && enabled != true) loginItem.registerItem();
        if (!*wanted && enabled != false) loginItem.unregisterItem();
    } catch (const PlatformError& e) {
        result.error(contract::error::kLoginItemFailed, e.message());
        return;
    }
    result.success();
}

}  // namespace zelvo
