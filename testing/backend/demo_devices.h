// The demo account's devices and extra device seats for the length of the run: this Mac and an
// iPhone in use, two devices included and one paid seat that renews, priced at 99 rubles.
//
// Another device than this one can be removed; a renewing seat can be cancelled (it stays until it
// expires); a seat bought from the demo wallet's balance adds one for 31 days, and a purchase repeated
// with the same idempotency key gets the first answer again and is charged once. Calls without the
// demo session (`signedIn`) are answered UNAUTHENTICATED.
#pragma once

#include <functional>
#include <memory>

#include "app/api/schema/usermanager_account.pb.h"

namespace zelvo::testing {

class DemoDevices;
class DemoWallet;
class FakeBackend;
struct FakeGrpcCall;

inline constexpr const char* kDemoSeatPriceRub = "99";

// The devices and seats as they stand now.
usermanager::DeviceLimitState demoDeviceState(DemoDevices& devices);
// The state the demo account starts with.
usermanager::DeviceLimitState initialDemoDeviceState();

// Registers ListAccountDevices, RemoveAccountDevice, CancelExtraDeviceSeat and PurchaseExtraDeviceSeat.
std::shared_ptr<DemoDevices> installDemoDevices(FakeBackend& backend, std::function<bool(const FakeGrpcCall&)> signedIn,
                                                std::shared_ptr<DemoWallet> wallet);

}  // namespace zelvo::testing
