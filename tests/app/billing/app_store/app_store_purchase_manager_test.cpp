// Purchases through a scripted App Store, confirmed over TLS by the demo backend. The purchase and
// restore waits run on a virtual clock: only the test moves it, so a confirmation is never raced by a
// time-out and the 180 s bound costs no real time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/api/schema/usermanager_auth.pb.h"
#include "app/billing/app_store/app_store_purchase_manager.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_store_confirmations.h"
#include "testing/platform_fakes/fake_in_app_purchases.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeInAppPurchases;
using testing::kDemoStorePlanId;
using testing::kDemoStorePlanProduct;
using testing::kDemoStoreTopUpProduct;
using testing::kUserManager;
using testing::spinUntil;
using testing::storeUpdate;

// Runs the purchase manager between a fake store and the demo backend. A test starts a purchase or
// restore as a coroutine, waits until the fake store has recorded it, then plays the store by
// delivering updates, or moves the virtual clock. It then checks three things: the result, the
// confirmation calls the backend received, and the transactions the store was asked to finish.
// Updates have to be delivered while an attempt is waiting, because those that come when nobody
// waits are left alone.
constexpr const char* kConfirmPlan = "ConfirmAppleInAppPurchase";
constexpr const char* kConfirmTopUp = "ConfirmAppleBalanceTopUp";
// The digest of the demo user's id: the application user name of every purchase.
constexpr const char* kDemoAccountToken = "147a1836ff126398dd86d621a5124d4896cf9ecda0b1353dd9662a27d7ff37f0";

// A purchase or restore started and not awaited: the test looks at its result when it comes.
struct Attempt {
    // Both fields are empty while the attempt runs; run() then fills one of them.
    std::optional<AppStorePurchaseResult> result;
    std::exception_ptr error;
    bool ended() const { return result || error; }
};

// Both parameters are taken by value so that they live in the coroutine's own frame; references
// could dangle once it suspends. Every exception is stored, since nobody awaits this task and the
// error would otherwise not reach the test. resultOf() throws it again.
QCoro::Task<> run(std::shared_ptr<Attempt> attempt, QCoro::Task<AppStorePurchaseResult> work) {
    try {
        attempt->result = co_await std::move(work);
    } catch (...) {
        attempt->error = std::current_exception();
    }
}

// The id has to match the key in demoStoreTables(), because the plan's store product is looked up
// by it.
SubscriptionPlan demoStorePlan() {
    SubscriptionPlan plan;
    plan.id = kDemoStorePlanId;
    plan.name = "Zelvo 5G";
    plan.price = 499;
    plan.durationDays = 30;
    plan.planMode = "zelvo_5g";
    plan.billable = true;
    return plan;
}

// The two balance entries are written in opposite orders, which the catalogue accepts. SetUp()
// does not put the 1000 product in the store, so tests that want it offered add it themselves.
AppStoreProductTables demoStoreTables() {
    return {{{kDemoStorePlanId, kDemoStorePlanProduct}},
            {{"500", kDemoStoreTopUpProduct}, {"demo.store.balance-1000", "1000"}}};
}

class AppStorePurchaseTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        testing::installDemoBackendData(backend, [](const std::string&, const std::string&) {});
        settings = std::make_unique<SettingsStore>(preferences);
        // The tests compare English messages, so the locale list is fixed here and does not depend
        // on the machine. The instance is global, which is why TearDown() resets it.
        AppearanceController::setInstanceForTesting(
            std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en-US"}; }));
        // Signing in comes before any purchase: the account token is made from the user id, and
        // confirmations carry the session's bearer token.
        testing::runTask(client->authenticate(usermanager::AuthenticateRequest()));
        // A fatal failure here leaves SetUp() at once, and GoogleTest then skips the test body, so
        // no test runs without a session.
        ASSERT_EQ(client->cachedUserId(), testing::kDemoUserId);
        store->available = true;
        store->products = {{kDemoStorePlanProduct, "499,00 ₽"}, {kDemoStoreTopUpProduct, "500,00 ₽"}};
        manager = makeManager(demoStoreTables());
    }
    void TearDown() override {
        // The manager goes first, because it was given the client that belongs to ApiFixture. A
        // wait that is still open ends here as cancelled.
        manager.reset();
        AppearanceController::resetInstance();
        ApiFixture::TearDown();
    }

    // Each manager gets the same store, scheduler and client. Assigning the result to the manager
    // field builds the new one before the old one is destroyed, so for a moment both exist on one
    // store.
    std::unique_ptr<AppStorePurchaseManager> makeManager(AppStoreProductTables tables) {
        return std::make_unique<AppStorePurchaseManager>(
            AppStorePurchaseDependencies{store, AppStoreConfirmationClient(*client), scheduler, std::move(tables)});
    }

    // A QCoro task begins running when it is called, so the work may already have reached the
    // store when this returns. The task is kept in the fixture, and the shared attempt carries its
    // result to the test.
    std::shared_ptr<Attempt> start(QCoro::Task<AppStorePurchaseResult> work) {
        auto attempt = std::make_shared<Attempt>();
        tasks.push_back(run(attempt, std::move(work)));
        return attempt;
    }
    // Starts buying the plan and waits until the store was asked.
    std::shared_ptr<Attempt> buyPlan() {
        // Counted before the start, because the purchase may be recorded before start() returns.
        const std::size_t before = store->purchases.size();
        auto attempt = start(manager->buySubscription(demoStorePlan()));
        // The second condition stops the waiting when an attempt ends without a new purchase being
        // recorded. EXPECT is used because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(spinUntil([&] { return store->purchases.size() > before || attempt->ended(); }));
        return attempt;
    }
    AppStorePurchaseResult resultOf(const std::shared_ptr<Attempt>& attempt) {
        EXPECT_TRUE(spinUntil([&] { return attempt->ended(); })) << "the attempt did not end";
        // Store failures thrown inside the coroutine surface here, in the test's own call.
        if (attempt->error) std::rethrow_exception(attempt->error);
        // If the wait above gave up, an empty result is returned, so the test goes on to fail its
        // own checks instead of reading an empty optional.
        return attempt->result.value_or(AppStorePurchaseResult{});
    }
    // A copy of the calls recorded so far; ask again after further deliveries.
    std::vector<testing::FakeGrpcCall> confirmations(const char* call = kConfirmPlan) const {
        return backend.callsTo(kUserManager, call);
    }

    std::unique_ptr<SettingsStore> settings;
    // Shared with the manager, so that a test can script the store and look at what it recorded,
    // also after the manager is gone.
    std::shared_ptr<FakeInAppPurchases> store = std::make_shared<FakeInAppPurchases>();
    // Stands still until a test calls advance(), so waits of 45 s or 180 s end only when the test
    // says so.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<AppStorePurchaseManager> manager;
    std::vector<QCoro::Task<>> tasks;
};

