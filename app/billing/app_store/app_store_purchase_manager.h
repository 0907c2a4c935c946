// Buying plans and balance top-ups through the App Store: one AppStorePurchaseManager per payment
// sheet that uses the App Store checkout, created by the sheet and disposed with it.
//
// A purchase maps the plan or amount to a store product, asks the store to buy it and waits (at most
// 180 s; a restore 45 s) for the store's answer on its update stream. A completed purchase is proven
// to the backend (ConfirmAppleInAppPurchase or ConfirmAppleBalanceTopUp) and its store transaction is
// finished only once the backend accepted it; a refused or unconfirmed one stays with the store, which
// delivers it again, and its next confirmation carries the same idempotency key. Every attempt gives
// exactly one AppStorePurchaseResult; failures of the store's own calls are thrown.
//
//   AppStorePurchaseManager purchases(AppStorePurchaseManager::defaultDependencies(AppContext::current()));
//   auto buying = purchases.buySubscription(plan);
//   const AppStorePurchaseResult result = co_await std::move(buying);
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/snapshot/subscription_plan.h"
#include "app/api/schema/usermanager_billing.pb.h"
#include "app/billing/app_store/app_store_catalog.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"
#include "engine/async/shared_future.h"
#include "engine/async/subscription.h"
#include "engine/platform/in_app_purchases.h"

namespace zelvo {

class ApiClient;
struct AppContext;
struct AppleInAppPurchaseData;

enum class AppleIapPendingKind { balanceTopUp, subscription };

// What one purchase or restore came to. `message` and `code` are empty when not used.
struct AppStorePurchaseResult {
    bool success = false;
    bool pending = false;
    bool cancelled = false;
    std::string message;
    std::string code;
    std::optional<usermanager::ConfirmAppleInAppPurchaseResponse> subscriptionConfirmation;
    std::optional<usermanager::ConfirmAppleBalanceTopUpResponse> balanceConfirmation;

    // Ended by the user in the store, or by the manager's disposal.
    static AppStorePurchaseResult cancelledResult();
    // Only `code` set: the store did not begin or was replaced ("provider_init_failed"), the product
    // is unavailable ("apple_iap_unavailable"), the proof is missing ("apple_iap_invalid"), a restore
    // found nothing in time ("deposit_not_found").
    static AppStorePurchaseResult failure(std::string code, std::string message = {});
    // The purchase wait ran out: the store may still complete it later.
    static AppStorePurchaseResult timedOut();
};

// The store's view of one balance product.
struct AppStoreProductOffer {
    AppStoreBalanceProduct product;
    bool available = false;
    std::optional<ProductDetails> details;
    // Only such an offer can be bought.
    bool canBuy() const { return available && details.has_value(); }
};

// The store's view of a plan's product.
struct AppStoreProductLookup {
    std::optional<std::string> productId;
    bool available = false;
    std::optional<ProductDetails> details;
};

// The two confirmation calls of the signed-in session and the account they confirm for.
class AppStoreConfirmationClient {
public:
    explicit AppStoreConfirmationClient(ApiClient& api) : api_(&api) {}

    QCoro::Task<usermanager::ConfirmAppleInAppPurchaseResponse> confirmAppleInAppPurchase(AppleInAppPurchaseData data);
    QCoro::Task<usermanager::ConfirmAppleBalanceTopUpResponse> confirmAppleBalanceTopUp(AppleInAppPurchaseData data);
    // appStoreAccountToken of the session's user.
    std::optional<std::string> accountToken() const;

private:
    ApiClient* api_;
};

// The SHA-256 of the trimmed user id in lower-case hex: the store's application user name, which ties
// a transaction to the account without naming it. None without a user id.
std::optional<std::string> appStoreAccountToken(const std::optional<std::string>& userId);
// The SHA-256 in lower-case hex of "apple-iap:<product id>:<purchase id>:<transaction date>" (missing
// parts empty): the same store transaction always gives the same key.
std::string appleIapIdempotencyKey(const PurchaseUpdate& update);

struct AppStorePurchaseDependencies {
    std::shared_ptr<InAppPurchaseService> store;
    AppStoreConfirmationClient confirmation;
    std::shared_ptr<Scheduler> scheduler;
    AppStoreProductTables tables = AppStoreProductTables::builtIn();
};

class AppStorePurchaseManager {
public:
    static constexpr std::chrono::seconds kPurchaseWait{180};
    static constexpr std::chrono::seconds kRestoreWait{45};

