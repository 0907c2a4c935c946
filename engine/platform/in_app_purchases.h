// The platform's in-app purchase service: whether the store can be used, the store's details of our
// products, buying a product, restoring past purchases, finishing a purchase, and the stream of
// purchase updates the store sends whenever a transaction changes. On this machine it is a stand-in
// that reports itself unavailable; tests script a fake.
//
//   Subscription updates = store.listen(
//       [](const std::vector<PurchaseUpdate>& updates) { ... }, [](const std::string& error) { ... });
//   if (co_await store.isAvailable()) began = co_await store.buyNonConsumable({details, accountToken});
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "engine/async/subscription.h"

namespace zelvo {

// The store's record of one product: its id and the localised price text ("499,00 ₽").
struct ProductDetails {
    std::string productId;
    std::string price;
    bool operator==(const ProductDetails&) const = default;
};

// The answer to a details query: the products the store knows, and its error, if it gave one.
struct ProductDetailsAnswer {
    std::vector<ProductDetails> details;
    std::optional<std::string> error;
};

// What a purchase asks for: the product, and the opaque name of the buying account (it ties the
// store's transaction to our account without naming the account).
struct PurchaseParam {
    ProductDetails product;
    std::optional<std::string> applicationUserName;
};

enum class PurchaseStatus { pending, purchased, error, restored, canceled };

// One change of one store transaction.
struct PurchaseUpdate {
    std::string productId;
    std::optional<std::string> purchaseId;       // the store's transaction id, when it gives one
    std::optional<std::string> transactionDate;  // as the store writes it (milliseconds since the epoch)
    PurchaseStatus status = PurchaseStatus::pending;
    std::string errorMessage;      // with status error: the store's message, may be empty
    std::string verificationData;  // the proof of purchase the backend checks
    std::string verificationSource;  // where the proof comes from: "app_store"
    // The transaction stays open until the app finishes it with completePurchase().
    bool pendingCompletePurchase = false;
};

class InAppPurchaseService {
public:
    virtual ~InAppPurchaseService() = default;

    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<ProductDetailsAnswer> queryProductDetails(std::set<std::string> productIds) = 0;
    // True when the store began the purchase; its end arrives on the update stream.
    virtual QCoro::Task<bool> buyNonConsumable(PurchaseParam purchase) = 0;
    virtual QCoro::Task<bool> buyConsumable(PurchaseParam purchase) = 0;
    // Asks the store to deliver past purchases again, as updates with status restored.
    virtual QCoro::Task<> restorePurchases() = 0;
    // Finishes the transaction of `update`; the store stops delivering it.
    virtual QCoro::Task<> completePurchase(PurchaseUpdate update) = 0;
    // Every delivery of updates (in the store's order) and every failure of the stream, delivered on
    // the main thread after the caller's next wait, until the subscription ends.
    virtual Subscription listen(std::function<void(const std::vector<PurchaseUpdate>&)> onUpdates,
                                std::function<void(const std::string& error)> onError) = 0;
};

}  // namespace zelvo