TEST_F(AppStorePurchaseTest, APlanBoughtInTheStoreIsConfirmedByTheBackendAndThenFinished) {
    auto attempt = buyPlan();
    // Fatal, because the next lines index the first element.
    ASSERT_EQ(store->purchases.size(), 1u);
    // A plan is bought as non-consumable, a balance top-up as consumable.
    EXPECT_FALSE(store->purchases[0].consumable);
    EXPECT_EQ(store->purchases[0].param.product.productId, kDemoStorePlanProduct);
    EXPECT_EQ(store->purchases[0].param.applicationUserName, kDemoAccountToken);

    // The store keeps it pending first (asking the family, say): nothing happens yet.
    store->deliver({storeUpdate(PurchaseStatus::pending, kDemoStorePlanProduct, "tx-1", "1700000000000")});
    // Something that must not happen cannot be waited for, so the event loop gets 50 ms of real
    // time in which a wrong confirmation would show up.
    testing::spinFor(50ms);
    EXPECT_FALSE(attempt->ended());
    const auto purchased = storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-1", "1700000000000");
    store->deliver({purchased});

    const auto result = resultOf(attempt);
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.pending || result.cancelled);
    EXPECT_EQ(result.code, "");
    ASSERT_TRUE(result.subscriptionConfirmation.has_value());
    EXPECT_EQ(result.subscriptionConfirmation->subscription_id(), kDemoStorePlanId);
    EXPECT_FALSE(result.balanceConfirmation.has_value());

    // Confirmed once, with the whole proof and the transaction's key, within 20 s, on the session.
    const auto calls = confirmations();
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls[0].requestAs<usermanager::ConfirmAppleInAppPurchaseRequest>();
    EXPECT_EQ(request.subscription_id(), kDemoStorePlanId);
    EXPECT_EQ(request.product_id(), kDemoStorePlanProduct);
    EXPECT_EQ(request.verification_data(), purchased.verificationData);
    EXPECT_EQ(request.purchase_id(), "tx-1");
    // The same key that the digest test expects for purchase tx-1 with date 1700000000000.
    EXPECT_EQ(request.idempotency_key(), "5606032800367092d8f5e9eaa945fed6314ec4d0ed99cfee9f6a845cc5f0ffae");
    EXPECT_EQ(request.source(), "app_store");
    EXPECT_EQ(calls[0].header("authorization"), std::string("Bearer ") + testing::kDemoAccessToken);
    ASSERT_TRUE(calls[0].deadline.has_value());
    // The time left is measured after the call, so it is a little under the 20 s allowed: a call
    // made 0.3 s ago leaves 19.7 s. The lower bound of 15 s gives a slow run 5 s of slack.
    const auto allowed = *calls[0].deadline - std::chrono::system_clock::now();
    EXPECT_GT(allowed, 15s);
    EXPECT_LE(allowed, 20s);
    // Finished only now, and only the purchased delivery.
    ASSERT_EQ(store->completed.size(), 1u);
    EXPECT_EQ(store->completed[0].status, PurchaseStatus::purchased);
    EXPECT_FALSE(manager->isWaiting());
}

TEST_F(AppStorePurchaseTest, ARefusedPurchaseStaysWithTheStoreAndItsRetryCarriesTheSameKey) {
    usermanager::ConfirmAppleInAppPurchaseResponse refusal;
    refusal.set_success(false);
    refusal.set_error_code("subscription_not_found");
    refusal.set_message("plan is not sold in this store");
    // The queued refusal answers the first confirmation only; the second is answered by the
    // installed demo data and succeeds.
    backend.enqueue<usermanager::ConfirmAppleInAppPurchaseResponse>(kUserManager, kConfirmPlan, refusal);
    const auto purchased = storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-7", "1700000000000");

    auto first = buyPlan();
    store->deliver({purchased});
    const auto refused = resultOf(first);
    EXPECT_FALSE(refused.success || refused.pending || refused.cancelled);
    EXPECT_EQ(refused.code, "subscription_not_found");
    // The text belongs to the error code; the backend's own message is not shown.
    EXPECT_EQ(refused.message, "Subscription plan was not found.");
    // The backend's answer is kept in the result even though it is a refusal.
    ASSERT_TRUE(refused.subscriptionConfirmation.has_value());
    // Finishing the transaction here would end it at the store, and the retry below depends on its
    // being delivered again.
    EXPECT_TRUE(store->completed.empty());

    // The store delivers the unfinished transaction again when the user tries again.
    auto second = buyPlan();
    store->deliver({purchased});
    EXPECT_TRUE(resultOf(second).success);
    EXPECT_EQ(store->completed.size(), 1u);

    const auto calls = confirmations();
    ASSERT_EQ(calls.size(), 2u);
    const auto firstKey = calls[0].requestAs<usermanager::ConfirmAppleInAppPurchaseRequest>().idempotency_key();
    EXPECT_EQ(firstKey, calls[1].requestAs<usermanager::ConfirmAppleInAppPurchaseRequest>().idempotency_key());
    // Two empty keys would be equal as well, so the length is checked too.
    EXPECT_EQ(firstKey.size(), 64u);
}

