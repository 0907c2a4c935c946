/*
 * Reads and changes the login-launch state through method calls on one channel. enable and disable
 * both end in setEnabled, which asks for the present state and sends a change when it differs.
 * setup must have given a non-empty app name before a change, while isEnabled works without it.
 */
#include "app/shell/services/launch_at_startup.h"

#include <string_view>

#include "contracts/launch_at_login_contract.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace launch_contract = contracts::launch_at_login;
// The header spells the channel name out without including the contract; this stops the build if
// the two drift apart.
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
    auto asking = channel_.invokeMethod(launch_contract::method::kIsEnabled);
    const EncodableValue answer = co_await std::move(asking);
    // A missing or other answer says nothing about the state: it is not read as "off".
    const std::optional<bool> enabled = answer.asBool();
    // Throwing also stops setEnabled before it sends a change based on an unknown state.
    if (!enabled) throw FormatError("the launch-at-login state is not a bool: " + answer.debugText());
    co_return *enabled;
}

QCoro::Task<> LaunchAtStartup::setEnabled(bool enabled) {
    if (!isSetUp()) throw StateError("launch at login is not set up");
    auto reading = isEnabled();
    const bool current = co_await std::move(reading);
    // Enabling what is already enabled costs one query and sends no change.
    if (current == enabled) co_return;
    EncodableMap arguments;
    arguments.set(EncodableValue(launch_contract::arg::kSetEnabledValue), EncodableValue(enabled));
    auto changing = channel_.invokeMethod(launch_contract::method::kSetEnabled, EncodableValue(std::move(arguments)));
    co_await std::move(changing);
}

}  // namespace zelvo
