// What the profile's traffic and subscription sections read from plain values: the traffic state at
// its edges (exactly 1 GiB left counts as low), the "Used" line against the larger of the total and
// used + balance, the bar's share, the bytes a package credits, and the per-language forms.
#include <gtest/gtest.h>

#include "app/billing/profile/profile_billing_presentation.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

constexpr std::int64_t GiB = kGibibyte;

// The three amounts are independent, so a case can hold combinations that do not add up, such as
// more used than the total.
TrafficPlanState traffic(std::int64_t balance, std::int64_t used, std::int64_t total, bool exceeded = false) {
    TrafficPlanState plan;
    plan.trafficBalanceBytes = balance;
    plan.trafficUsedBytes = used;
    plan.trafficTotalBytes = total;
    plan.quotaLimitExceeded = exceeded;
    return plan;
}

const AppLocalizations& en() { return lookupAppLocalizations(AppLanguage::en); }

TEST(ProfileTrafficTest, StateLineUsedLineAndBarFollowTheBalance) {
    struct Case {
        const char* name;
        TrafficPlanState plan;
        TrafficLevel level;
        QString stateLine;
        QString available;
        QString used;
        double fraction;
    };
    // The bar is the balance divided by the larger of the total and used + balance. With 1 GiB
    // left, 3 used and a total of 2, that is 1 / max(2, 4) = 0.25, and the same 4 appears in the
    // "Used" line. A negative balance is taken as 0 before the sum: 1 GiB used and a total of 0
    // gives "1.0 / 1.0 GB". The quota flag forces the exhausted level but leaves the amounts and
    // the bar as they are.
    const Case cases[] = {
        {"exactly 1 GiB left", traffic(GiB, GiB, 2 * GiB), TrafficLevel::low, "Less than 1 GB left", "1.0 GB",
         "1.0 / 2.0 GB", 0.5},
        {"one byte more", traffic(GiB + 1, 0, GiB + 1), TrafficLevel::normal, "1.0 GB available", "1.0 GB",
         "0 / 1.0 GB", 1.0},
        {"one byte left", traffic(1, 5 * GiB, 5 * GiB), TrafficLevel::low, "Less than 1 GB left", "0.00 GB",
         "5.0 / 5.0 GB", 1.0 / (5.0 * GiB + 1)},
        {"nothing left", traffic(0, 25 * GiB, 25 * GiB), TrafficLevel::exhausted, "Traffic ended", "0 GB",
         "25 / 25 GB", 0.0},
        {"quota exceeded with bytes left", traffic(5 * GiB, 20 * GiB, 25 * GiB, true), TrafficLevel::exhausted,
         "Traffic ended", "5.0 GB", "20 / 25 GB", 0.2},
        {"used beyond the total", traffic(GiB, 3 * GiB, 2 * GiB), TrafficLevel::low, "Less than 1 GB left", "1.0 GB",
         "3.0 / 4.0 GB", 0.25},
        {"the demo account", traffic(18 * GiB, 7 * GiB, 25 * GiB), TrafficLevel::normal, "18 GB available", "18 GB",
         "7.0 / 25 GB", 0.72},
        {"no numbers", traffic(0, 0, 0), TrafficLevel::exhausted, "Traffic ended", "0 GB", "0 / 0 GB", 0.0},
        {"a negative balance", traffic(-GiB, GiB, 0), TrafficLevel::exhausted, "Traffic ended", "0 GB",
         "1.0 / 1.0 GB", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trafficLevelOf(c.plan), c.level);
        EXPECT_EQ(trafficStateLine(c.plan, en()), c.stateLine);
        // Amounts show no decimals from 10 GB, one from 1 GB and two below that, so a single byte
        // reads "0.00 GB" while a true zero reads "0 GB".
        EXPECT_EQ(trafficAvailableText(c.plan), c.available);
        EXPECT_EQ(trafficUsedText(c.plan), c.used);
        // The tolerance has to stay far below the smallest share in the table, about 1.9e-10 for
        // one byte left of 5 GiB, or that case could not be told from an empty bar.
        EXPECT_NEAR(trafficUsageFraction(c.plan), c.fraction, 1e-12);
    }
    // The accent follows the level: the low one equals that of a balance of exactly 1 GiB, and it
    // differs from both its neighbours.
    EXPECT_EQ(trafficAccentOf(TrafficLevel::low), trafficAccentOf(trafficLevelOf(traffic(GiB, 0, GiB))));
    EXPECT_NE(trafficAccentOf(TrafficLevel::low), trafficAccentOf(TrafficLevel::normal));
    EXPECT_NE(trafficAccentOf(TrafficLevel::exhausted), trafficAccentOf(TrafficLevel::low));
}

