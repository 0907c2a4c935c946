/*
 * Answers two App Store confirmations, one for the plan and one for the balance top-up, from fixed
 * demo products. Both handlers take the same path: session check, refused() for the request's
 * fields, recorded() for its key and purchase id, then the success fields. They share one
 * StoreLedger, so a purchase id confirmed as a plan cannot be confirmed as a top-up under another
 * key. Only the top-up touches the wallet, and only when the ledger calls the purchase fresh.
 */
#include "testing/backend/demo_store_confirmations.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/api/schema/usermanager_billing.pb.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_billing.h"
#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

std::int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 500.00 rubles in kopecks. The wallet is credited with this number while the reply shows the text
// constant, so the two have to change together.
constexpr std::int64_t kDemoStoreTopUpKopecks = 50000;  // kDemoStoreTopUpAmount

// An empty string counts as blank too, since the search finds nothing in it.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The transactions confirmed so far: idempotency key to purchase id. Handlers run on gRPC's threads.
class StoreLedger {
public:
    // usedElsewhere covers both mismatches: a known key with another purchase id, and a known
    // purchase id under another key.
    enum class Entry { fresh, repeated, usedElsewhere };

    // Looks up and inserts under one lock, so two simultaneous confirmations of one purchase
    // cannot both be fresh. For example, k1 with p1 is fresh and then repeated; k2 with p1 and k1
    // with p2 are both usedElsewhere and leave the ledger as it was.
    Entry record(const std::string& key, const std::string& purchaseId) {
        std::lock_guard lock(mutex_);
        if (const auto known = purchases_.find(key); known != purchases_.end())
            return known->second == purchaseId ? Entry::repeated : Entry::usedElsewhere;
        // The map is ordered by key, so finding a purchase id takes a walk through all entries. An
        // empty purchase id is never matched here: two keys without one are both fresh.
        for (const auto& [otherKey, otherPurchase] : purchases_)
            if (!purchaseId.empty() && otherPurchase == purchaseId) return Entry::usedElsewhere;
        purchases_[key] = purchaseId;
        return Entry::fresh;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> purchases_;
};

// Refuses the answer with `code` and `message`; false when there is nothing to refuse.
template <class Request, class Reply>
bool refused(const Request& request, const std::string& expectedProduct, bool planMatches, Reply& reply) {
    // The first failed check picks the message, in this order: proof, product and plan, key,
    // source. The error code is the same for all of them.
    std::string message;
    if (blank(request.verification_data())) {
        message = "verification data is required";
    } else if (request.product_id() != expectedProduct || !planMatches) {
        message = "unknown App Store product";
    } else if (blank(request.idempotency_key())) {
        message = "idempotency key is required";
    } else if (request.source() != "app_store") {
        message = "unsupported verification source";
    } else {
        return false;
    }
    reply.set_success(false);
    reply.set_error_code("apple_iap_invalid");
    reply.set_message(message);
    return true;
}

// Marks a repeat, or refuses a purchase id already used; false when refused. `fresh` tells whether
// the purchase is confirmed for the first time.
template <class Reply>
bool recorded(StoreLedger& ledger, const std::string& key, const std::string& purchaseId, Reply& reply,
              bool* fresh = nullptr) {
    switch (ledger.record(key, purchaseId)) {
        case StoreLedger::Entry::fresh:
            if (fresh) *fresh = true;
            return true;
        case StoreLedger::Entry::repeated:
            // A repeat still returns true, so the handler goes on to fill in the full success
            // reply; the flag is what sets it apart from the first one.
            reply.set_already_processed(true);
            return true;
        case StoreLedger::Entry::usedElsewhere:
            reply.set_success(false);
            reply.set_error_code("apple_iap_already_used");
            reply.set_message("App Store transaction already used");
            return false;
    }
    // Each enumerator returns above; this line gives the function a result for a value outside the
    // enum.
    return false;
}

}  // namespace

// The ledger is owned by the two handlers together and starts empty with each installation. The
// wallet may be null: top-ups are then confirmed without crediting anything.
void installDemoStoreConfirmations(FakeBackend& backend, std::function<bool(const FakeGrpcCall&)> signedIn,
                                   std::shared_ptr<DemoWallet> wallet) {
    using namespace usermanager;
    auto ledger = std::make_shared<StoreLedger>();

    backend.on<ConfirmAppleInAppPurchaseRequest, ConfirmAppleInAppPurchaseResponse>(
        kUserManager, "ConfirmAppleInAppPurchase",
        [ledger, signedIn](const ConfirmAppleInAppPurchaseRequest& request,
                           const FakeGrpcCall& call) -> FakeReply<ConfirmAppleInAppPurchaseResponse> {
            if (!signedIn(call))
                return FakeReply<ConfirmAppleInAppPurchaseResponse>::error(grpc::StatusCode::UNAUTHENTICATED,
                                                                           "invalid or expired access token");
            ConfirmAppleInAppPurchaseResponse reply;
            // Runs before the ledger is touched, so a refused request does not use up its key and
            // can be sent again corrected. The plan id must match as well as the product.
            if (refused(request, kDemoStorePlanProduct, request.subscription_id() == kDemoStorePlanId, reply))
                return reply;
            if (!recorded(*ledger, request.idempotency_key(), request.purchase_id(), reply)) return reply;
            reply.set_success(true);
            reply.set_user_id(kDemoUserId);
            reply.set_subscription_id(request.subscription_id());
            reply.set_product_id(request.product_id());
            reply.set_transaction_id(request.purchase_id());
            // Each purchase is treated as the first of its subscription, so both transaction ids
            // are the purchase id.
            reply.set_original_transaction_id(request.purchase_id());
            reply.set_starts_at_unix(nowUnix());
            // The plan runs for 30 days, 2592000 seconds.
            reply.set_expires_at_unix(nowUnix() + 30 * 24 * 60 * 60);
            return reply;
        });

    backend.on<ConfirmAppleBalanceTopUpRequest, ConfirmAppleBalanceTopUpResponse>(
        kUserManager, "ConfirmAppleBalanceTopUp",
        [ledger, signedIn, wallet](const ConfirmAppleBalanceTopUpRequest& request,
                           const FakeGrpcCall& call) -> FakeReply<ConfirmAppleBalanceTopUpResponse> {
            if (!signedIn(call))
                return FakeReply<ConfirmAppleBalanceTopUpResponse>::error(grpc::StatusCode::UNAUTHENTICATED,
                                                                          "invalid or expired access token");
            ConfirmAppleBalanceTopUpResponse reply;
            // A top-up has no plan to compare, hence the constant true.
            if (refused(request, kDemoStoreTopUpProduct, true, reply)) return reply;
            bool fresh = false;
            if (!recorded(*ledger, request.idempotency_key(), request.purchase_id(), reply, &fresh)) return reply;
            // The credit depends on fresh because recorded() also returns true for a repeat, which
            // would otherwise add the 500 rubles again.
            if (fresh && wallet) creditDemoWallet(*wallet, kDemoStoreTopUpKopecks, "deposit", "app_store", "balance_topup");
            reply.set_success(true);
            reply.set_user_id(kDemoUserId);
            reply.set_product_id(request.product_id());
            reply.set_transaction_id(request.purchase_id());
            reply.set_original_transaction_id(request.purchase_id());
            reply.set_amount_rub(kDemoStoreTopUpAmount);
            return reply;
        });
}

}  // namespace zelvo::testing
