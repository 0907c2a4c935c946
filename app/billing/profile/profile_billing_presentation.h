// What the profile's balance, subscription and traffic sections show, worked out from plain values: the
// traffic state and its texts, the bar's fill, the package rows' texts, the plan's price line, and
// the bytes a package credits. No widgets here.
//
//   traffic balance 0 or quota exceeded        -> exhausted, "Traffic ended"
//   traffic balance 1 .. 1073741824 (1 GiB)    -> low, "Less than 1 GB left"
//   traffic balance above 1 GiB                -> normal, "18 GB available"
//   used 3 GiB, balance 1 GiB, total 2 GiB     -> "Used" reads "3.0 / 4.0 GB", the bar a quarter full
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

#include "app/account/snapshot/subscription_plan.h"
#include "app/account/snapshot/traffic_plan.h"
#include "app/api/facades/traffic_package_view.h"

namespace zelvo {

class AppLocalizations;

inline constexpr std::int64_t kGibibyte = 1073741824;

enum class TrafficLevel { normal, low, exhausted };

// Exhausted when the quota is exceeded or nothing is left; low up to and including 1 GiB left.
TrafficLevel trafficLevelOf(const TrafficPlanState& plan);
// Red when exhausted, amber when low, blue otherwise.
QColor trafficAccentOf(TrafficLevel level);

// The remaining share of max(used + balance, total), clamped to 0..1; 0 when that is 0.
double trafficUsageFraction(const TrafficPlanState& plan);

// "Traffic ended", "Less than 1 GB left", or the amount left and " GB available" in the language.
QString trafficStateLine(const TrafficPlanState& plan, const AppLocalizations& texts);
// The balance and " GB".
QString trafficAvailableText(const TrafficPlanState& plan);
// The used amount, " / ", max(total, used + balance) and " GB".
QString trafficUsedText(const TrafficPlanState& plan);

// "+" + n + " GB gift" in the language.
QString trafficGiftText(std::int64_t giftGb, const AppLocalizations& texts);
// The credited GB and " GB", then " · " and the gift text when the gift is at least 1 GB.
QString trafficPackageDetail(const TrafficPackageView& package, const AppLocalizations& texts);
// The whole-ruble price and " ₽".
QString trafficPackagePrice(const TrafficPackageView& package);

// The bytes a package credits: its credited bytes when at least 1, else its credited GB, else its
// purchased and gift GB together (each GB 1 GiB), else 0.
std::int64_t creditedBytesOf(const TrafficPackageView& package);

// formatMoney of the price, then " ₽ for " and the days in the language ("299,00 ₽ for 30 days").
QString planPriceText(const SubscriptionPlan& plan, const AppLocalizations& texts);
// formatMoney of the balance text and " ₽".
QString balanceText(const std::string& balance);

}  // namespace zelvo
