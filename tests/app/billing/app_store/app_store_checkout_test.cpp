// The App Store checkout's choices without the sheet: when a sheet takes the App Store path, which
// offer it shows, whether it can be bought, and what an unsuccessful purchase says.
#include <gtest/gtest.h>

#include "app/billing/app_store/app_store_checkout.h"

namespace zelvo {
namespace {

// Checks the functions that turn plain values into what the checkout sheet shows: a subject into
// the path to take, a list of offers into the chosen one with its price and readiness, and a
// purchase result into an error text. No store, backend or clock takes part. Each test builds its
// inputs by hand and shares only the two helpers here.
const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }

// Without a price the offer has no details, so it cannot be bought even when it is marked
// available. The two conditions are set separately so that tests can fail either one.
AppStoreProductOffer offer(const char* id, const char* amount, bool available, const char* price = nullptr) {
    AppStoreProductOffer o{{id, amount}, available, std::nullopt};
    if (price) o.details = ProductDetails{id, price};
    return o;
}

TEST(AppStoreCheckoutTest, OnlyStoreBuildsTakeTheAppStorePathAndTrafficPackagesNever) {
    struct Case {
        const char* name;
        // Judging by the rows, the fields are the build's channel, a flag for a plan, a flag for a
        // traffic package, and a kind of purchase. A device seat has both flags false, so only its
        // kind sets it apart from a top-up.
        AppStoreCheckoutSubject subject;
        bool topUp, checkout, balanceTile;  // the last with an opener that can pay from the balance
    };
    const std::vector<Case> cases = {
        {"direct top-up", {"direct", false, false, ""}, false, false, false},
        {"direct plan", {"direct", true, false, ""}, false, true, false},
        {"store top-up", {"app_store", false, false, ""}, true, true, false},
        {"store plan", {"app_store", true, false, ""}, false, true, true},
        {"store device seat", {"app_store", false, false, "extra_device_seat"}, false, false, true},
        {"store traffic package", {"app_store", false, true, ""}, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAppStoreBalanceTopUp(c.subject), c.topUp) << c.name;
        EXPECT_EQ(usesAppStoreCheckout(c.subject), c.checkout) << c.name;
        EXPECT_EQ(showsBalanceTileWithAppStore(c.subject, true), c.balanceTile) << c.name;
        // When the opener cannot pay from the balance, the tile is hidden in every row.
        EXPECT_FALSE(showsBalanceTileWithAppStore(c.subject, false)) << c.name;
    }
}

TEST(AppStoreCheckoutTest, TheChosenOfferAndWhetherItCanBeBought) {
    // Only b.1000 can be bought: b.250 is available but has no details, and b.500 is not
    // available.
    const std::vector<AppStoreProductOffer> offers = {offer("b.250", "250", true), offer("b.500", "500", false),
                                                      offer("b.1000", "1000", true, "1 000,00 ₽")};
    // A fresh list keeps a selection it still carries, else prefers 500, else a buyable offer.
    EXPECT_EQ(defaultAppStoreOfferId(offers, "b.1000"), "b.1000");
    // b.500 wins by its amount although it cannot be bought here.
    EXPECT_EQ(defaultAppStoreOfferId(offers, "b.gone"), "b.500");
    // With no 500 in the list, b.1000 is passed b.250's place because it can be bought, though it
    // comes later.
    EXPECT_EQ(defaultAppStoreOfferId({offers[0], offers[2]}, std::nullopt), "b.1000");
    // With nothing to buy, an offer is still chosen, so the sheet has one to show.
    EXPECT_EQ(defaultAppStoreOfferId({offers[0]}, std::nullopt), "b.250");
    EXPECT_EQ(defaultAppStoreOfferId({}, "b.500"), std::nullopt);

    AppStoreCheckoutProducts products{std::nullopt, offers, "b.500"};
    // A selection found in the list is kept even if it cannot be bought; the sheet is then not
    // ready and the price is empty.
    EXPECT_EQ(products.selectedAppStoreOffer()->product.productId, "b.500");
    EXPECT_FALSE(products.isAppStoreProductReady(false));
    EXPECT_EQ(products.appStorePriceText(false), "");
    // Without a usable selection the first buyable offer is shown.
    for (const std::optional<std::string>& selection : {std::optional<std::string>(" "), std::optional<std::string>()}) {
        products.selectedAppStoreProductId = selection;
        EXPECT_EQ(products.selectedAppStoreOffer()->product.productId, "b.1000");
        // The argument picks the side to check: false for the top-up offers, true for the plan's
        // product.
        EXPECT_TRUE(products.isAppStoreProductReady(false));
        EXPECT_EQ(products.appStorePriceText(false), "1 000,00 ₽");
    }
    EXPECT_EQ(AppStoreCheckoutProducts{}.selectedAppStoreOffer(), std::nullopt);

    // A plan's product needs the store's details too.
    products.appStorePlanProduct = AppStoreProductLookup{"plan.30", true, std::nullopt};
    EXPECT_FALSE(products.isAppStoreProductReady(true));
    products.appStorePlanProduct->details = ProductDetails{"plan.30", "499,00 ₽"};
    EXPECT_TRUE(products.isAppStoreProductReady(true));
    EXPECT_EQ(products.appStorePriceText(true), "499,00 ₽");
}

TEST(AppStoreCheckoutTest, AnUnsuccessfulPurchaseSaysWhatBecameOfIt) {
    const auto text = [](AppStorePurchaseResult result) {
        return appStoreResultErrorText(result, en()).toStdString();
    };
    auto cancelledWithCode = AppStorePurchaseResult::cancelledResult();
    // This code alone would give "Could not open payment. Try again.", so the expected text shows
    // that the cancelled flag is looked at before the code.
    cancelledWithCode.code = "provider_init_failed";
    EXPECT_EQ(text(cancelledWithCode), "Payment was cancelled.");
    EXPECT_EQ(text(AppStorePurchaseResult::timedOut()), "Payment is pending. Finish it in the App Store and check again.");
    // A message that is not blank wins over the text for the code and is trimmed. A blank one, as
    // in the next check, falls back to the code.
    EXPECT_EQ(text(AppStorePurchaseResult::failure("provider_unavailable", "  store connection lost \n")),
              "store connection lost");
    EXPECT_EQ(text(AppStorePurchaseResult::failure("provider_init_failed", "  ")), "Could not open payment. Try again.");
    EXPECT_EQ(text(AppStorePurchaseResult::failure("apple_iap_unavailable")), "No payment methods are available right now.");
    EXPECT_EQ(text(AppStorePurchaseResult::failure("deposit_not_found")), "Payment was not found.");
    // A result with no flag, code or message gets the general text.
    EXPECT_EQ(text(AppStorePurchaseResult{}), "Could not complete App Store payment. Try again.");
    // In each language.
    EXPECT_EQ(appStoreResultErrorText(AppStorePurchaseResult::timedOut(), lookupAppLocalizations(AppLanguage::ru)),
              "Оплата ожидает подтверждения. Завершите её в App Store и проверьте ещё раз.");
    EXPECT_EQ(appStoreResultErrorText(AppStorePurchaseResult::cancelledResult(), lookupAppLocalizations(AppLanguage::zh)),
              "支付已取消。");
    EXPECT_EQ(appStoreResultErrorText(AppStorePurchaseResult{}, lookupAppLocalizations(AppLanguage::ar)),
              "تعذر إكمال الدفع عبر App Store. حاول مرة أخرى.");
}

}  // namespace
}  // namespace zelvo
