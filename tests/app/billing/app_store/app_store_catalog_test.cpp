// The App Store product tables as the catalogue reads them, and the two digests that tie a purchase to
// the account and to its store transaction.
#include <gtest/gtest.h>

#include "app/billing/app_store/app_store_catalog.h"
#include "app/billing/app_store/app_store_purchase_manager.h"

namespace zelvo {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds catalogues from small hand-written tables and compares what they return, then checks the
// two digest functions against fixed hex strings. The tables hold plan entries first and balance
// entries second, so the balance tests leave the first part empty and the plan test the second. No
// state is shared between tests: each catalogue is built on the spot from its own entries.
std::vector<AppStoreBalanceProduct> balanceOf(Entries entries) {
    return AppStoreProductCatalog(AppStoreProductTables{{}, std::move(entries)}).balanceProducts();
}

// An entry yields a product only when exactly one side is a number above zero and the other is a
// non-empty id. So 500 with 1000 is dropped, because neither side can be the id.
TEST(AppStoreProductCatalogTest, BalanceEntriesPairAnAmountWithAProductInEitherOrder) {
    struct Case {
        const char* name;
        Entries entries;
        std::vector<AppStoreBalanceProduct> expected;
    };
    // Amounts come back rewritten: "500.0" becomes "500" and "499.5" becomes "499.50". The last
    // row tells numeric order from text order, where "1000" would come before "250".
    const std::vector<Case> cases = {
        {"amount first", {{"500", "balance.500"}}, {{"balance.500", "500"}}},
        {"product first", {{"balance.500", "500"}}, {{"balance.500", "500"}}},
        {"a whole amount with decimals", {{"500.0", "balance.500"}}, {{"balance.500", "500"}}},
        {"a fraction keeps two decimals", {{"balance.half", "499.5"}}, {{"balance.half", "499.50"}}},
        {"zero", {{"0", "balance.zero"}}, {}},
        {"below zero", {{"balance.minus", "-100"}}, {}},
        {"neither a number", {{"balance.a", "balance.b"}}, {}},
        {"both numbers", {{"500", "1000"}}, {}},
        {"an empty side", {{"", "500"}, {"balance.500", ""}}, {}},
        {"not a whole number text", {{"500 rub", "balance.500"}}, {}},
        {"sorted by amount", {{"1000", "balance.1000"}, {"250", "balance.250"}, {"balance.500", "500"}},
         {{"balance.250", "250"}, {"balance.500", "500"}, {"balance.1000", "1000"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(balanceOf(c.entries), c.expected) << c.name;
}

TEST(AppStoreProductCatalogTest, TheDefaultTopUpIsTheFiveHundredProductElseTheSmallest) {
    const auto defaultOf = [](Entries entries) {
        return AppStoreProductCatalog(AppStoreProductTables{{}, std::move(entries)}).defaultBalanceProduct();
    };
    EXPECT_EQ(defaultOf({{"1000", "b.1000"}, {"500", "b.500"}, {"250", "b.250"}}),
              (AppStoreBalanceProduct{"b.500", "500"}));
    // 1000 is listed first, so getting 250 shows that the fallback goes by amount and not by table
    // order.
    EXPECT_EQ(defaultOf({{"1000", "b.1000"}, {"250", "b.250"}}), (AppStoreBalanceProduct{"b.250", "250"}));
    EXPECT_EQ(defaultOf({}), std::nullopt);
}

TEST(AppStoreProductCatalogTest, PlanProductsAreFoundByTheTrimmedPlanId) {
    const AppStoreProductCatalog catalog(AppStoreProductTables{
        {{"plan-30", " product.30 "}, {"plan-blank", "   "}, {"", "product.nameless"}, {"plan-empty", ""}}, {}});
    // Both the id asked for and the stored product are trimmed. A product that is blank after
    // trimming counts as none.
    EXPECT_EQ(catalog.planProductId(" plan-30\n"), "product.30");
    EXPECT_EQ(catalog.planProductId("plan-blank"), std::nullopt);
    EXPECT_EQ(catalog.planProductId("plan-empty"), std::nullopt);
    // The table does have an entry under the empty id, and it still must not be found.
    EXPECT_EQ(catalog.planProductId(""), std::nullopt);
    EXPECT_EQ(catalog.planProductId("plan-365"), std::nullopt);
}

TEST(AppStoreProductCatalogTest, ThisBuildHasNoProducts) {
    const AppStoreProductCatalog catalog(AppStoreProductTables::builtIn());
    EXPECT_TRUE(catalog.balanceProducts().empty());
    EXPECT_EQ(catalog.defaultBalanceProduct(), std::nullopt);
    EXPECT_EQ(catalog.planProductId("zelvo5g-30"), std::nullopt);
}

TEST(AppStoreDigestsTest, TheAccountTokenIsTheDigestOfTheTrimmedUserId) {
    const std::string digest = "147a1836ff126398dd86d621a5124d4896cf9ecda0b1353dd9662a27d7ff37f0";
    EXPECT_EQ(appStoreAccountToken("demo-user-1"), digest);
    EXPECT_EQ(appStoreAccountToken(" demo-user-1\t"), digest);
    // A blank id gives no token at all, not the digest of an empty text.
    EXPECT_EQ(appStoreAccountToken("  "), std::nullopt);
    EXPECT_EQ(appStoreAccountToken(std::nullopt), std::nullopt);
}

TEST(AppStoreDigestsTest, TheIdempotencyKeyDependsOnlyOnTheStoreTransaction) {
    PurchaseUpdate bare;
    bare.productId = "demo.store.zelvo5g-30";
    // An update without purchase id and date still gets a key.
    EXPECT_EQ(appleIapIdempotencyKey(bare), "b0f8b21b2ba73339dfbf3d196fca7561eedc24f115e9ecbbce9bca5d250bc4f3");

    PurchaseUpdate full = bare;
    full.purchaseId = "tx-1";
    full.transactionDate = "1700000000000";
    const std::string key = "5606032800367092d8f5e9eaa945fed6314ec4d0ed99cfee9f6a845cc5f0ffae";
    EXPECT_EQ(appleIapIdempotencyKey(full), key);
    // Another delivery of the same transaction, in another state and with other proof: the same key.
    PurchaseUpdate again = full;
    // If any of these three fields fed the digest, a redelivered transaction would reach the
    // backend under a new key.
    again.status = PurchaseStatus::restored;
    again.verificationData = "other-proof";
    again.pendingCompletePurchase = false;
    EXPECT_EQ(appleIapIdempotencyKey(again), key);
}

}  // namespace
}  // namespace zelvo