TEST_F(AppStorePurchaseTest, AFailedConfirmationCallEndsTheWaitAtOnceAndLeavesTheTransactionOpen) {
    backend.enqueueError(kUserManager, kConfirmPlan, grpc::StatusCode::UNAVAILABLE, "connection reset");
    const auto purchased = storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-9", "1700000000000");

    auto attempt = buyPlan();
    store->deliver({purchased});
    // No virtual time passes: the failure itself ends the wait.
    const auto result = resultOf(attempt);
    EXPECT_FALSE(result.success || result.pending || result.cancelled);
    // The failed call gets a code and a general message; the transport's "connection reset" does
    // not reach the user. A time-out has the same code but is marked pending, which this is not.
    EXPECT_EQ(result.code, "provider_unavailable");
    EXPECT_EQ(result.message, "Could not process the payment. Try again.");
    EXPECT_TRUE(store->completed.empty());
    EXPECT_FALSE(manager->isWaiting());

    // The next delivery of the same transaction is confirmed under the same key and finished.
    auto retry = buyPlan();
    store->deliver({purchased});
    EXPECT_TRUE(resultOf(retry).success);
    const auto calls = confirmations();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].requestAs<usermanager::ConfirmAppleInAppPurchaseRequest>().idempotency_key(),
              calls[1].requestAs<usermanager::ConfirmAppleInAppPurchaseRequest>().idempotency_key());
    EXPECT_EQ(store->completed.size(), 1u);
}

TEST_F(AppStorePurchaseTest, ANewerPurchaseReplacesTheOneBeingAwaited) {
    auto plan = buyPlan();
    // Started while the plan's wait is still open. Without a product id the default top-up is
    // bought.
    auto topUp = start(manager->buyBalanceTopUp(std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return store->purchases.size() == 2; }));

    // The plan's wait ends as soon as the top-up begins.
    const auto replaced = resultOf(plan);
    EXPECT_FALSE(replaced.success || replaced.pending || replaced.cancelled);
    // The replaced attempt ends as a failure, not as cancelled, since the user did not cancel it.
    EXPECT_EQ(replaced.code, "provider_init_failed");
    EXPECT_FALSE(topUp->ended());

    // The top-up: the 500 product by default, bought as a consumable, confirmed as a top-up.
    EXPECT_TRUE(store->purchases[1].consumable);
    EXPECT_EQ(store->purchases[1].param.product.productId, kDemoStoreTopUpProduct);
    // A late update of the replaced plan purchase belongs to no wait now and is skipped.
    store->deliver({storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-late"),
                    storeUpdate(PurchaseStatus::purchased, kDemoStoreTopUpProduct, "tx-2", "1700000000001")});
    const auto result = resultOf(topUp);
    EXPECT_TRUE(result.success);
    ASSERT_TRUE(result.balanceConfirmation.has_value());
    EXPECT_EQ(result.balanceConfirmation->amount_rub(), testing::kDemoStoreTopUpAmount);
    EXPECT_TRUE(confirmations(kConfirmPlan).empty());
    ASSERT_EQ(confirmations(kConfirmTopUp).size(), 1u);
    const auto request = confirmations(kConfirmTopUp)[0].requestAs<usermanager::ConfirmAppleBalanceTopUpRequest>();
    EXPECT_EQ(request.product_id(), kDemoStoreTopUpProduct);
    EXPECT_EQ(request.purchase_id(), "tx-2");
    ASSERT_EQ(store->completed.size(), 1u);
    // The late plan transaction is not finished either, so it stays with the store.
    EXPECT_EQ(store->completed[0].productId, kDemoStoreTopUpProduct);
}

