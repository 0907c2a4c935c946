/*
 * Plays the store's side of in-app purchases from plain fields a test sets. Calls other than the
 * availability query first check for a scripted refusal, then record their argument or count and
 * answer from the fields. Purchase updates don't follow from a buy call: the test delivers them
 * itself, and they reach listeners through one shared event stream.
 */
#include "testing/platform_fakes/fake_in_app_purchases.h"

#include "engine/core/errors.h"

namespace zelvo::testing {

// Runs ahead of any recording in its callers, so a refused call leaves no trace in the lists or
// counters.
void FakeInAppPurchases::refuseIfScripted() const {
    if (failCallsWith) throw PlatformError(*failCallsWith, "the scripted store refused the call");
}

QCoro::Task<bool> FakeInAppPurchases::isAvailable() { co_return available; }

QCoro::Task<ProductDetailsAnswer> FakeInAppPurchases::queryProductDetails(std::set<std::string> productIds) {
    refuseIfScripted();
    detailQueries.push_back(productIds);
    ProductDetailsAnswer answer;
    // Unknown identifiers are left out silently, and matches come in the order of `products`, not
    // of the request.
    for (const ProductDetails& product : products)
        if (productIds.contains(product.productId)) answer.details.push_back(product);
    answer.error = detailsError;
    co_return answer;
}

QCoro::Task<bool> FakeInAppPurchases::buyNonConsumable(PurchaseParam purchase) {
    refuseIfScripted();
    // Recorded even when `beginsPurchases` is false and the answer is no.
    purchases.push_back({std::move(purchase), false});
    co_return beginsPurchases;
}

QCoro::Task<bool> FakeInAppPurchases::buyConsumable(PurchaseParam purchase) {
    refuseIfScripted();
    purchases.push_back({std::move(purchase), true});
    co_return beginsPurchases;
}

QCoro::Task<> FakeInAppPurchases::restorePurchases() {
    refuseIfScripted();
    ++restores;
    co_return;
}

QCoro::Task<> FakeInAppPurchases::completePurchase(PurchaseUpdate update) {
    refuseIfScripted();
    completed.push_back(std::move(update));
    if (failCompletionWith) throw PlatformError(*failCompletionWith, "the scripted store could not finish it");
    co_return;
}

Subscription FakeInAppPurchases::listen(std::function<void(const std::vector<PurchaseUpdate>&)> onUpdates,
                                        std::function<void(const std::string& error)> onError) {
    ++listeners;
    // Updates and errors share one stream, so listeners get them in the order they were added. An
    // event with an error goes to onError alone.
    return events_.listen([onUpdates = std::move(onUpdates), onError = std::move(onError)](const Event& event) {
        if (event.error) {
            onError(*event.error);
        } else {
            onUpdates(event.updates);
        }
    });
}

PurchaseUpdate storeUpdate(PurchaseStatus status, std::string productId, std::optional<std::string> purchaseId,
                           std::optional<std::string> transactionDate) {
    PurchaseUpdate update;
    update.productId = std::move(productId);
    update.purchaseId = std::move(purchaseId);
    update.transactionDate = std::move(transactionDate);
    update.status = status;
    // Reads the field because the parameter has been moved from; "plan.monthly" gives
    // "signed-transaction-of-plan.monthly".
    update.verificationData = "signed-transaction-of-" + update.productId;
    update.verificationSource = "app_store";
    update.pendingCompletePurchase = true;
    return update;
}

}  // namespace zelvo::testing
