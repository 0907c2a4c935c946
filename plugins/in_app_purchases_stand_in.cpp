/*
 * Answers the availability question with false and fails the other calls through one helper, so
 * callers should ask isAvailable() first.
 */
#include "plugins/in_app_purchases_stand_in.h"

#include "engine/core/errors.h"
#include "engine/platform/platform_service.h"

namespace zelvo {
namespace {
[[noreturn]] void refuse() {
    throw PlatformError(PlatformService::kUnavailable, "App Store purchase is not available on this machine");
}
}  // namespace

QCoro::Task<bool> InAppPurchasesStandIn::isAvailable() { co_return false; }

QCoro::Task<ProductDetailsAnswer> InAppPurchasesStandIn::queryProductDetails(std::set<std::string>) {
    // The co_return below is never reached, but it makes this function a coroutine: the exception
    // is kept in the task and thrown where the caller awaits it.
    refuse();
    co_return {};
}

QCoro::Task<bool> InAppPurchasesStandIn::buyNonConsumable(PurchaseParam) {
    refuse();
    co_return false;
}

QCoro::Task<bool> InAppPurchasesStandIn::buyConsumable(PurchaseParam) {
    refuse();
    co_return false;
}

QCoro::Task<> InAppPurchasesStandIn::restorePurchases() {
    refuse();
    co_return;
}

QCoro::Task<> InAppPurchasesStandIn::completePurchase(PurchaseUpdate) {
    refuse();
    co_return;
}

}  // namespace zelvo
