// Plan names in the four languages, idempotency keys, the crypto currencies the methods allow, the plan
// list in effect, and how the two refusals are recognised.
#include <gtest/gtest.h>

#include "app/api/errors/payment_errors.h"
#include "app/billing/payments/billing_predicates.h"
#include "app/billing/plans/plan_names.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/virtual_clock.h"

namespace zelvo {
namespace {

// The case table below keeps these results as references, so the looked-up texts must outlive the
// test that reads them.
const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }
const AppLocalizations& ru() { return lookupAppLocalizations(AppLanguage::ru); }
const AppLocalizations& zh() { return lookupAppLocalizations(AppLanguage::zh); }
const AppLocalizations& ar() { return lookupAppLocalizations(AppLanguage::ar); }

TEST(PlanNamesTest, KnownIdsHaveTheirOwnNameElseTheServersElseTheFallback) {
    struct Case {
        const AppLocalizations& texts;
        const char* id;
        const char* serverName;
        const char* expected;
    };
    // An id is trimmed and then matched exactly, and a match beats the server's name: "sub-month"
    // sent with "Whatever" still gives "1 месяц". An unknown id falls back to the server's name,
    // itself trimmed, so "SUB-MONTH" with " Monthly " gives "Monthly". A name of blanks counts as
    // missing and leads on to the language's generic text.
    const Case cases[] = {
        {ru(), "sub-month", "Whatever", "1 месяц"},
        {ru(), "  sub-month\t", "", "1 месяц"},
        {en(), "sub-trial-week", "", "Trial"},
        {zh(), "sub-5g-half-year", "", "6 个月"},
        {ar(), "sub-5g-infinity", "", "1000 شهر"},
        {ar(), "sub-year", "", "12 شهرا"},
        {en(), "sub-2-years", "", "24 months"},
        {en(), "SUB-MONTH", " Monthly ", "Monthly"},  // ids are case-sensitive
        {en(), "plan-x", "", "Subscription plan"},
        {ru(), "plan-x", "  ", "Тариф"},
        {zh(), "", "", "套餐"},
        {ar(), "plan-x", "", "باقة اشتراك"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.serverName);
        EXPECT_EQ(localizedPlanName(c.texts, c.id, c.serverName), QString::fromUtf8(c.expected));
    }
    // The name "Quarter" must lose here, because the id is one that has a text of its own.
    SubscriptionPlan plan;
    plan.id = "sub-quarter";
    plan.name = "Quarter";
    EXPECT_EQ(planDisplayName(ru(), plan), QString::fromUtf8("3 месяца"));
}

TEST(BillingPredicatesTest, IdempotencyKeysCarryThePrefixAndTheMillisecond) {
    // The clock stands at a chosen millisecond and moves only when told to, so the whole key can
    // be compared, digits included.
    VirtualClock clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123)));
    EXPECT_EQ(idempotencyKey("subscription-balance", clock), "subscription-balance-1700000000123");
    // A key is made of the prefix and the clock's time alone. Two calls with one prefix in the
    // same millisecond therefore give the same key, and only the passing of time makes a new one.
    EXPECT_EQ(idempotencyKey("subscription-balance", clock), idempotencyKey("subscription-balance", clock));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(idempotencyKey("traffic-package-balance", clock), "traffic-package-balance-1700000000124");
}

// The method is active in all the cases, so those below differ only in kind and currencies.
PaymentMethod method(const char* kind, std::vector<std::string> currencies) {
    PaymentMethod m;
    m.kind = kind;
    m.currencies = std::move(currencies);
    m.active = true;
    return m;
}

TEST(BillingPredicatesTest, CryptoCurrenciesComeFromCryptoMethodsInAFixedOrder) {
    using Codes = std::vector<std::string>;
    // Codes are trimmed and upper-cased before the lookup, and one outside the known set, such as
    // DOGE, is dropped.
    EXPECT_EQ(cryptoCurrenciesFromMethods({method("crypto", {" usdt ", "DOGE"})}), Codes{"USDT"});
    // BTC comes out ahead of ETH although ETH was listed first, and the ETH named by both methods
    // appears once. The parentheses around the expected list keep the macro from splitting it at
    // its comma.
    EXPECT_EQ(cryptoCurrenciesFromMethods({method("crypto", {"ETH"}), method("crypto", {"BTC", "ETH"})}),
              (Codes{"BTC", "ETH"}));
    // The kind is compared without regard to case.
    EXPECT_EQ(cryptoCurrenciesFromMethods({method("CRYPTO", {"xmr", "BTC"})}), (Codes{"BTC", "XMR"}));
    // A crypto code listed under a card method does not count, because the kind decides first.
    EXPECT_EQ(cryptoCurrenciesFromMethods({method("card", {"BTC"}), method("fiat", {"RUB"})}), Codes{});
    EXPECT_EQ(cryptoCurrenciesFromMethods({}), Codes{});
}

TEST(BillingPredicatesTest, InsufficientFundsIsTheCodeOrTheWordsInTheMessage) {
    EXPECT_TRUE(isInsufficientFundsError("", "Payment refused: Insufficient FUNDS on account"));
    // The code is trimmed but case-sensitive: with a trailing space it matches, while the
    // upper-case form in the next check does not. The message is searched without regard to case.
    EXPECT_TRUE(isInsufficientFundsError("insufficient_funds ", ""));
    EXPECT_FALSE(isInsufficientFundsError("INSUFFICIENT_FUNDS", "refused"));
    EXPECT_FALSE(isInsufficientFundsError("", "insufficient"));
}

TEST(BillingPredicatesTest, SubscriptionRequiredIsTheWordsOrThePaymentTextOfTheCode) {
    EXPECT_TRUE(isSubscriptionRequiredError(en(), Failure("Active Subscription Required")));
    // The words are also found inside a wrapped exception, not only in a plain text failure.
    EXPECT_TRUE(isSubscriptionRequiredError(en(), Failure(std::make_exception_ptr(GrpcError(9, "subscription required")))));
    // An error already turned into the payment text of `subscription_required`, in the user's language.
    EXPECT_TRUE(isSubscriptionRequiredError(
        ru(), Failure(std::make_exception_ptr(PaymentError::forResponse("subscription_required", "", ru())))));
    EXPECT_TRUE(isSubscriptionRequiredError(ru(), Failure("ВЫБЕРИТЕ ТАРИФ.")));
    // The payment text is looked up in the language passed in, so the Russian sentence matches
    // under ru() and means nothing under en().
    EXPECT_FALSE(isSubscriptionRequiredError(en(), Failure("Выберите тариф.")));
    EXPECT_FALSE(isSubscriptionRequiredError(en(), Failure("subscription expired")));
}

}  // namespace
}  // namespace zelvo
