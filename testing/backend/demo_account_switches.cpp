/*
 * Keeps two flags behind one mutex and registers four calls over them on the fake backend. The
 * four handlers capture the same shared DemoAccountSwitches, so what a Set call stores is what the
 * next status call reports. Each handler tests the session first and reads or changes a flag only
 * after that.
 */
#include "testing/backend/demo_account_switches.h"

#include "app/api/schema/usermanager_billing.pb.h"
#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

template <class Reply>
FakeReply<Reply> unauthenticated() {
    // A gRPC status error, not a reply with success set to false: the client sees the call itself
    // fail.
    return FakeReply<Reply>::error(grpc::StatusCode::UNAUTHENTICATED, "invalid or expired access token");
}

}  // namespace

bool DemoAccountSwitches::autoRenew() const {
    // The lock covers this one read. Reading both flags takes two locks, so a change can fall
    // between them.
    std::lock_guard lock(mutex_);
    return autoRenew_;
}

bool DemoAccountSwitches::trafficAutoTopUp() const {
    std::lock_guard lock(mutex_);
    return trafficAutoTopUp_;
}

void DemoAccountSwitches::setAutoRenew(bool enabled) {
    std::lock_guard lock(mutex_);
    autoRenew_ = enabled;
}

void DemoAccountSwitches::setTrafficAutoTopUp(bool enabled) {
    std::lock_guard lock(mutex_);
    trafficAutoTopUp_ = enabled;
}

std::shared_ptr<DemoAccountSwitches> installDemoAccountSwitches(FakeBackend& backend,
                                                                std::function<bool(const FakeGrpcCall&)> signedIn) {
    using namespace usermanager;
    // Shared by the handlers and the caller: the flags live until the last of them lets go.
    auto switches = std::make_shared<DemoAccountSwitches>();
    backend.on<GetAutoRenewStatusRequest, GetAutoRenewStatusResponse>(
        kUserManager, "GetAutoRenewStatus",
        [switches, signedIn](const auto&, const FakeGrpcCall& call) -> FakeReply<GetAutoRenewStatusResponse> {
            if (!signedIn(call)) return unauthenticated<GetAutoRenewStatusResponse>();
            GetAutoRenewStatusResponse status;
            status.set_success(true);
            status.set_auto_renew(switches->autoRenew());
            status.set_card_bound(false);
            return status;
        });
    backend.on<SetAutoRenewRequest, SetAutoRenewResponse>(
        kUserManager, "SetAutoRenew",
        [switches, signedIn](const SetAutoRenewRequest& request,
                             const FakeGrpcCall& call) -> FakeReply<SetAutoRenewResponse> {
            if (!signedIn(call)) return unauthenticated<SetAutoRenewResponse>();
            // Placed after the session test, so a refused call leaves the flag as it was.
            switches->setAutoRenew(request.enabled());
            SetAutoRenewResponse answer;
            answer.set_success(true);
            // Read back from the switches and not copied from the request, so the answer shows
            // what is stored.
            answer.set_auto_renew(switches->autoRenew());
            return answer;
        });
    backend.on<GetTrafficAutoTopUpStatusRequest, GetTrafficAutoTopUpStatusResponse>(
        kUserManager, "GetTrafficAutoTopUpStatus",
        [switches, signedIn](const auto&, const FakeGrpcCall& call) -> FakeReply<GetTrafficAutoTopUpStatusResponse> {
            if (!signedIn(call)) return unauthenticated<GetTrafficAutoTopUpStatusResponse>();
            GetTrafficAutoTopUpStatusResponse status;
            status.set_success(true);
            status.set_traffic_auto_topup_enabled(switches->trafficAutoTopUp());
            return status;
        });
    backend.on<SetTrafficAutoTopUpRequest, SetTrafficAutoTopUpResponse>(
        kUserManager, "SetTrafficAutoTopUp",
        [switches, signedIn](const SetTrafficAutoTopUpRequest& request,
                             const FakeGrpcCall& call) -> FakeReply<SetTrafficAutoTopUpResponse> {
            if (!signedIn(call)) return unauthenticated<SetTrafficAutoTopUpResponse>();
            switches->setTrafficAutoTopUp(request.enabled());
            SetTrafficAutoTopUpResponse answer;
            answer.set_success(true);
            answer.set_traffic_auto_topup_enabled(switches->trafficAutoTopUp());
            return answer;
        });
    // The caller needs this pointer to report the same flags in other replies.
    return switches;
}

}  // namespace zelvo::testing
