/*
 * Treats an App Store purchase as a wait for an answer that arrives elsewhere. A buy or restore
 * call registers one pending attempt, asks the store to start and suspends; the store's update
 * stream then delivers transactions, which are confirmed with the backend and settle that attempt.
 * One attempt is pending at a time, and beginning another fails the one before it. Attempt numbers
 * keep an old call's late outcome away from a newer attempt. Because the manager may be destroyed
 * while a coroutine is suspended, the alive token is checked before members are used again.
 */
#include "app/billing/app_store/app_store_purchase_manager.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <utility>

#include "app/api/errors/payment_errors.h"
#include "app/api/session/api_client.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/async/with_timeout.h"
#include "engine/core/app_context.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "AppStorePurchaseManager";

std::string sha256Hex(const std::string& text) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex();
    return digest.toStdString();
}

bool isBlank(const std::optional<std::string>& text) { return !text || trim(*text).empty(); }

// Puts a confirmation's answer into `result` (attached in `slot`; a refusal's payment text and code);
// gives the failure of the call itself, if it failed.
template <class Response>
std::exception_ptr takeConfirmation(const Outcome<Response>& outcome, std::optional<Response>& slot,
                                    AppStorePurchaseResult& result) {
    if (!outcome.ok()) return outcome.error();
    const Response& response = outcome.value();
    // The answer is attached for a refusal too, so the caller can read it next to the code and
    // message.
    slot = response;
    result.success = response.success();
    if (!result.success) {
        result.code = response.error_code();
        result.message = paymentErrorMessage(response.error_code(), response.message()).toStdString();
    }
    return nullptr;
}

}  // namespace

// ---- results ---------------------------------------------------------------------------------------

AppStorePurchaseResult AppStorePurchaseResult::cancelledResult() {
    AppStorePurchaseResult result;
    result.cancelled = true;
    return result;
}

AppStorePurchaseResult AppStorePurchaseResult::failure(std::string code, std::string message) {
    AppStorePurchaseResult result;
    result.code = std::move(code);
    result.message = std::move(message);
    return result;
}

AppStorePurchaseResult AppStorePurchaseResult::timedOut() {
    AppStorePurchaseResult result;
    // Marked pending rather than failed, because the store may still deliver the transaction after
    // the wait has ended.
    result.pending = true;
    result.code = "provider_unavailable";
    return result;
}

// ---- keys and the confirmation client --------------------------------------------------------------

std::optional<std::string> appStoreAccountToken(const std::optional<std::string>& userId) {
    if (isBlank(userId)) return std::nullopt;
    // Hashes the trimmed id, so "42" and " 42 " give the same token and the store receives a
    // digest instead of the user id.
    return sha256Hex(trimmed(*userId));
}

std::string appleIapIdempotencyKey(const PurchaseUpdate& update) {
    // Built from the transaction's own fields, so a redelivery with the same fields gets the same
    // key. Product "balance.500" with purchase id "7" and no date hashes
    // "apple-iap:balance.500:7:".
    return sha256Hex("apple-iap:" + update.productId + ":" + update.purchaseId.value_or("") + ":" +
                     update.transactionDate.value_or(""));
}

QCoro::Task<usermanager::ConfirmAppleInAppPurchaseResponse> AppStoreConfirmationClient::confirmAppleInAppPurchase(
    AppleInAppPurchaseData data) {
    return api_->confirmAppleInAppPurchase(std::move(data));
}

QCoro::Task<usermanager::ConfirmAppleBalanceTopUpResponse> AppStoreConfirmationClient::confirmAppleBalanceTopUp(
    AppleInAppPurchaseData data) {
    return api_->confirmAppleBalanceTopUp(std::move(data));
}

std::optional<std::string> AppStoreConfirmationClient::accountToken() const {
    return appStoreAccountToken(api_->cachedUserId());
}

// ---- the manager -----------------------------------------------------------------------------------

AppStorePurchaseDependencies AppStorePurchaseManager::defaultDependencies(AppContext& context) {
    return {context.inAppPurchases, AppStoreConfirmationClient(ApiClient::instance()), context.scheduler,
            AppStoreProductTables::builtIn()};
}

