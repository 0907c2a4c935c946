/*
 * Keeps one device-limit state in memory and answers four user-manager calls from it: list,
 * remove, cancel a seat and buy a seat. Each handler checks the session first, then calls a
 * DemoDevices method that works on the state under one mutex and returns its result by value. A
 * purchase also charges the wallet while that mutex is held. A missing session ends in a gRPC
 * error, while a refused action is an ordinary answer with success false and an error code.
 */
#include "testing/backend/demo_devices.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "testing/backend/demo_billing.h"
#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;
// The same price as kDemoSeatPriceRub, in kopecks: 99 rubles are 9900. That text is what the state
// shows and this is what the wallet is charged, so change both together.
constexpr std::int64_t kSeatKopecks = 9900;
constexpr int kSeatDays = 31;

std::int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

template <class Reply>
FakeReply<Reply> unauthenticated() {
    return FakeReply<Reply>::error(grpc::StatusCode::UNAUTHENTICATED, "invalid or expired access token");
}

// Works for answer types with success, error_code and message fields. The device-limit state stays
// unset unless the caller adds it, as cancel() does for a seat cancelled earlier.
template <class Answer>
Answer refusal(const char* code, const char* message) {
    Answer answer;
    answer.set_success(false);
    answer.set_error_code(code);
    answer.set_message(message);
    return answer;
}

}  // namespace

// The totals are written by hand and have to agree with the lists: the limit 3 is 2 included plus
// 1 paid seat, and the active count 2 matches the two devices added below. Times are counted from
// the moment of the call.
usermanager::DeviceLimitState initialDemoDeviceState() {
    const std::int64_t now = nowUnix();
    usermanager::DeviceLimitState state;
    state.set_included_limit(2);
    state.set_paid_extra_seats(1);
    state.set_effective_limit(3);
    state.set_active_device_count(2);
    state.set_extra_seat_price_rub(kDemoSeatPriceRub);
    auto add = [&](const char* id, const char* clientId, const char* name, const char* platform, std::int64_t firstSeen,
                   std::int64_t lastSeen, bool current) {
        auto* device = state.add_devices();
        device->set_device_id(id);
        device->set_client_device_id(clientId);
        device->set_device_name(name);
        device->set_platform(platform);
        device->set_first_seen_at_unix(firstSeen);
        device->set_last_seen_at_unix(lastSeen);
        device->set_current(current);
    };
    add("dev-demo-1", "this-mac", "Mac", "macos", now - 90 * kDay, now, true);
    add("dev-demo-2", "demo-iphone", "iPhone", "ios", now - 12 * kDay, now - 2 * kDay, false);
    auto* seat = state.add_extra_seats();
    seat->set_seat_id("seat-demo-1");
    seat->set_starts_at_unix(now - 12 * kDay);
    // Started 12 days ago and lasting 31, the seat has 19 days left, which agrees with its active
    // flag.
    seat->set_expires_at_unix(now - 12 * kDay + kSeatDays * kDay);
    seat->set_active(true);
    seat->set_renewal_enabled(true);
    seat->set_renewal_status("active");
    return state;
}

// Handlers run on gRPC's threads, so each public method takes mutex_ itself. The mutex is not
// recursive: these methods must not call one another.
class DemoDevices {
public:
    usermanager::DeviceLimitState state() {
        std::lock_guard lock(mutex_);
        return state_;
    }

    usermanager::RemoveAccountDeviceResponse remove(const std::string& deviceId) {
        using Answer = usermanager::RemoveAccountDeviceResponse;
        std::lock_guard lock(mutex_);
        auto* devices = state_.mutable_devices();
        for (int i = 0; i < devices->size(); ++i) {
            if (devices->Get(i).device_id() != deviceId) continue;
            // Checked only once the id has matched, so this device gets its own error code and an
            // unknown id falls through to device_not_found.
            if (devices->Get(i).current()) return refusal<Answer>("cannot_remove_current_device", "current device");
            devices->DeleteSubrange(i, 1);
            // The count has to follow the list before the state is copied into the answer;
            // removing the iPhone leaves 1.
            state_.set_active_device_count(devices->size());
            Answer answer;
            answer.set_success(true);
            *answer.mutable_device_limit_state() = state_;
            return answer;
        }
        return refusal<Answer>("device_not_found", "device not found");
    }

    // Only the renewal stops: the seat keeps its place in the list, its active flag and its share
    // of the effective limit. Cancelling again keeps the first cancellation time and returns the
    // state along with the refusal.
    usermanager::CancelExtraDeviceSeatResponse cancel(const std::string& seatId) {
        using Answer = usermanager::CancelExtraDeviceSeatResponse;
        std::lock_guard lock(mutex_);
        for (auto& seat : *state_.mutable_extra_seats()) {
            if (seat.seat_id() != seatId) continue;
            Answer answer;
            if (seat.canceled()) {
                answer = refusal<Answer>("seat_already_canceled", "seat already canceled");
            } else {
                seat.set_canceled(true);
                seat.set_canceled_at_unix(nowUnix());
                seat.set_renewal_enabled(false);
                seat.set_renewal_status("canceled");
                answer.set_success(true);
            }
            *answer.mutable_device_limit_state() = state_;
            return answer;
        }
        return refusal<Answer>("seat_not_found", "seat not found");
    }

