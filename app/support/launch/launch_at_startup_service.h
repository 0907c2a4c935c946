// Launch at login for the settings screen's switch.
//
// LaunchAtStartupService forwards to the launch-at-login facility (set up when the service is made);
// LaunchAtStartupController turns every change and query into a LaunchAtStartupStatus, never a
// failure, and checks each change against what the system reports afterwards:
//
//   change confirmed                        ok, enabled as asked, no error
//   accepted, but the system says otherwise not ok, the reported state, "verification_failed"
//   the change or the check failed          not ok, the state of a fresh query (false when that fails
//                                           too), the failure's description
//   the state cannot be read                not ok, false, the failure's description
#pragma once

#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

class LaunchAtStartup;

struct LaunchAtStartupStatus {
    bool supported = true;
    bool ok = false;
    bool enabled = false;
    std::string error;  // empty when ok

    bool operator==(const LaunchAtStartupStatus&) const = default;
};

class LaunchAtStartupService {
public:
    // Sets up `facility` for this program (`appName`, `appPath`) before anything else.
    LaunchAtStartupService(LaunchAtStartup& facility, std::string appName, std::string appPath);

    // The facility's failures as they came.
    QCoro::Task<> enable();
    QCoro::Task<> disable();
    QCoro::Task<bool> isEnabled();

private:
    LaunchAtStartup& facility_;
};

class LaunchAtStartupController {
public:
    explicit LaunchAtStartupController(LaunchAtStartupService& service) : service_(service) {}

    // A call may outlive the controller and the service it was made with; it needs only the facility.

    QCoro::Task<LaunchAtStartupStatus> setEnabled(bool enabled);
    QCoro::Task<LaunchAtStartupStatus> queryStatus();

    static constexpr const char* kVerificationFailed = "verification_failed";

private:
    LaunchAtStartupService& service_;
};

}  // namespace zelvo
