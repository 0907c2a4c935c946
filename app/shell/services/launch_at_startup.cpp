#include "app/shell/services/launch_at_startup.h"

#include <string_view>

#include "contracts/launch_at_login_contract.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace launch_contract = contracts::launch_at_login;
static_assert(std::string_view(LaunchAtStartup::kChannelName) == launch_contract::kChannel);

std::unique_ptr<LaunchAtStartup> LaunchAtStartup::createDefault(AppContext& context) {
    if (!context.messenger) throw StateError("launch at login needs the app's channel messenger");
    return std::make_unique<LaunchAtStartup>(context.messenger);
}

LaunchAtStartup::LaunchAtStartup(std::shared_ptr<BinaryMessenger> messenger)
    : channel_(kChannelName, std::move(messenger)) {}

void LaunchAtStartup::setup(std::string appName, std::string appPath) {
    appName_ = std::move(appName);
    appPath_ = std::move(appPath);
}

QCoro::Task<bool> LaunchAtStartup::isEnabled() {
    const EncodableValue answer = co_await channel_.invokeMethod(launch_contract::method::kIsEnabled);
    // Anything but a bool counts as not enabled.
    co_return answer.asBool().value_or(false);
}

QCoro::Task<> LaunchAtStartup::setEnabled(bool enabled) {
    if (!isSetUp()) throw StateError("launch at login is not set up");
    const bool current = co_await isEnabled();
    if (current == enabled) co_return;
    EncodableMap arguments;
    arguments.set(EncodableValue(launch_contract::arg::kSetEnabledValue), EncodableValue(enabled));
    co_await channel_.invokeMethod(launch_contract::method::kSetEnabled, EncodableValue(std::move(arguments)));
}

}  // namespace zelvo
