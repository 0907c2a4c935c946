// An in-app purchase store a test scripts: whether it is available, which products it knows (and the
// error its details query adds), whether it begins a purchase, and the purchase updates and stream
// failures it delivers. Records every purchase, restore and completion it was asked for.
//
//   auto store = std::make_shared<FakeInAppPurchases>();
//   store->available = true;
//   store->products = {{"plan.monthly", "499,00 ₽"}};
//   ... start a purchase, wait for store->purchases to grow, then
//   store->deliver({purchased("plan.monthly", "tx-1")});
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/broadcast_stream.h"
#include "engine/platform/in_app_purchases.h"

namespace zelvo::testing {

class FakeInAppPurchases : public InAppPurchaseService {
public:
    struct Purchase {
        PurchaseParam param;
        bool consumable = false;
    };

    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<ProductDetailsAnswer> queryProductDetails(std::set<std::string> productIds) override;
    QCoro::Task<bool> buyNonConsumable(PurchaseParam purchase) override;
    QCoro::Task<bool> buyConsumable(PurchaseParam purchase) override;
    QCoro::Task<> restorePurchases() override;
    QCoro::Task<> completePurchase(PurchaseUpdate update) override;
    Subscription listen(std::function<void(const std::vector<PurchaseUpdate>&)> onUpdates,
                        std::function<void(const std::string& error)> onError) override;

    // Delivered queued, like the store's own stream.
    void deliver(std::vector<PurchaseUpdate> updates) { events_.add(Event{std::move(updates), std::nullopt}); }
    void failStream(std::string error) { events_.add(Event{{}, std::move(error)}); }

    bool available = false;
    std::vector<ProductDetails> products;      // what the details query knows
    std::optional<std::string> detailsError;   // added to every details answer
    bool beginsPurchases = true;               // the answer of the buy calls
    // When set, every call but isAvailable fails with PlatformError of this code.
    std::optional<std::string> failCallsWith;
    // When set, completePurchase fails with PlatformError of this code (after recording the update).
    std::optional<std::string> failCompletionWith;

    std::vector<std::set<std::string>> detailQueries;
    std::vector<Purchase> purchases;
    int restores = 0;
    std::vector<PurchaseUpdate> completed;
    int listeners = 0;

private:
    struct Event {
        std::vector<PurchaseUpdate> updates;
        std::optional<std::string> error;
    };
    void refuseIfScripted() const;

    BroadcastStream<Event> events_;
};

// A purchase update of `status` for `productId`, with verification data from the store and the
// transaction still open.
PurchaseUpdate storeUpdate(PurchaseStatus status, std::string productId, std::optional<std::string> purchaseId = {},
                           std::optional<std::string> transactionDate = {});

}  // namespace zelvo::testing