AppStorePurchaseManager::AppStorePurchaseManager(AppStorePurchaseDependencies dependencies)
    : store_(std::move(dependencies.store)),
      confirmation_(dependencies.confirmation),
      scheduler_(std::move(dependencies.scheduler)),
      catalog_(dependencies.tables) {
    if (!store_) throw StateError("AppStorePurchaseManager needs the in-app purchase service");
    if (!scheduler_) throw StateError("AppStorePurchaseManager needs a scheduler");
    // Subscribes last, once the store and scheduler are known to exist. Listening starts before
    // any purchase does, so updates can arrive with nothing pending; the handlers have to cope
    // with that. Both callbacks capture this, which is why they are wrapped by alive_.
    streamSubscription_ =
        store_->listen(alive_.guard([this](const std::vector<PurchaseUpdate>& updates) { onPurchaseUpdates(updates); }),
                       alive_.guard([this](const std::string& error) { onPurchaseStreamError(error); }));
}

// Disposing twice is harmless here: the second call finds no pending attempt to settle.
AppStorePurchaseManager::~AppStorePurchaseManager() { dispose(); }

QCoro::Task<AppStoreProductLookup> AppStorePurchaseManager::lookupPlanProduct(SubscriptionPlan plan) {
    const std::optional<std::string> productId = catalog_.planProductId(plan.id);
    // The lookup has three incomplete forms: no product id when the plan has no product, an id
    // without availability when the store cannot be used, and an available id without details when
    // the query fails or does not know the product.
    if (!productId) co_return AppStoreProductLookup{};
    // A local reference keeps the service alive across the suspensions below, even if the manager
    // is destroyed meanwhile.
    const std::shared_ptr<InAppPurchaseService> store = store_;
    auto availability = store->isAvailable();
    if (!co_await std::move(availability)) co_return AppStoreProductLookup{productId, false, std::nullopt};
    auto query = store->queryProductDetails({*productId});
    const ProductDetailsAnswer answer = co_await std::move(query);
    AppStoreProductLookup lookup{productId, true, std::nullopt};
    // Availability stays true after a query error. buySubscription() rejects such a lookup for its
    // missing details, while restoreSubscription() can go on with the id alone.
    if (answer.error) co_return lookup;
    for (const ProductDetails& details : answer.details)
        if (details.productId == *productId) lookup.details = details;
    co_return lookup;
}

QCoro::Task<std::vector<AppStoreProductOffer>> AppStorePurchaseManager::loadBalanceOffers() {
    const std::vector<AppStoreBalanceProduct> products = catalog_.balanceProducts();
    std::vector<AppStoreProductOffer> offers;
    if (products.empty()) co_return offers;
    const std::shared_ptr<InAppPurchaseService> store = store_;
    auto availability = store->isAvailable();
    const bool available = co_await std::move(availability);
    // Offers are filled in before the availability check, so an unavailable store still yields the
    // full list in amount order, just without details.
    for (const auto& product : products) offers.push_back({product, available, std::nullopt});
    if (!available) co_return offers;
    std::set<std::string> ids;
    for (const auto& product : products)
        if (!trim(product.productId).empty()) ids.insert(product.productId);
    auto query = store->queryProductDetails(std::move(ids));
    const ProductDetailsAnswer answer = co_await std::move(query);
    if (answer.error) co_return offers;
    // Matched by id, not by position. An offer the store does not answer for keeps empty details.
    for (auto& offer : offers)
        for (const ProductDetails& details : answer.details)
            if (details.productId == offer.product.productId) offer.details = details;
    co_return offers;
}

std::optional<AppStoreProductOffer> AppStorePurchaseManager::findBalanceOffer(
    const std::vector<AppStoreProductOffer>& offers, const std::optional<std::string>& productId) const {
    if (offers.empty()) return std::nullopt;
    // A blank id means the caller made no choice, so the catalogue's default is used, or the first
    // offer if the default is not in the list.
    if (isBlank(productId)) {
        if (const auto fallback = catalog_.defaultBalanceProduct())
            for (const auto& offer : offers)
                if (offer.product.productId == fallback->productId) return offer;
        return offers.front();
    }
    for (const auto& offer : offers)
        if (offer.product.productId == *productId) return offer;
    // A named product that is not on offer gives none instead of a substitute, so a purchase
    // cannot go to a product the caller did not ask for.
    return std::nullopt;
}

