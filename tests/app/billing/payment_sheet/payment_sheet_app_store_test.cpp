// The payment sheet's App Store checkout in a store build, without its view: when it applies, the
// product loading at set-up (a plan's product, the balance offers and the amount of the chosen one),
// and how a purchase's result becomes the success or error step.
#include <gtest/gtest.h>

#include "app/billing/payment_sheet/payment_sheet_state.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "testing/backend/demo_store_confirmations.h"
#include "testing/platform_fakes/fake_in_app_purchases.h"
#include "tests/app/billing/payment_sheet/payment_sheet_fixture.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::FakeInAppPurchases;
using testing::kDemoStorePlanId;
using testing::kDemoStorePlanProduct;
using testing::kDemoStoreTopUpProduct;
using testing::kPaymentGateway;
using testing::runTask;
using testing::samplePackage;
using testing::spinUntil;

// The id has to be the one that the purchase manager's plan map below ties to a store product;
// with another id the plan would have no product to load.
SubscriptionPlan storePlan() {
    SubscriptionPlan plan = testing::samplePlan(499);
    plan.id = kDemoStorePlanId;
    return plan;
}

// All sheets of a test share one fake store, so a test changes its availability first and then
// builds the sheet whose set-up should meet it.
class PaymentSheetAppStoreTest : public testing::PaymentSheetFixture {
protected:
    void SetUp() override {
        PaymentSheetFixture::SetUp();
        purchases->available = true;
        // The details the store can give. The second balance offer below is left out on purpose,
        // which makes it an offer that cannot be chosen.
        purchases->products = {{kDemoStorePlanProduct, "499,00 ₽"}, {kDemoStoreTopUpProduct, "500,00 ₽"}};
    }
    // Builds a sheet and sets it up, which starts the product loading in a store build. The
    // loading is still running on return, so callers wait for appStoreBusy() to turn false before
    // they look at products.
    std::unique_ptr<PaymentSheetState> sheet(PaymentSheetRequest request = {}, const char* channel = "app_store") {
        PaymentSheetDependencies deps = dependencies();
        deps.distributionChannel = channel;
        // The state calls this factory only when it needs a manager, and the counter shows whether
        // it did. The lambda holds the fixture's pointer, which is valid because the sheets are
        // locals of the tests.
        deps.makeAppStorePurchases = [this] {
            ++managersMade;
            // The first map goes from plan id to product. The second takes a balance offer either
            // way round, amount to product or product to amount, and both entries become offers.
            return std::make_unique<AppStorePurchaseManager>(AppStorePurchaseDependencies{
                purchases, AppStoreConfirmationClient(*client), scheduler,
                {{{kDemoStorePlanId, kDemoStorePlanProduct}},
                 {{"500", kDemoStoreTopUpProduct}, {"demo.store.balance-1000", "1000"}}}});
        };
        auto state = std::make_unique<PaymentSheetState>(std::move(deps), std::move(request));
        state->setUp();
        return state;
    }

    std::shared_ptr<FakeInAppPurchases> purchases = std::make_shared<FakeInAppPurchases>();
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    int managersMade = 0;
};

TEST_F(PaymentSheetAppStoreTest, TheCheckoutAppliesToPlansAndTopUpsOfStoreBuildsOnly) {
    PaymentSheetRequest topUp, plan, package, seat;
    plan.plan = storePlan();
    // The balance tile depends on a pay-from-balance handler being given: the plan and the seat
    // have one and show the tile in a store build, the top-up and the package have none.
    plan.onPayPlanFromBalance = [](SubscriptionPlan) -> QCoro::Task<bool> { co_return true; };
    package.trafficPackage = samplePackage();
    seat.purpose = kExtraDeviceSeatPurpose;
    seat.onPayFromBalance = []() -> QCoro::Task<bool> { co_return true; };
    // The checkout answer alone does not bring a manager: "plan, direct" reports true for it, yet
    // no manager is made and no balance tile shows.
    const struct {
        const char* name;
        PaymentSheetRequest request;
        const char* channel;
        bool checkout;
        bool balanceTile;
    } cases[] = {
        {"top-up", topUp, "app_store", true, false},   {"plan", plan, "app_store", true, true},
        {"package", package, "app_store", false, false}, {"seat", seat, "app_store", false, true},
        {"plan, direct", plan, "direct", true, false},  {"top-up, direct", topUp, "direct", false, false},
    };
    for (const auto& c : cases) {
        // The counter belongs to the fixture and would otherwise add up over the cases.
        managersMade = 0;
        auto state = sheet(c.request, c.channel);
        EXPECT_EQ(state->usesAppStoreCheckout(), c.checkout) << c.name;
        EXPECT_EQ(state->showsBalanceTileWithAppStore(), c.balanceTile) << c.name;
        // A manager only where the section shows and buys.
        const bool managed = std::string(c.channel) == "app_store" && c.checkout;
        EXPECT_EQ(managersMade, managed ? 1 : 0) << c.name;
        EXPECT_EQ(state->appStorePurchases() != nullptr, managed) << c.name;
    }
}

