/*
 * Turns launch-at-login changes and queries into status values. The controller hands a copy of its
 * service to free coroutines, which call the facility through it. A change is awaited first, then
 * the state is read back and compared with the request. Failures are caught as outcomes and end up
 * as the status's error text.
 */
#include "app/support/launch/launch_at_startup_service.h"

#include "app/shell/services/launch_at_startup.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"

namespace zelvo {

LaunchAtStartupService::LaunchAtStartupService(LaunchAtStartup& facility, std::string appName, std::string appPath)
    : facility_(facility) {
    // Copies of the service share the facility and do not repeat this setup, because only this
    // constructor performs it.
    facility_.setup(std::move(appName), std::move(appPath));
}

QCoro::Task<> LaunchAtStartupService::enable() { return facility_.enable(); }
QCoro::Task<> LaunchAtStartupService::disable() { return facility_.disable(); }
QCoro::Task<bool> LaunchAtStartupService::isEnabled() { return facility_.isEnabled(); }

namespace {

// Both steps take the service by value, a handle on the program's facility: the controller belongs to
// the settings screen, which may close while the system is asked.
QCoro::Task<LaunchAtStartupStatus> queryWith(LaunchAtStartupService service) {
    auto reading = service.isEnabled();
    auto outcome = co_await settle(std::move(reading));
    if (outcome.ok()) co_return LaunchAtStartupStatus{true, true, outcome.value(), ""};
    co_return LaunchAtStartupStatus{true, false, false, describe(outcome.error()).textForm};
}

QCoro::Task<bool> changeAndReadBack(LaunchAtStartupService service, bool enabled) {
    auto changing = enabled ? service.enable() : service.disable();
    co_await std::move(changing);
    // The reading starts only after the change has finished; started earlier, it could report the
    // old state and fail the comparison.
    auto reading = service.isEnabled();
    const bool actual = co_await std::move(reading);
    co_return actual;
}

QCoro::Task<LaunchAtStartupStatus> setWith(LaunchAtStartupService service, bool enabled) {
    // One settle covers both steps, so a failed change and a failed reading take the same path
    // below.
    auto running = changeAndReadBack(service, enabled);
    auto outcome = co_await settle(std::move(running));
    if (outcome.ok()) {
        const bool actual = outcome.value();
        co_return LaunchAtStartupStatus{true, actual == enabled, actual,
                                        actual == enabled ? "" : LaunchAtStartupController::kVerificationFailed};
    }
    auto querying = queryWith(service);
    const LaunchAtStartupStatus fresh = co_await std::move(querying);
    // The error is that of the change, not of the follow-up query, whose own failure shows only as
    // enabled being false.
    co_return LaunchAtStartupStatus{true, false, fresh.ok && fresh.enabled, describe(outcome.error()).textForm};
}

}  // namespace

QCoro::Task<LaunchAtStartupStatus> LaunchAtStartupController::setEnabled(bool enabled) {
    return setWith(service_, enabled);
}

QCoro::Task<LaunchAtStartupStatus> LaunchAtStartupController::queryStatus() { return queryWith(service_); }

}  // namespace zelvo
