/*
 * Chooses the words shown for a plan in three steps, where the first that gives a text wins: a
 * constant table keyed by plan id, the server's own name, then a generic phrase. The table's texts
 * go through pick with the texts object, so they follow its language; the server's name is shown
 * as it came, in one language for everybody. planDisplayName only unpacks a plan for
 * localizedPlanName.
 */
#include "app/billing/plans/plan_names.h"

#include <array>
#include <utility>

#include "app/account/snapshot/subscription_plan.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr LocalizedText kWeek{"1 week", "1 неделя", "1 周", "أسبوع واحد"};
constexpr LocalizedText kMonth{"1 month", "1 месяц", "1 个月", "شهر واحد"};
constexpr LocalizedText kQuarter{"3 months", "3 месяца", "3 个月", "3 أشهر"};
constexpr LocalizedText kHalfYear{"6 months", "6 месяцев", "6 个月", "6 أشهر"};
constexpr LocalizedText kYear{"12 months", "12 месяцев", "12 个月", "12 شهرا"};
constexpr LocalizedText kTwoYears{"24 months", "24 месяца", "24 个月", "24 شهرا"};
constexpr LocalizedText kInfinity{"1000 months", "1000 месяцев", "1000 个月", "1000 شهر"};

// The plain and the "5g" ids share their texts, so "sub-month" and "sub-5g-month" are both "1
// month" and the name alone can't tell them apart. The array's size is written out: a new row
// needs a higher count.
constexpr std::array<std::pair<std::string_view, LocalizedText>, 15> kPlanNames{{
    {"sub-trial-week", {"Trial", "Пробный период", "试用套餐", "الخطة التجريبية"}},
    {"sub-week", kWeek},
    {"sub-month", kMonth},
    {"sub-quarter", kQuarter},
    {"sub-half-year", kHalfYear},
    {"sub-year", kYear},
    {"sub-2-years", kTwoYears},
    {"sub-infinity", kInfinity},
    {"sub-5g-week", kWeek},
    {"sub-5g-month", kMonth},
    {"sub-5g-quarter", kQuarter},
    {"sub-5g-half-year", kHalfYear},
    {"sub-5g-year", kYear},
    {"sub-5g-2-years", kTwoYears},
    {"sub-5g-infinity", kInfinity},
}};

constexpr LocalizedText kFallbackPlanName{"Subscription plan", "Тариф", "套餐", "باقة اشتراك"};

}  // namespace

QString localizedPlanName(const AppLocalizations& texts, std::string_view planId, std::string_view serverName) {
    const std::string_view id = trim(planId);
    // A linear scan with an exact match: " sub-week " is found once trimmed, "Sub-Week" is not and
    // goes on to the server's name.
    for (const auto& [known, name] : kPlanNames)
        if (known == id) return pick(texts, name);
    const std::string_view server = trim(serverName);
    if (!server.empty()) return QString::fromUtf8(server.data(), static_cast<qsizetype>(server.size()));
    return pick(texts, kFallbackPlanName);
}

QString planDisplayName(const AppLocalizations& texts, const SubscriptionPlan& plan) {
    return localizedPlanName(texts, plan.id, plan.name);
}

}  // namespace zelvo