TEST_F(PaymentSheetAppStoreTest, ProductsLoadAtSetUp) {
    PaymentSheetRequest plan;
    plan.plan = storePlan();
    auto planSheet = sheet(plan);
    ASSERT_TRUE(spinUntil([&] { return !planSheet->appStoreBusy(); }));
    ASSERT_TRUE(planSheet->appStorePlanProduct().has_value());
    EXPECT_TRUE(planSheet->isAppStoreProductReady());
    EXPECT_EQ(planSheet->appStorePriceText(), "499,00 ₽");

    // A request with nothing set is a balance top-up.
    auto topUp = sheet();
    ASSERT_TRUE(spinUntil([&] { return !topUp->appStoreBusy(); }));
    EXPECT_EQ(topUp->appStoreOffers().size(), 2u);
    EXPECT_EQ(topUp->selectedAppStoreProductId(), kDemoStoreTopUpProduct);  // the "500" offer
    // The chosen offer's amount "500" is written into the entry in normalized form.
    EXPECT_EQ(topUp->amountEntry(), "500.00");
    EXPECT_TRUE(topUp->isAppStoreProductReady());
    topUp->chooseAppStoreOffer("demo.store.balance-1000");  // the store has no details for it
    EXPECT_EQ(topUp->selectedAppStoreProductId(), kDemoStoreTopUpProduct);

    // A store that is not there: nothing can be bought.
    purchases->available = false;
    // A new sheet is needed because the products are loaded at set-up; the earlier sheets did that
    // while the store was there.
    auto offline = sheet();
    ASSERT_TRUE(spinUntil([&] { return !offline->appStoreBusy(); }));
    EXPECT_FALSE(offline->isAppStoreProductReady());
    EXPECT_EQ(offline->appStorePriceText(), "");
}

TEST_F(PaymentSheetAppStoreTest, AResultBecomesTheSuccessOrTheErrorStep) {
    AppStorePurchaseResult confirmedTopUp;
    confirmedTopUp.success = true;
    // The presence of a balance confirmation marks a top-up. It makes the sheet load the account
    // again, while the confirmed plan without one causes no load.
    confirmedTopUp.balanceConfirmation = usermanager::ConfirmAppleBalanceTopUpResponse();
    AppStorePurchaseResult confirmedPlan;
    confirmedPlan.success = true;
    AppStorePurchaseResult pending;
    pending.pending = true;
    // A store message is shown trimmed, a known code becomes its own text, and a result with
    // nothing set gets the general App Store text. Cancelled and pending are not successes, so
    // they end in the error step with their own words.
    const struct {
        const char* name;
        AppStorePurchaseResult result;
        PaymentStep step;
        const char* error;
        std::size_t accountLoads;
    } cases[] = {
        {"top-up confirmed", confirmedTopUp, PaymentStep::success, "", 1},
        {"plan confirmed", confirmedPlan, PaymentStep::success, "", 0},
        {"cancelled", AppStorePurchaseResult::cancelledResult(), PaymentStep::error, "Payment was cancelled.", 0},
        {"pending", pending, PaymentStep::error, "Payment is pending. Finish it in the App Store and check again.", 0},
        {"store message", AppStorePurchaseResult::failure("", "  The card was declined  "), PaymentStep::error,
         "The card was declined", 0},
        {"code", AppStorePurchaseResult::failure("apple_iap_unavailable"), PaymentStep::error,
         "No payment methods are available right now.", 0},
        {"nothing", AppStorePurchaseResult{}, PaymentStep::error, "Could not complete App Store payment. Try again.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().clearCalls();
        auto state = sheet();
        ASSERT_TRUE(spinUntil([&] { return !state->appStoreBusy(); }));
        // Counted only after the set-up has settled, so that a load made by the set-up itself is
        // not taken for one caused by the result.
        const auto loadsBefore = backend.callsTo(kPaymentGateway, "GetMyAccount").size();
        runTask(state->applyAppStoreResult(c.result));
        EXPECT_EQ(state->step(), c.step);
        EXPECT_EQ(state->errorText(), c.error);
        // The App Store path creates no gateway payment, even when it succeeds.
        EXPECT_FALSE(state->paymentCreated());
        EXPECT_EQ(backend.callsTo(kPaymentGateway, "GetMyAccount").size() - loadsBefore, c.accountLoads);
        if (c.step == PaymentStep::error) {
            state->retry();
            EXPECT_EQ(state->step(), PaymentStep::method);  // never the card form in a store build
        }
    }
}

TEST_F(PaymentSheetAppStoreTest, BuyingAnUnavailableProductEndsInItsErrorAndAClosedSheetTakesNoResult) {
    PaymentSheetRequest plan;
    plan.plan = storePlan();
    purchases->available = false;
    auto state = sheet(plan);
    ASSERT_TRUE(spinUntil([&] { return !state->appStoreBusy(); }));
    // A wrong amount is entered on purpose: buying has to replace it with the plan's price, so 7
    // becomes 499.00.
    state->setAmountEntry("7");
    runTask(state->buyWithAppStore());
    EXPECT_EQ(state->method(), kMethodAppleIap);
    EXPECT_EQ(state->amountEntry(), "499.00");
    EXPECT_EQ(state->step(), PaymentStep::error);
    EXPECT_EQ(state->errorText(), "No payment methods are available right now.");
    // The purchase ends before the store is asked to buy anything.
    EXPECT_TRUE(purchases->purchases.empty());

    // Restoring asks the store; the sheet closes before the answer: the manager ends the wait and the
    // sheet stays as it was.
    purchases->available = true;
    auto restoring = sheet(plan);
    ASSERT_TRUE(spinUntil([&] { return !restoring->appStoreBusy(); }));
    // Spawned and not run to its end, because the test has to act while the restore is still
    // waiting for the store.
    spawn(restoring->restoreAppStorePurchase(), "test.restore");
    EXPECT_EQ(restoring->step(), PaymentStep::loading);
    // Disposing closes the sheet but keeps the object, so its step can still be read afterwards.
    restoring->dispose();
    // Gives the ended wait a chance to resume; a result that was wrongly applied to the closed
    // sheet would then show as a changed step.
    drainEvents();
    EXPECT_EQ(restoring->step(), PaymentStep::loading);
}

}  // namespace
}  // namespace zelvo
