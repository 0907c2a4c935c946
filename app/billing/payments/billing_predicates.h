// Small pure helpers the billing screens and stores share: idempotency keys, the crypto currencies the
// payment methods allow, the plan list in effect, and how a refusal for lack of money or for lack of a
// subscription is recognised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/account/snapshot/subscription_plan.h"
#include "app/api/errors/error_codes.h"
#include "app/api/facades/payment_values.h"

namespace zelvo {

class AccountStore;
class AppLocalizations;
class Clock;

// The prefix, "-" and the clock's wall time in whole milliseconds since 1970. Two keys made in the same
// millisecond with the same prefix are equal.
std::string idempotencyKey(std::string_view prefix, const Clock& clock);

// Of the methods whose kind is "crypto" (any case): their currencies, trimmed and upper-cased, that are
// "BTC", "ETH", "USDT" or "XMR"; each once, in that order. Empty when there are none.
std::vector<std::string> cryptoCurrenciesFromMethods(const std::vector<PaymentMethod>& methods);

// The account's purchasable plans when it has any, else the latest plan list.
std::vector<SubscriptionPlan> currentPlanList(const AccountStore& store);

// The code, trimmed, is "insufficient_funds", or the message contains "insufficient funds" in any case.
bool isInsufficientFundsError(std::string_view code, std::string_view message);

// The failure's text, lower-cased, contains "subscription required" or the texts object's "Choose a
// subscription plan." (the text the payment table gives `subscription_required`).
bool isSubscriptionRequiredError(const AppLocalizations& texts, const Failure& failure);

}  // namespace zelvo
