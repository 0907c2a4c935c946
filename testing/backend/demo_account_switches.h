// The demo account's two switches that the profile changes: auto-renewal (on at start) and the
// traffic auto top-up (off at start). A change holds for the length of the run, and the status calls,
// the app snapshot and the self-info report it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace zelvo::testing {

class FakeBackend;
struct FakeGrpcCall;

class DemoAccountSwitches {
public:
    bool autoRenew() const;
    bool trafficAutoTopUp() const;
    void setAutoRenew(bool enabled);
    void setTrafficAutoTopUp(bool enabled);

private:
    mutable std::mutex mutex_;  // calls arrive on the server's threads
    bool autoRenew_ = true;
    bool trafficAutoTopUp_ = false;
};

// Registers GetAutoRenewStatus, SetAutoRenew, GetTrafficAutoTopUpStatus and SetTrafficAutoTopUp over
// the switches; calls without the demo session (`signedIn`) are answered UNAUTHENTICATED.
std::shared_ptr<DemoAccountSwitches> installDemoAccountSwitches(FakeBackend& backend,
                                                                std::function<bool(const FakeGrpcCall&)> signedIn);

}  // namespace zelvo::testing