TEST_F(AppStorePurchaseTest, TheStoresOwnAnswersEndTheWait) {
    struct Case {
        const char* name;
        // Called after the purchase has begun, to play the store's reply.
        std::function<void(FakeInAppPurchases&)> answer;
        bool cancelled;
        std::string code;
        std::string message;
        std::size_t finished;  // transactions the store was asked to finish
    };
    const auto deliver = [](PurchaseStatus status, std::string error = {}, std::string proof = "proof") {
        // Captured by value, because the returned function is called after this one's parameters
        // are gone.
        return [=](FakeInAppPurchases& s) {
            auto update = storeUpdate(status, kDemoStorePlanProduct, "tx-3");
            update.errorMessage = error;
            update.verificationData = proof;
            // Another product's update comes first: it is not this purchase's.
            s.deliver({storeUpdate(PurchaseStatus::canceled, "demo.store.other"), update});
        };
    };
    // Cancelled and failed transactions are finished although nothing was confirmed, as there is
    // no purchase left to keep. A purchase whose proof is only spaces is not finished and stays
    // with the store. An error without a message leaves the message empty and still has its code.
    const std::vector<Case> cases = {
        {"cancelled in the store", deliver(PurchaseStatus::canceled), true, "", "", 1},
        {"a store error with its message", deliver(PurchaseStatus::error, "Card declined"), false,
         "provider_init_failed", "Card declined", 1},
        {"a store error without one", deliver(PurchaseStatus::error), false, "provider_init_failed", "", 1},
        {"no proof of purchase", deliver(PurchaseStatus::purchased, "", "   "), false, "apple_iap_invalid", "", 0},
        {"the stream failed", [](FakeInAppPurchases& s) { s.failStream("store connection lost"); }, false,
         "provider_unavailable", "store connection lost", 0},
    };
    for (const auto& c : cases) {
        // The list grows from row to row, so it is cleared to count only this row's transactions.
        store->completed.clear();
        // One manager serves all the rows, so each purchase also shows that the row before left it
        // able to buy again.
        auto attempt = buyPlan();
        c.answer(*store);
        const auto result = resultOf(attempt);
        EXPECT_FALSE(result.success || result.pending) << c.name;
        EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(store->completed.size(), c.finished) << c.name;
        EXPECT_FALSE(manager->isWaiting()) << c.name;
    }
    EXPECT_TRUE(confirmations().empty());
}

