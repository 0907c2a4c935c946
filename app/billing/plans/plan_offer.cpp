/*
 * Turns a plan's numbers into the short texts of its card, with no state of its own. Numbers are
 * formatted with QString::number, so digits and the decimal point stay the same in each language
 * and only the words around them change. The duration and access lines are both built on
 * planDaysLabel, and the traffic line asks isZelvo5GPlan which wording applies.
 */
#include "app/billing/plans/plan_offer.h"

#include "app/account/snapshot/subscription_plan.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/core/text.h"

namespace zelvo {

std::vector<SubscriptionPlan> plansPricedAboveZero(const std::vector<SubscriptionPlan>& plans) {
    std::vector<SubscriptionPlan> out;
    for (const auto& plan : plans)
        if (plan.price > 0) out.push_back(plan);
    return out;
}

double perWeekPrice(std::int64_t price, int durationDays) {
    // Dividing by 7.0 keeps the part weeks: 299 for 30 days is 299 / 4.2857, shown as 69.77. Zero
    // or negative days would divide by zero or turn the sign, so the price itself is returned.
    const double week = durationDays > 0 ? static_cast<double>(price) / (durationDays / 7.0) : static_cast<double>(price);
    // Two fixed decimals, read back.
    return QString::number(week, 'f', 2).toDouble();
}

QString perWeekPriceText(const AppLocalizations& texts, std::int64_t price, int durationDays) {
    const QString amount = QString::number(perWeekPrice(price, durationDays), 'f', 2);
    return "~" + amount + pick(texts, {" ₽/week", " ₽/нед", " ₽/周", " ₽/أسبوع"});
}

QString planPriceText(std::int64_t price) { return QString::number(price) + " ₽"; }

QString planDaysLabel(const AppLocalizations& texts, int durationDays) {
    return QString::number(durationDays) + pick(texts, {" days", " дн", " 天", " أيام"});
}

QString planDurationText(const AppLocalizations& texts, int durationDays) {
    return pick(texts, {"for ", "за ", "", "لمدة "}) + planDaysLabel(texts, durationDays);
}

QString planAccessFeature(const AppLocalizations& texts, const SubscriptionPlan& plan) {
    // A description comes in the server's language and is shown untranslated.
    if (!plan.description.empty()) return QString::fromStdString(plan.description);
    const QString label = planDaysLabel(texts, plan.durationDays);
    // Chinese puts the words after the day count, so it can't share the prefix form below.
    if (texts.language() == AppLanguage::zh) return label + " 访问权限";
    return pick(texts, {"Access for ", "Доступ на ", "", "وصول لمدة "}) + label;
}

bool isZelvo5GPlan(const SubscriptionPlan& plan) {
    return trimmedUpper(plan.planMode) == "ZELVO_5G" || plan.billable || plan.includedTrafficGb >= 1;
}

QString planTrafficSummary(const AppLocalizations& texts, const SubscriptionPlan& plan) {
    // The package is tested first, so a plan with 50 GB names its 50 GB whatever its mode; the
    // mode decides only between the two texts without a package.
    if (plan.includedTrafficGb > 0) {
        const QString gb = QString::number(plan.includedTrafficGb);
        return pick(texts, {"Built-in traffic package: ", "Встроенный пакет трафика: ", "内置流量包：", "باقة بيانات مدمجة: "}) +
               gb + " GB Zelvo 5G";
    }
    if (isZelvo5GPlan(plan))
        return pick(texts, {"Zelvo 5G: no built-in traffic package included", "Zelvo 5G: встроенный пакет трафика не включён",
                            "Zelvo 5G：不包含内置流量包", "Zelvo 5G: لا توجد باقة بيانات مدمجة"});
    return pick(texts, {"Standard and Gaming modes: traffic is not charged", "Обычный и игровой режимы: трафик не списывается",
                        "Standard 和 Gaming 模式：不扣除流量", "وضعا Standard و Gaming: لا يتم خصم البيانات"});
}

}  // namespace zelvo