QCoro::Task<AppStorePurchaseResult> AppStorePurchaseManager::buySubscription(SubscriptionPlan plan) {
    // After dispose() the update stream is cancelled, so a new attempt could never be settled by
    // the store.
    if (disposed_) co_return AppStorePurchaseResult::cancelledResult();
    const auto alive = alive_.token();
    auto looking = lookupPlanProduct(plan);
    const AppStoreProductLookup lookup = co_await std::move(looking);
    if (!alive) co_return AppStorePurchaseResult::cancelledResult();
    if (!lookup.available || !lookup.details) co_return AppStorePurchaseResult::failure("apple_iap_unavailable");

    const std::shared_ptr<InAppPurchaseService> store = store_;
    // Registered before the store is asked, because an update may arrive while the buy call is
    // still suspended. Without a pending kind, confirmWithServer() would drop it.
    auto completion = beginPending(AppleIapPendingKind::subscription, lookup.details->productId, plan);
    const std::uint64_t attempt = pendingId_;
    auto buying = store->buyNonConsumable({*lookup.details, confirmation_.accountToken()});
    const bool began = co_await std::move(buying);
    if (!alive) co_return AppStorePurchaseResult::cancelledResult();
    // False means the purchase did not start. The failure goes through the pending attempt, so the
    // wait below returns it at once and the pending fields are cleared the same way as for other
    // outcomes.
    if (!began) completePending(AppStorePurchaseResult::failure("provider_init_failed"), attempt);
    auto waiting = awaitPending(completion, attempt, kPurchaseWait, AppStorePurchaseResult::timedOut());
    co_return co_await std::move(waiting);
}

QCoro::Task<AppStorePurchaseResult> AppStorePurchaseManager::buyBalanceTopUp(std::optional<std::string> productId) {
    if (disposed_) co_return AppStorePurchaseResult::cancelledResult();
    const auto alive = alive_.token();
    auto loading = loadBalanceOffers();
    // The offers are loaded again for the purchase itself, so it uses the store's present details
    // and not those of a list loaded earlier.
    const std::vector<AppStoreProductOffer> offers = co_await std::move(loading);
    if (!alive) co_return AppStorePurchaseResult::cancelledResult();
    const std::optional<AppStoreProductOffer> offer = findBalanceOffer(offers, productId);
    if (!offer || !offer->canBuy()) co_return AppStorePurchaseResult::failure("apple_iap_unavailable");

    const std::shared_ptr<InAppPurchaseService> store = store_;
    // The product id recorded here is what handleUpdate() compares incoming updates with. A top-up
    // has no plan to pass on.
    auto completion = beginPending(AppleIapPendingKind::balanceTopUp, offer->details->productId, std::nullopt);
    const std::uint64_t attempt = pendingId_;
    // Bought as a consumable, since the same top-up may be purchased repeatedly; a plan goes
    // through buyNonConsumable().
    auto buying = store->buyConsumable({*offer->details, confirmation_.accountToken()});
    const bool began = co_await std::move(buying);
    if (!alive) co_return AppStorePurchaseResult::cancelledResult();
    if (!began) completePending(AppStorePurchaseResult::failure("provider_init_failed"), attempt);
    auto waiting = awaitPending(completion, attempt, kPurchaseWait, AppStorePurchaseResult::timedOut());
    co_return co_await std::move(waiting);
}

QCoro::Task<AppStorePurchaseResult> AppStorePurchaseManager::restoreSubscription(SubscriptionPlan plan) {
    if (disposed_) co_return AppStorePurchaseResult::cancelledResult();
    const auto alive = alive_.token();
    auto looking = lookupPlanProduct(plan);
    const AppStoreProductLookup lookup = co_await std::move(looking);
    if (!alive) co_return AppStorePurchaseResult::cancelledResult();
    // Less strict than buying: details are not required, because nothing is sold here and the id
    // is enough to recognise a restored transaction.
    if (isBlank(lookup.productId) || !lookup.available)
        co_return AppStorePurchaseResult::failure("apple_iap_unavailable");

    const std::shared_ptr<InAppPurchaseService> store = store_;
    auto completion = beginPending(AppleIapPendingKind::subscription, *lookup.productId, plan);
    const std::uint64_t attempt = pendingId_;
    auto restoring = store->restorePurchases();
    // This gives no purchase back. Restored transactions come through the update stream, and if
    // none settles the attempt within kRestoreWait, the result is "deposit_not_found".
    co_await std::move(restoring);
    if (!alive) co_return AppStorePurchaseResult::cancelledResult();
    auto waiting = awaitPending(completion, attempt, kRestoreWait, AppStorePurchaseResult::failure("deposit_not_found"));
    co_return co_await std::move(waiting);
}

void AppStorePurchaseManager::dispose() {
    // Set before the pending wait is ended: its waiter resumes inline, and a purchase it tries to
    // start from there is turned away by this flag.
    disposed_ = true;
    streamSubscription_.cancel();
    completePending(AppStorePurchaseResult::cancelledResult());
}

