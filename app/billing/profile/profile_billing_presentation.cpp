/*
 * Turns traffic counts, packages, plan prices and balances into the texts, colours and fractions
 * that the profile shows. The functions keep no state and work from their arguments alone.
 * trafficLevelOf sorts a plan into one of three levels, from which the state line picks its
 * wording and trafficAccentOf its colour. The bar fraction and the used text share one scale, so
 * they agree on what counts as full. creditedBytesOf also feeds the purchase from the balance, so
 * its result is more than display.
 */
#include "app/billing/profile/profile_billing_presentation.h"

#include <algorithm>

#include "app/billing/money/money.h"
#include "app/connection/home/ui/home_colours.h"
#include "app/connection/home/ui/home_presentation.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

// An exceeded quota means exhausted even with balance left. Otherwise a balance below 1 byte is
// exhausted, and one up to and including kGibibyte is low.
TrafficLevel trafficLevelOf(const TrafficPlanState& plan) {
    if (plan.quotaLimitExceeded || plan.trafficBalanceBytes < 1) return TrafficLevel::exhausted;
    if (plan.trafficBalanceBytes <= kGibibyte) return TrafficLevel::low;
    return TrafficLevel::normal;
}

QColor trafficAccentOf(TrafficLevel level) {
    switch (level) {
    case TrafficLevel::exhausted: return homecolours::kRed;
    case TrafficLevel::low: return homecolours::kAmber;
    case TrafficLevel::normal: break;
    }
    return homecolours::kBlue;
}

namespace {

// max(total, used + balance), without overflowing on absurd counts.
std::int64_t trafficScaleOf(const TrafficPlanState& plan) {
    // Negative counts are treated as 0, which also keeps the subtraction in the overflow test in
    // range.
    const std::int64_t used = std::max<std::int64_t>(plan.trafficUsedBytes, 0);
    const std::int64_t balance = std::max<std::int64_t>(plan.trafficBalanceBytes, 0);
    const std::int64_t sum = used > INT64_MAX - balance ? INT64_MAX : used + balance;
    // The balance can outgrow the plan's total: with total 10, used 8 and balance 12 the scale is
    // 20, not 10.
    return std::max(plan.trafficTotalBytes, sum);
}

}  // namespace

// Gives the share still left, not the share used: balance 12 on a scale of 20 gives 0.6.
double trafficUsageFraction(const TrafficPlanState& plan) {
    const std::int64_t scale = trafficScaleOf(plan);
    // Avoids dividing by zero when all counts are zero.
    if (scale <= 0) return 0.0;
    return std::clamp(static_cast<double>(plan.trafficBalanceBytes) / static_cast<double>(scale), 0.0, 1.0);
}

QString trafficStateLine(const TrafficPlanState& plan, const AppLocalizations& texts) {
    switch (trafficLevelOf(plan)) {
    case TrafficLevel::exhausted:
        return pick(texts, {"Traffic ended", "Трафик кончился", "流量 GB 已用完", "انتهت GB البيانات"});
    case TrafficLevel::low:
        return pick(texts, {"Less than 1 GB left", "Осталось меньше 1 GB", "剩余不足 1 GB", "أقل من 1 GB متبقية"});
    case TrafficLevel::normal: break;
    }
    const QString amount = formatTrafficGb(plan.trafficBalanceBytes);
    switch (texts.language()) {
    case AppLanguage::ru: return "Доступно " + amount + " GB";
    case AppLanguage::zh: return "可用 " + amount + " GB";
    case AppLanguage::en: return amount + " GB available";
    default: return amount + " GB متاحة";
    }
}

QString trafficAvailableText(const TrafficPlanState& plan) { return formatTrafficGb(plan.trafficBalanceBytes) + " GB"; }

QString trafficUsedText(const TrafficPlanState& plan) {
    return formatTrafficGb(plan.trafficUsedBytes) + " / " + formatTrafficGb(trafficScaleOf(plan)) + " GB";
}

QString trafficGiftText(std::int64_t giftGb, const AppLocalizations& texts) {
    const QString n = QString::number(giftGb);
    switch (texts.language()) {
    case AppLanguage::ru: return "+" + n + " GB в подарок";
    case AppLanguage::zh: return "+" + n + " GB 赠送";
    case AppLanguage::en: return "+" + n + " GB gift";
    default: return "+" + n + " GB هدية";
    }
}

QString trafficPackageDetail(const TrafficPackageView& package, const AppLocalizations& texts) {
    QString detail = QString::number(package.creditedGb) + " GB";
    if (package.giftGb >= 1) detail += " · " + trafficGiftText(package.giftGb, texts);
    return detail;
}

QString trafficPackagePrice(const TrafficPackageView& package) { return QString::number(package.priceRub) + " ₽"; }

// Takes the first size that is at least 1: exact bytes, then credited GB, then purchased plus
// gift. With only 10 purchased and 2 gift it returns 12 * kGibibyte, and with no size at all 0.
std::int64_t creditedBytesOf(const TrafficPackageView& package) {
    if (package.creditedBytes >= 1) return package.creditedBytes;
    if (package.creditedGb >= 1) return package.creditedGb * kGibibyte;
    const std::int64_t gb = package.purchasedGb + package.giftGb;
    if (gb >= 1) return gb * kGibibyte;
    return 0;
}

QString planPriceText(const SubscriptionPlan& plan, const AppLocalizations& texts) {
    const QString amount = QString::fromStdString(formatMoney(std::to_string(plan.price)));
    const QString days = QString::number(plan.durationDays);
    switch (texts.language()) {
    case AppLanguage::ru: return amount + " ₽ за " + days + " дн.";
    case AppLanguage::zh: return amount + " ₽，" + days + " 天";
    case AppLanguage::en: return amount + " ₽ for " + days + " days";
    default: return amount + " ₽ لمدة " + days + " أيام";
    }
}

QString balanceText(const std::string& balance) { return QString::fromStdString(formatMoney(balance)) + " ₽"; }

}  // namespace zelvo
