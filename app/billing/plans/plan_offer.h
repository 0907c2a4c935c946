// How a plan is offered in the plans sheet: its price, its duration, its price per week and the two
// lines under it (what it gives, and its traffic), in the texts object's language.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace zelvo {

class AppLocalizations;
struct SubscriptionPlan;

// The plans the plans sheet offers: those priced above 0, in order.
std::vector<SubscriptionPlan> plansPricedAboveZero(const std::vector<SubscriptionPlan>& plans);

// The price per week: price ÷ (days ÷ 7) when days > 0, else the price; rounded to two decimals.
double perWeekPrice(std::int64_t price, int durationDays);
// "~" + the price per week with two decimals and a point + " ₽/week" ("~69.77 ₽/week").
QString perWeekPriceText(const AppLocalizations& texts, std::int64_t price, int durationDays);
// The whole price without grouping + " ₽" ("1299 ₽").
QString planPriceText(std::int64_t price);
// The days label: the count + " days" (no singular: "1 days").
QString planDaysLabel(const AppLocalizations& texts, int durationDays);
// The duration line: "for " + the days label (no prefix in Chinese).
QString planDurationText(const AppLocalizations& texts, int durationDays);
// The first feature: the plan's description, or "Access for " + the days label when it is empty.
QString planAccessFeature(const AppLocalizations& texts, const SubscriptionPlan& plan);
// The metered mode: the mode (trimmed, upper-cased) is "ZELVO_5G", or the plan is billable, or it
// includes at least 1 GB.
bool isZelvo5GPlan(const SubscriptionPlan& plan);
// The traffic line: the built-in package of G GB, or the metered mode without one, or the unmetered
// modes.
QString planTrafficSummary(const AppLocalizations& texts, const SubscriptionPlan& plan);

}  // namespace zelvo