SharedFuture<AppStorePurchaseResult> AppStorePurchaseManager::beginPending(AppleIapPendingKind kind,
                                                                           std::string productId,
                                                                           std::optional<SubscriptionPlan> plan) {
    // The older wait ends after the new one is in place: its waiter resumes inline and may begin again.
    std::optional<Completer<AppStorePurchaseResult>> replaced = std::exchange(pending_, std::nullopt);
    pending_.emplace();
    // Gives the new attempt its own number. If attempt 1 is replaced by attempt 2, a timeout or
    // failed start that still holds 1 no longer matches and leaves attempt 2 alone.
    ++pendingId_;
    pendingKind_ = kind;
    pendingProductId_ = std::move(productId);
    pendingPlan_ = std::move(plan);
    auto future = pending_->future();
    if (replaced && !replaced->isDone()) replaced->setValue(AppStorePurchaseResult::failure("provider_init_failed"));
    return future;
}

void AppStorePurchaseManager::completePending(AppStorePurchaseResult result) {
    // Cleared first: the waiter resumes inline and may begin the next purchase.
    std::optional<Completer<AppStorePurchaseResult>> completion = std::exchange(pending_, std::nullopt);
    // The describing fields go together with the completer and before the value is set. Otherwise
    // they could describe a finished attempt, or wipe the fields of one begun by the resumed
    // waiter.
    pendingPlan_.reset();
    pendingKind_.reset();
    pendingProductId_.reset();
    // With nothing pending this does nothing, so stream errors and stray updates may call it
    // freely.
    if (completion && !completion->isDone()) completion->setValue(std::move(result));
}

void AppStorePurchaseManager::completePending(AppStorePurchaseResult result, std::uint64_t attempt) {
    // For callers that belong to one attempt. A number that is no longer current is ignored, as is
    // a call after the attempt has been settled.
    if (pending_ && pendingId_ == attempt) completePending(std::move(result));
}

QCoro::Task<AppStorePurchaseResult> AppStorePurchaseManager::awaitPending(SharedFuture<AppStorePurchaseResult> completion,
                                                                          std::uint64_t attempt,
                                                                          std::chrono::milliseconds limit,
                                                                          AppStorePurchaseResult expired) {
    const auto alive = alive_.token();
    const std::shared_ptr<Scheduler> scheduler = scheduler_;  // outlives the timer of the wait
    auto waiting = withTimeout(completion.wait(), limit, *scheduler, "App Store purchase");
    // settle() turns the timeout's exception into an outcome, so the expiry is handled below as a
    // value and does not escape to the buyer.
    auto settled = settle(std::move(waiting));
    auto outcome = co_await std::move(settled);
    if (outcome.ok()) {
        AppStorePurchaseResult result = std::move(outcome).value();
        co_return result;
    }
    // Only the limit fails the wait, and only while this attempt is still the one pending.
    if (alive) completePending(expired, attempt);
    // The caller gets the expired result even when the manager is gone or a newer attempt has
    // taken over; in those cases no shared state is changed.
    co_return expired;
}

void AppStorePurchaseManager::onPurchaseUpdates(const std::vector<PurchaseUpdate>& updates) {
    // The listener cannot await, so the work is spawned. handleDelivery() takes the list by value
    // because the coroutine can outlive the reference passed to this callback.
    spawn(handleDelivery(updates), "AppStorePurchaseManager.onPurchaseUpdates");
}

void AppStorePurchaseManager::onPurchaseStreamError(const std::string& error) {
    // A stream error names no product or attempt, so it ends whichever wait is current, with the
    // store's error as the message.
    completePending(AppStorePurchaseResult::failure("provider_unavailable", error));
}

QCoro::Task<> AppStorePurchaseManager::handleDelivery(std::vector<PurchaseUpdate> updates) {
    // One after another: each confirmation is answered before the next update is looked at.
    const auto alive = alive_.token();
    for (PurchaseUpdate& update : updates) {
        auto handling = handleUpdate(std::move(update));
        co_await std::move(handling);
        // The manager may have been destroyed while the update was handled; the remaining updates
        // are then left alone.
        if (!alive) co_return;
    }
}