TEST(ProfileTrafficTest, TheBytesAPackageCreditsComeFromTheFirstCountThatSaysAnything) {
    struct Case {
        std::int64_t creditedBytes, creditedGb, purchasedGb, giftGb;
        std::int64_t expected;
    };
    // The bytes win if positive, then the credited GB, then purchased plus gift. Zero and negative
    // counts are passed over: with -1 bytes and 0 GB credited, 7 + 1 gives 8 GiB. In the last row
    // -3 is skipped and 1 - 1 leaves 0.
    const Case cases[] = {
        {500, 10, 10, 0, 500},
        {0, 10, 7, 1, 10 * GiB},
        {-1, 0, 7, 1, 8 * GiB},
        {0, 0, 0, 0, 0},
        {0, -3, 1, -1, 0},
    };
    for (const auto& c : cases) {
        TrafficPackageView package;
        package.creditedBytes = c.creditedBytes;
        package.creditedGb = c.creditedGb;
        package.purchasedGb = c.purchasedGb;
        package.giftGb = c.giftGb;
        EXPECT_EQ(creditedBytesOf(package), c.expected) << c.creditedBytes << " " << c.creditedGb << " " << c.purchasedGb;
    }
}

TEST(ProfileTrafficTest, TextsInEveryLanguage) {
    // The 55 GB credited already contain the 5 GB gift; the detail line names the gift beside the
    // total and does not add it again.
    TrafficPackageView withGift;
    withGift.creditedGb = 55;
    withGift.giftGb = 5;
    withGift.priceRub = 600;
    // With no gift set, the detail line must end after the amount, with no separator.
    TrafficPackageView withoutGift;
    withoutGift.creditedGb = 10;
    SubscriptionPlan monthly;
    monthly.price = 1299;
    monthly.durationDays = 30;
    struct Case {
        AppLanguage language;
        QString available;
        QString packageDetail;
        QString price;
    };
    // The price is written the same way in the four languages, grouped and with two decimals after
    // a comma; only the words around it change.
    const Case cases[] = {
        {AppLanguage::en, "18 GB available", "55 GB · +5 GB gift", "1 299,00 ₽ for 30 days"},
        {AppLanguage::ru, "Доступно 18 GB", "55 GB · +5 GB в подарок", "1 299,00 ₽ за 30 дн."},
        {AppLanguage::zh, "可用 18 GB", "55 GB · +5 GB 赠送", "1 299,00 ₽，30 天"},
        {AppLanguage::ar, "18 GB متاحة", "55 GB · +5 GB هدية", "1 299,00 ₽ لمدة 30 أيام"},
    };
    for (const auto& c : cases) {
        const AppLocalizations& texts = lookupAppLocalizations(c.language);
        // Used and total are both zero here, so the line has to come from the balance alone.
        EXPECT_EQ(trafficStateLine(traffic(18 * GiB, 0, 0), texts), c.available);
        EXPECT_EQ(trafficPackageDetail(withGift, texts), c.packageDetail);
        EXPECT_EQ(trafficPackageDetail(withoutGift, texts), "10 GB");
        EXPECT_EQ(planPriceText(monthly, texts), c.price);
    }
    // A package price is a plain whole number, whereas the balance arrives as decimal text and is
    // padded to two places: "1234.5" becomes "1 234,50 ₽".
    EXPECT_EQ(trafficPackagePrice(withGift), "600 ₽");
    EXPECT_EQ(balanceText("1234.5"), "1 234,50 ₽");
}

}  // namespace
}  // namespace zelvo
