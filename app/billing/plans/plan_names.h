// The name of a subscription plan in the user's language: the known plan ids have a name of their own
// in each language; any other plan shows the server's name, and a plan without one the words
// "Subscription plan".
#pragma once

#include <QString>

#include <string_view>

namespace zelvo {

class AppLocalizations;
struct SubscriptionPlan;

// The id, trimmed, looked up exactly (case-sensitive) among the known plans; else the server name
// trimmed when not empty; else "Subscription plan" in the texts object's language.
QString localizedPlanName(const AppLocalizations& texts, std::string_view planId, std::string_view serverName);
// localizedPlanName of the plan's id and name.
QString planDisplayName(const AppLocalizations& texts, const SubscriptionPlan& plan);

}  // namespace zelvo
