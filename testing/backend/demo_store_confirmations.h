// The demo's App Store confirmations: the demo store sells the monthly Zelvo 5G plan and a 500-ruble
// balance top-up. A confirmation from the demo session with the proof of purchase is accepted once
// per idempotency key; repeating the key gives the same answer marked as already processed, and a
// purchase id confirmed under another key is refused as already used. Anything else is refused with
// "apple_iap_invalid"; calls without the session are UNAUTHENTICATED. With a wallet, a top-up
// confirmed for the first time adds its 500 rubles to the balance (a repeat adds nothing).
#pragma once

#include <functional>
#include <memory>

namespace zelvo::testing {

class DemoWallet;
class FakeBackend;
struct FakeGrpcCall;

inline constexpr const char* kDemoStorePlanId = "zelvo5g-30";
inline constexpr const char* kDemoStorePlanProduct = "demo.store.zelvo5g-30";
inline constexpr const char* kDemoStoreTopUpProduct = "demo.store.balance-500";
inline constexpr const char* kDemoStoreTopUpAmount = "500.00";

void installDemoStoreConfirmations(FakeBackend& backend, std::function<bool(const FakeGrpcCall&)> signedIn,
                                   std::shared_ptr<DemoWallet> wallet = nullptr);

}  // namespace zelvo::testing