    // One lock covers the key lookup, the charge and the storing of the answer, so of two
    // simultaneous calls with the same key the second waits and finds the first one's answer.
    // chargeDemoWallet runs inside the lock and must not call back into this object.
    usermanager::PurchaseExtraDeviceSeatResponse purchase(const std::string& key, DemoWallet& wallet) {
        std::lock_guard lock(mutex_);
        if (auto seen = purchases_.find(key); seen != purchases_.end()) return seen->second;
        usermanager::PurchaseExtraDeviceSeatResponse answer;
        const DemoCharge charge = chargeDemoWallet(wallet, kSeatKopecks, "extra_device_seat", "extra_device_seat");
        answer.set_balance_before(charge.balanceBefore);
        answer.set_balance_after(charge.balanceAfter);
        if (!charge.charged) {
            answer.set_success(false);
            answer.set_insufficient_funds(true);
            answer.set_error_code("insufficient_funds");
            answer.set_message("insufficient funds");
        } else {
            const std::int64_t now = nowUnix();
            auto* seat = state_.add_extra_seats();
            // The size already counts the seat just added, so the first one bought is
            // "seat-demo-2". Seats are never taken out of the list, which keeps these ids unique.
            seat->set_seat_id("seat-demo-" + std::to_string(state_.extra_seats_size()));
            seat->set_starts_at_unix(now);
            seat->set_expires_at_unix(now + kSeatDays * kDay);
            seat->set_active(true);
            seat->set_renewal_enabled(true);
            seat->set_renewal_status("active");
            // Both totals rise with the list: the first purchase gives 2 paid seats and a limit of
            // 4.
            state_.set_paid_extra_seats(state_.paid_extra_seats() + 1);
            state_.set_effective_limit(state_.effective_limit() + 1);
            answer.set_success(true);
            answer.set_seat_expires_at_unix(seat->expires_at_unix());
            *answer.mutable_device_limit_state() = state_;
        }
        // Refusals are remembered as well, so a key that met a short balance gets the same answer
        // even after a top-up, and a new try needs a new key. Calls with an empty key are not
        // remembered; each is a purchase of its own.
        if (!key.empty()) purchases_[key] = answer;
        return answer;
    }

private:
    std::mutex mutex_;
    usermanager::DeviceLimitState state_ = initialDemoDeviceState();
    std::map<std::string, usermanager::PurchaseExtraDeviceSeatResponse> purchases_;  // by key
};

usermanager::DeviceLimitState demoDeviceState(DemoDevices& devices) { return devices.state(); }

// The handlers share ownership of the DemoDevices, so it lives on with them if the caller drops
// the returned pointer. The wallet must not be null, because the purchase handler dereferences it.
std::shared_ptr<DemoDevices> installDemoDevices(FakeBackend& backend, std::function<bool(const FakeGrpcCall&)> signedIn,
                                                std::shared_ptr<DemoWallet> wallet) {
    using namespace usermanager;
    auto devices = std::make_shared<DemoDevices>();
    backend.on<ListAccountDevicesRequest, ListAccountDevicesResponse>(
        kUserManager, "ListAccountDevices",
        [devices, signedIn](const auto&, const FakeGrpcCall& call) -> FakeReply<ListAccountDevicesResponse> {
            if (!signedIn(call)) return unauthenticated<ListAccountDevicesResponse>();
            ListAccountDevicesResponse answer;
            answer.set_success(true);
            *answer.mutable_device_limit_state() = devices->state();
            return answer;
        });
    backend.on<RemoveAccountDeviceRequest, RemoveAccountDeviceResponse>(
        kUserManager, "RemoveAccountDevice",
        [devices, signedIn](const RemoveAccountDeviceRequest& request,
                            const FakeGrpcCall& call) -> FakeReply<RemoveAccountDeviceResponse> {
            if (!signedIn(call)) return unauthenticated<RemoveAccountDeviceResponse>();
            return devices->remove(request.device_id());
        });
    backend.on<CancelExtraDeviceSeatRequest, CancelExtraDeviceSeatResponse>(
        kUserManager, "CancelExtraDeviceSeat",
        [devices, signedIn](const CancelExtraDeviceSeatRequest& request,
                            const FakeGrpcCall& call) -> FakeReply<CancelExtraDeviceSeatResponse> {
            if (!signedIn(call)) return unauthenticated<CancelExtraDeviceSeatResponse>();
            return devices->cancel(request.seat_id());
        });
    backend.on<PurchaseExtraDeviceSeatRequest, PurchaseExtraDeviceSeatResponse>(
        kUserManager, "PurchaseExtraDeviceSeat",
        [devices, signedIn, wallet](const PurchaseExtraDeviceSeatRequest& request,
                                    const FakeGrpcCall& call) -> FakeReply<PurchaseExtraDeviceSeatResponse> {
            if (!signedIn(call)) return unauthenticated<PurchaseExtraDeviceSeatResponse>();
            return devices->purchase(request.idempotency_key(), *wallet);
        });
    return devices;
}

}  // namespace zelvo::testing