    // The context's store and scheduler, the app-wide ApiClient and this build's tables.
    static AppStorePurchaseDependencies defaultDependencies(AppContext& context);

    // Listens to the store's updates from here on.
    explicit AppStorePurchaseManager(AppStorePurchaseDependencies dependencies);
    // Disposes.
    ~AppStorePurchaseManager();
    AppStorePurchaseManager(const AppStorePurchaseManager&) = delete;
    AppStorePurchaseManager& operator=(const AppStorePurchaseManager&) = delete;

    const AppStoreProductCatalog& catalog() const { return catalog_; }

    QCoro::Task<AppStoreProductLookup> lookupPlanProduct(SubscriptionPlan plan);
    // One offer per balance product, smallest amount first.
    QCoro::Task<std::vector<AppStoreProductOffer>> loadBalanceOffers();
    // The offer of `productId`; with a blank id the default product's offer, else the first.
    std::optional<AppStoreProductOffer> findBalanceOffer(const std::vector<AppStoreProductOffer>& offers,
                                                         const std::optional<std::string>& productId) const;

    QCoro::Task<AppStorePurchaseResult> buySubscription(SubscriptionPlan plan);
    QCoro::Task<AppStorePurchaseResult> buyBalanceTopUp(std::optional<std::string> productId);
    QCoro::Task<AppStorePurchaseResult> restoreSubscription(SubscriptionPlan plan);

    // Stops listening; a purchase still awaited ends as cancelled. The manager is not used again.
    void dispose();

    // A purchase or restore is being awaited.
    bool isWaiting() const { return pending_.has_value(); }

private:
    // Ends a wait still open with the replaced result, then opens a new one.
    SharedFuture<AppStorePurchaseResult> beginPending(AppleIapPendingKind kind, std::string productId,
                                                      std::optional<SubscriptionPlan> plan);
    // Ends the open wait with `result` and forgets what was pending.
    void completePending(AppStorePurchaseResult result);
    // The same, only while `attempt` (a value of pendingId_) is still the one pending.
    void completePending(AppStorePurchaseResult result, std::uint64_t attempt);
    // The pending completion of `attempt`, bounded by `limit`; when it runs out, `expired` ends it.
    QCoro::Task<AppStorePurchaseResult> awaitPending(SharedFuture<AppStorePurchaseResult> completion,
                                                     std::uint64_t attempt, std::chrono::milliseconds limit,
                                                     AppStorePurchaseResult expired);

    void onPurchaseUpdates(const std::vector<PurchaseUpdate>& updates);
    void onPurchaseStreamError(const std::string& error);
    QCoro::Task<> handleDelivery(std::vector<PurchaseUpdate> updates);
    QCoro::Task<> handleUpdate(PurchaseUpdate update);
    QCoro::Task<> confirmWithServer(PurchaseUpdate update);
    QCoro::Task<> finishIfNeeded(PurchaseUpdate update);

    std::shared_ptr<InAppPurchaseService> store_;
    AppStoreConfirmationClient confirmation_;
    std::shared_ptr<Scheduler> scheduler_;
    AppStoreProductCatalog catalog_;
    Subscription streamSubscription_;
    std::optional<Completer<AppStorePurchaseResult>> pending_;
    std::optional<SubscriptionPlan> pendingPlan_;
    std::optional<AppleIapPendingKind> pendingKind_;
    std::optional<std::string> pendingProductId_;
    std::uint64_t pendingId_ = 0;  // raised by every beginPending
    bool disposed_ = false;
    AliveGuard alive_;
};

}  // namespace zelvo