TEST_F(AppStorePurchaseTest, AWaitEndsAsPendingAfterThreeMinutesAndALateUpdateIsLeftToTheStore) {
    auto attempt = buyPlan();
    // One second short of the bound: 179 s must not end the wait, and the next second makes 180 s.
    scheduler->advance(179s);
    // Lets anything the clock set off run first, so that a wait ended too early would be seen by
    // the next check.
    testing::drainEvents();
    EXPECT_FALSE(attempt->ended());
    scheduler->advance(1s);
    const auto result = resultOf(attempt);
    // Pending rather than failed, since the store may still complete the purchase, as it does
    // below.
    EXPECT_TRUE(result.pending);
    EXPECT_FALSE(result.success || result.cancelled);
    EXPECT_EQ(result.code, "provider_unavailable");

    // The store completes it later: nobody waits, so it is neither confirmed nor finished here.
    store->deliver({storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-4")});
    testing::spinFor(50ms);
    EXPECT_TRUE(confirmations().empty());
    EXPECT_TRUE(store->completed.empty());
}

TEST_F(AppStorePurchaseTest, OtherEndsOfAWait) {
    // The store does not begin the purchase.
    store->beginsPurchases = false;
    // The attempt ends without any update being delivered, which buyPlan() allows for.
    EXPECT_EQ(resultOf(buyPlan()).code, "provider_init_failed");
    store->beginsPurchases = true;

    // The sheet closes while the store is still open: the wait ends as cancelled, and the manager
    // hears no more updates.
    auto attempt = buyPlan();
    // The store keeps working after this; only the manager stops listening, and it must end the
    // open wait itself.
    manager->dispose();
    const auto closed = resultOf(attempt);
    EXPECT_TRUE(closed.cancelled);
    EXPECT_EQ(closed.code, "");
    store->deliver({storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-5")});
    testing::spinFor(50ms);
    EXPECT_TRUE(confirmations().empty());

    // Destroyed while waiting: the same.
    manager = makeManager(demoStoreTables());
    auto dropped = buyPlan();
    // Nothing else is left to end the wait, so destroying the manager has to. The result is still
    // readable because the attempt is held by the test and the coroutine.
    manager.reset();
    EXPECT_TRUE(resultOf(dropped).cancelled);
}

TEST_F(AppStorePurchaseTest, ARestoreIsConfirmedLikeAPurchaseOrEndsAfterFortyFiveSeconds) {
    // The store has the plan but could not give its details: a restore needs none.
    store->products.clear();
    auto restore = start(manager->restoreSubscription(demoStorePlan()));
    ASSERT_TRUE(spinUntil([&] { return store->restores == 1; }));
    store->deliver({storeUpdate(PurchaseStatus::restored, kDemoStorePlanProduct, "tx-6", "1690000000000")});
    const auto restored = resultOf(restore);
    EXPECT_TRUE(restored.success);
    ASSERT_TRUE(restored.subscriptionConfirmation.has_value());
    EXPECT_EQ(confirmations().size(), 1u);
    EXPECT_EQ(store->completed.size(), 1u);
    // Restoring must not start a purchase.
    EXPECT_TRUE(store->purchases.empty());

    // Nothing to restore: the store sends nothing, and after 45 s the payment counts as not found.
    auto empty = start(manager->restoreSubscription(demoStorePlan()));
    ASSERT_TRUE(spinUntil([&] { return store->restores == 2; }));
    // The first restore ended without moving the clock; for this one 44 s is too early and 44 + 1
    // = 45 s is the bound.
    scheduler->advance(44s);
    testing::drainEvents();
    EXPECT_FALSE(empty->ended());
    scheduler->advance(1s);
    const auto expired = resultOf(empty);
    EXPECT_FALSE(expired.success || expired.pending || expired.cancelled);
    // Unlike a purchase that runs out of time, this is not pending: no payment is under way.
    EXPECT_EQ(expired.code, "deposit_not_found");
}

TEST_F(AppStorePurchaseTest, WithoutAProductEveryAttemptIsUnavailableWithoutAskingTheStoreToBuy) {
    struct Case {
        const char* name;
        AppStoreProductTables tables;
        bool storeAvailable;
        std::vector<ProductDetails> storeProducts;
    };
    const std::vector<Case> cases = {
        {"this build's empty tables", AppStoreProductTables::builtIn(), true, {}},
        {"the store is unavailable", demoStoreTables(), false, {}},
        {"the store does not offer them", demoStoreTables(), true, {{"demo.store.other", "1,00 ₽"}}},
    };
    for (const auto& c : cases) {
        store->available = c.storeAvailable;
        store->products = c.storeProducts;
        // Queries are checked row by row, so those of the row before are dropped.
        store->detailQueries.clear();
        // The tables are fixed when a manager is built, so each row needs its own.
        manager = makeManager(c.tables);
        EXPECT_EQ(resultOf(start(manager->buySubscription(demoStorePlan()))).code, "apple_iap_unavailable") << c.name;
        EXPECT_EQ(resultOf(start(manager->buyBalanceTopUp("demo.store.balance-1000"))).code, "apple_iap_unavailable")
            << c.name;
        EXPECT_EQ(resultOf(start(manager->buyBalanceTopUp(std::nullopt))).code, "apple_iap_unavailable") << c.name;
        EXPECT_FALSE(manager->isWaiting()) << c.name;
        // Holds for the row with the built-in tables only. With no product ids there is nothing to
        // ask the store about, so it must not be queried at all.
        if (c.tables.planProducts.empty()) {
            EXPECT_TRUE(store->detailQueries.empty()) << c.name;
        }
    }
    // A restore needs the store, not the details.
    EXPECT_EQ(store->restores, 0);
    EXPECT_TRUE(store->purchases.empty());
    // A restore still needs the plan's product id from the tables, even though the store is asked
    // for no details.
    manager = makeManager(AppStoreProductTables::builtIn());
    EXPECT_EQ(resultOf(start(manager->restoreSubscription(demoStorePlan()))).code, "apple_iap_unavailable");
    store->available = false;
    manager = makeManager(demoStoreTables());
    EXPECT_EQ(resultOf(start(manager->restoreSubscription(demoStorePlan()))).code, "apple_iap_unavailable");
    EXPECT_EQ(store->restores, 0);
}

TEST_F(AppStorePurchaseTest, OffersFollowTheStoresAnswer) {
    // Each call loads the offers again, so changes to the fake store between calls take effect.
    const auto offers = [&] { return testing::runTask(manager->loadBalanceOffers()); };
    // Smallest first, each with the store's details.
    store->products.push_back({"demo.store.balance-1000", "1 000,00 ₽"});
    auto known = offers();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].product, (AppStoreBalanceProduct{kDemoStoreTopUpProduct, "500"}));
    EXPECT_EQ(known[1].details, (ProductDetails{"demo.store.balance-1000", "1 000,00 ₽"}));
    EXPECT_TRUE(known[0].canBuy() && known[1].canBuy());
    // Compared as a set, so the order in which the ids are asked for does not matter.
    EXPECT_EQ(store->detailQueries.back(), (std::set<std::string>{kDemoStoreTopUpProduct, "demo.store.balance-1000"}));

    // A details answer with an error: available, but nothing can be bought.
    store->detailsError = "store busy";
    for (const auto& offer : offers()) EXPECT_TRUE(offer.available && !offer.details && !offer.canBuy());
    const auto plan = testing::runTask(manager->lookupPlanProduct(demoStorePlan()));
    EXPECT_EQ(plan.productId, kDemoStorePlanProduct);
    EXPECT_TRUE(plan.available);
    EXPECT_FALSE(plan.details.has_value());

    // Picking an offer: the given id only, else the 500 product.
    EXPECT_EQ(manager->findBalanceOffer(known, "demo.store.balance-1000")->product.amount, "1000");
    // A blank id counts as none given and leads to the 500 product, while an unknown id, as in the
    // next check, finds nothing and does not fall back.
    EXPECT_EQ(manager->findBalanceOffer(known, " ")->product.productId, kDemoStoreTopUpProduct);
    EXPECT_EQ(manager->findBalanceOffer(known, "demo.store.balance-250"), std::nullopt);
    EXPECT_EQ(manager->findBalanceOffer({}, std::nullopt), std::nullopt);

    // Failures of the store's own calls reach the caller.
    store->failCallsWith = "store_failure";
    // These failures are thrown, not turned into a result with an error code, so callers have to
    // catch them.
    EXPECT_THROW(offers(), PlatformError);
    EXPECT_THROW(testing::runTask(manager->buySubscription(demoStorePlan())), PlatformError);
}

TEST_F(AppStorePurchaseTest, AConfirmedPurchaseStandsWhenTheStoreCannotFinishIt) {
    // Makes the finishing step fail, which comes after the backend has confirmed the purchase.
    store->failCompletionWith = "finish_failed";
    auto attempt = buyPlan();
    store->deliver({storeUpdate(PurchaseStatus::purchased, kDemoStorePlanProduct, "tx-8")});
    // The backend has already granted the plan, so an error here would tell the user that a
    // completed purchase had failed.
    EXPECT_TRUE(resultOf(attempt).success);
    // The fake records the request to finish even when it fails, so one entry means that it was
    // tried once.
    EXPECT_EQ(store->completed.size(), 1u);
}

}  // namespace
}  // namespace zelvo