QCoro::Task<> AppStorePurchaseManager::handleUpdate(PurchaseUpdate update) {
    // While an attempt waits, updates for other products are skipped entirely and stay unfinished.
    // With nothing pending they pass: failed and cancelled ones are still finished with the store,
    // and purchased ones stop in confirmWithServer().
    if (pendingProductId_ && update.productId != *pendingProductId_) co_return;
    const auto alive = alive_.token();
    switch (update.status) {
        case PurchaseStatus::pending:
            // Not a final state: the attempt keeps waiting for a later update or for its time
            // limit.
            co_return;
        case PurchaseStatus::purchased:
        case PurchaseStatus::restored: {
            auto confirming = confirmWithServer(std::move(update));
            co_await std::move(confirming);
            co_return;
        }
        case PurchaseStatus::error: {
            // Copied out first, because the update is moved into finishIfNeeded() and the message
            // is needed afterwards.
            std::string message = update.errorMessage;
            auto finishing = finishIfNeeded(std::move(update));
            co_await std::move(finishing);
            if (alive) completePending(AppStorePurchaseResult::failure("provider_init_failed", std::move(message)));
            co_return;
        }
        case PurchaseStatus::canceled: {
            // The transaction is finished before the wait ends. Ending it resumes the waiter
            // inline, and it could begin another purchase while this one was still open at the
            // store.
            auto finishing = finishIfNeeded(std::move(update));
            co_await std::move(finishing);
            if (alive) completePending(AppStorePurchaseResult::cancelledResult());
            co_return;
        }
    }
}

QCoro::Task<> AppStorePurchaseManager::confirmWithServer(PurchaseUpdate update) {
    // Without a pending kind there is no telling which backend call applies, so the transaction is
    // neither confirmed nor finished.
    if (!pendingKind_) co_return;
    // Copied before the first suspension, since the pending fields can be cleared or replaced
    // while the backend is being asked.
    const AppleIapPendingKind kind = *pendingKind_;
    const std::string verification = trimmed(update.verificationData);
    // Nothing to prove the purchase with: the wait fails without a backend call, and the
    // transaction is not finished.
    if (verification.empty()) {
        completePending(AppStorePurchaseResult::failure("apple_iap_invalid"));
        co_return;
    }
    AppleInAppPurchaseData data;
    data.productId = update.productId;
    data.verificationData = verification;
    data.purchaseId = update.purchaseId.value_or("");
    data.idempotencyKey = appleIapIdempotencyKey(update);
    data.source = update.verificationSource;

    const auto alive = alive_.token();
    AppStorePurchaseResult result;
    std::exception_ptr failure;
    // A copy in the coroutine's own frame, so the call does not depend on the manager's member
    // while it is suspended.
    AppStoreConfirmationClient client = confirmation_;
    if (kind == AppleIapPendingKind::balanceTopUp) {
        auto confirming = settle(client.confirmAppleBalanceTopUp(std::move(data)));
        const auto outcome = co_await std::move(confirming);
        if (!alive) co_return;
        failure = takeConfirmation(outcome, result.balanceConfirmation, result);
    } else {
        if (!pendingPlan_) co_return;
        // Has to be set before data is moved into the call. The backend learns from it which plan
        // the purchase is for; a top-up sends no plan.
        data.subscriptionId = pendingPlan_->id;
        auto confirming = settle(client.confirmAppleInAppPurchase(std::move(data)));
        const auto outcome = co_await std::move(confirming);
        if (!alive) co_return;
        failure = takeConfirmation(outcome, result.subscriptionConfirmation, result);
    }

    if (failure) {
        // The call itself failed: the wait ends now with the reason, and the transaction stays with the
        // store, which delivers it again for another confirmation under the same key.
        Log::failure(kTag, "⚠️ App Store purchase confirmation failed", failure);
        completePending(
            AppStorePurchaseResult::failure("provider_unavailable", paymentErrorTextFor(failure).toStdString()));
        co_return;
    }
    if (!result.success) {
        // Refused: left unfinished, so the store delivers it again.
        completePending(std::move(result));
        co_return;
    }
    // Finished only after the backend has accepted the purchase. Finishing earlier would stop the
    // store from delivering it again, and a failed confirmation could then not be repeated.
    auto finishing = finishIfNeeded(std::move(update));
    co_await std::move(finishing);
    if (!alive) co_return;
    // The waiter gets the backend's success even if finishing failed, because finishIfNeeded()
    // logs that failure and does not throw it.
    completePending(std::move(result));
}

QCoro::Task<> AppStorePurchaseManager::finishIfNeeded(PurchaseUpdate update) {
    // The update itself says whether the store still expects to be told; if not, there is nothing
    // to finish.
    if (!update.pendingCompletePurchase) co_return;
    const std::shared_ptr<InAppPurchaseService> store = store_;
    // Settled rather than awaited directly: an exception from here would skip the caller's
    // completePending() and leave the buyer waiting until the time limit.
    auto completing = settle(store->completePurchase(std::move(update)));
    const auto outcome = co_await std::move(completing);
    // The store delivers an unfinished transaction again; what the backend decided still stands.
    if (!outcome.ok()) Log::failure(kTag, "⚠️ Could not finish the App Store transaction", outcome.error());
}

}  // namespace zelvo
