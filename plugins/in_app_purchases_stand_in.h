// In-app purchases on a machine without an app store: the store is never available, every other call
// is refused with PlatformError "unavailable", and no purchase update ever arrives.
#pragma once

#include "engine/platform/in_app_purchases.h"

namespace zelvo {

class InAppPurchasesStandIn : public InAppPurchaseService {
public:
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<ProductDetailsAnswer> queryProductDetails(std::set<std::string> productIds) override;
    QCoro::Task<bool> buyNonConsumable(PurchaseParam purchase) override;
    QCoro::Task<bool> buyConsumable(PurchaseParam purchase) override;
    QCoro::Task<> restorePurchases() override;
    QCoro::Task<> completePurchase(PurchaseUpdate update) override;
    Subscription listen(std::function<void(const std::vector<PurchaseUpdate>&)>,
                        std::function<void(const std::string&)>) override {
        return {};
    }
};

}  // namespace zelvo
