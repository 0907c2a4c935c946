#include "macos/Runner/login/launch_at_startup_channel.h"

#include "engine/core/errors.h"

namespace zelvo {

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
    if (call.method == "launchAtStartupIsEnabled") {
        result.success(loginItem.status() == LoginItemStatus::enabled);
        return;
    }
    if (call.method != "launchAtStartupSetEnabled") {
        result.notImplemented();
        return;
    }
    const EncodableValue* value = call.arguments.get("setEnabledValue");
    const std::optional<bool> wanted = value ? value->asBool() : std::nullopt;
    if (!wanted) {
        result.error("bad_args", "Missing setEnabledValue");
        return;
    }
    const bool enabled = loginItem.status() == LoginItemStatus::enabled;
    try {
        if (*wanted && !enabled) loginItem.registerItem();
        if (!*wanted && enabled) loginItem.unregisterItem();
    } catch (const PlatformError& e) {
        result.error("login_item_failed", e.message());
        return;
    }
    result.success();
}

}  // namespace zelvo
