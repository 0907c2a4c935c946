// The account's two switches the user changes on the server: auto-renewal and the traffic auto top-up.
#include "app/account/store/account_store.h"

#include "app/api/errors/payment_errors.h"

namespace zelvo {

QCoro::Task<> AccountStore::setAutoRenew(bool enabled) {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto changing = subscriptionsRepository_.setAutoRenew(enabled);
    const usermanager::SetAutoRenewResponse answer = co_await std::move(changing);
    if (!answer.success()) throw PaymentError::forResponse(answer.error_code(), answer.message());
    // Changed for the account that asked: after a sign-out or another sign-in nothing is published.
    if (!alive || generation_ != generation) co_return;
    autoRenew_.set(answer.auto_renew());
}

QCoro::Task<> AccountStore::setTrafficAutoTopUp(bool enabled) {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto changing = trafficSettingsRepository_.setTrafficAutoTopUp(enabled);
    const usermanager::SetTrafficAutoTopUpResponse answer = co_await std::move(changing);
    if (!answer.success()) throw PaymentError::forResponse(answer.error_code(), answer.message());
    if (!alive || generation_ != generation) co_return;
    TrafficPlanChanges changes;
    changes.trafficAutoTopupEnabled = answer.traffic_auto_topup_enabled();
    trafficPlan_.set(trafficPlan_.value().copyWith(changes));
}

}  // namespace zelvo
