// The demo account's money: a balance that the payment gateway, the profile and the purchases from the
// balance share for the length of the run, with a history of top-ups, purchases, a promo code and a
// refund that adds up to it.
//
// Deposits are created as pending with a checkout link (crypto ones with a QR code as well); nothing
// pays them; a top-up confirmed by the demo App Store (creditDemoWallet) is credited at once. The
// traffic packages bought add their credited bytes to the account's 5G traffic
// (demoTrafficBought). The promo code kDemoPromoCode credits 100 rubles once. Plans and traffic packages are
// bought from the balance at their price; a purchase repeated with the same idempotency key gets the
// first answer again and is charged once. The channel bonus is granted once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/api/schema/xray.pb.h"

namespace zelvo::testing {

class FakeBackend;
struct FakeGrpcCall;

inline constexpr const char* kDemoPromoCode = "ZELVO100";

struct DemoPlanPrice {
    std::int64_t priceRub = 0;
    int durationDays = 0;
};

// Where a deposit's payment link leads when no checkout page is served: nowhere (a reserved name).
inline constexpr const char* kDemoCheckoutLink = "https://pay.zelvo.test/checkout";

struct DemoBillingCatalogue {
    std::map<std::string, DemoPlanPrice> plans;           // by plan id
    std::map<std::string, XrayTrafficPackage> packages;   // by package id
    // The checkout page; a deposit's link is this with "?deposit=<id>".
    std::string checkoutLink = kDemoCheckoutLink;
    // The account's traffic before the run's purchases; a package's answer gives it with what was bought.
    std::uint64_t trafficBalanceBytes = 0;
};

class DemoWallet;

// The balance as the profile shows it ("350.00").
std::string demoBalanceText(const DemoWallet& wallet);

// A payment confirmed elsewhere (an App Store top-up): `kopecks` added, with a history entry of
// `kind`, `provider` and `reason`; the balance after, as the gateway
// writes rubles.
std::string creditDemoWallet(DemoWallet& wallet, std::int64_t kopecks, const char* kind, const char* provider,
                             const char* reason);

// The traffic bought from the balance during the run (the packages' credited bytes).
std::uint64_t demoTrafficBought(const DemoWallet& wallet);

// A purchase from the balance: `kopecks` taken (with a history entry of `kind` and `reason`), or
// nothing when the balance is short; the balance before and after, as the gateway writes rubles.
struct DemoCharge {
    bool charged = false;
    std::string balanceBefore;
    std::string balanceAfter;
};
DemoCharge chargeDemoWallet(DemoWallet& wallet, std::int64_t kopecks, const char* kind, const char* reason);

// Registers the payment gateway, the two purchases from the balance and the channel bonus (its status
// too); calls without the demo session (`signedIn`) are answered UNAUTHENTICATED.
std::shared_ptr<DemoWallet> installDemoBilling(FakeBackend& backend, std::function<bool(const FakeGrpcCall&)> signedIn,
                                               DemoBillingCatalogue catalogue);

}  // namespace zelvo::testing
