// The account's devices and extra device seats: removing a device, cancelling a seat, buying one.
#include "app/account/store/account_store.h"

namespace zelvo {

// Sends device and seat requests to the repository and copies the device state of the answer into
// deviceLimitState_. The generation is read before the call and compared after it, so an answer
// that arrives after a change of account is still returned to the caller but not shown for the new
// account. A failed request reaches the caller as an exception, with the state unchanged.
QCoro::Task<usermanager::RemoveAccountDeviceResponse> AccountStore::removeDevice(std::string deviceId) {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto removing = subscriptionsRepository_.removeAccountDevice(std::move(deviceId));
    usermanager::RemoveAccountDeviceResponse answer = co_await std::move(removing);
    // An answer without a device state keeps the known one; reading the field regardless would
    // replace it with an empty default message.
    if (alive && generation_ == generation && answer.success() && answer.has_device_limit_state())
        deviceLimitState_.set(answer.device_limit_state());
    co_return answer;
}

QCoro::Task<usermanager::CancelExtraDeviceSeatResponse> AccountStore::cancelExtraDeviceSeat(std::string seatId) {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto cancelling = subscriptionsRepository_.cancelExtraDeviceSeat(std::move(seatId));
    usermanager::CancelExtraDeviceSeatResponse answer = co_await std::move(cancelling);
    // A refusal may still say how the seats stand now.
    if (alive && generation_ == generation && answer.has_device_limit_state())
        deviceLimitState_.set(answer.device_limit_state());
    co_return answer;
}

QCoro::Task<usermanager::PurchaseExtraDeviceSeatResponse> AccountStore::purchaseExtraDeviceSeat() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    // The runner supplies the key that goes with the request. The item is a fixed word because a
    // seat purchase has no plan or package to tell apart.
    auto buying = seatPurchases_.run(generation, "seat", *clock_, [this](std::string key) {
        return subscriptionsRepository_.purchaseExtraDeviceSeat(std::move(key));
    });
    usermanager::PurchaseExtraDeviceSeatResponse answer = co_await std::move(buying);
    if (alive && generation_ == generation && answer.success() && answer.has_device_limit_state())
        deviceLimitState_.set(answer.device_limit_state());
    co_return answer;
}

}  // namespace zelvo
