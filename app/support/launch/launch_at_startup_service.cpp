#include "app/support/launch/launch_at_startup_service.h"

#include "app/shell/services/launch_at_startup.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"

namespace zelvo {

LaunchAtStartupService::LaunchAtStartupService(LaunchAtStartup& facility, std::string appName, std::string appPath)
    : facility_(facility) {
    facility_.setup(std::move(appName), std::move(appPath));
}

QCoro::Task<> LaunchAtStartupService::enable() { return facility_.enable(); }
QCoro::Task<> LaunchAtStartupService::disable() { return facility_.disable(); }
QCoro::Task<bool> LaunchAtStartupService::isEnabled() { return facility_.isEnabled(); }

QCoro::Task<LaunchAtStartupStatus> LaunchAtStartupController::setEnabled(bool enabled) {
    auto steps = [this, enabled]() -> QCoro::Task<bool> {
        auto changing = enabled ? service_.enable() : service_.disable();
        co_await std::move(changing);
        auto reading = service_.isEnabled();
        const bool actual = co_await std::move(reading);
        co_return actual;
    };
    auto running = steps();
    auto outcome = co_await settle(std::move(running));
    if (outcome.ok()) {
        const bool actual = outcome.value();
        co_return LaunchAtStartupStatus{true, actual == enabled, actual, actual == enabled ? "" : kVerificationFailed};
    }
    auto querying = queryStatus();
    const LaunchAtStartupStatus fresh = co_await std::move(querying);
    co_return LaunchAtStartupStatus{true, false, fresh.ok && fresh.enabled, describe(outcome.error()).textForm};
}

QCoro::Task<LaunchAtStartupStatus> LaunchAtStartupController::queryStatus() {
    auto reading = service_.isEnabled();
    auto outcome = co_await settle(std::move(reading));
    if (outcome.ok()) co_return LaunchAtStartupStatus{true, true, outcome.value(), ""};
    co_return LaunchAtStartupStatus{true, false, false, describe(outcome.error()).textForm};
}

}  // namespace zelvo
