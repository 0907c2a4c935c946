/*
 * Answers small questions for billing code from the arguments it is given: a key for a payment,
 * which crypto currencies to offer, which plans apply, and which kind of refusal a failure is. The
 * functions keep nothing between calls.
 */
#include "app/billing/payments/billing_predicates.h"

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <set>

#include "app/account/store/account_store.h"
#include "app/api/errors/payment_errors.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/clock.h"
#include "engine/core/text.h"

namespace zelvo {

std::string idempotencyKey(std::string_view prefix, const Clock& clock) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    return std::string(prefix) + "-" + std::to_string(millis);
}

std::vector<std::string> cryptoCurrenciesFromMethods(const std::vector<PaymentMethod>& methods) {
    static const std::array<std::string, 4> kKnown = {"BTC", "ETH", "USDT", "XMR"};
    std::set<std::string> noted;
    for (const PaymentMethod& method : methods) {
        if (toLowerAscii(method.kind) != "crypto") continue;
        for (const std::string& currency : method.currencies) noted.insert(trimmedUpper(currency));
    }
    std::vector<std::string> out;
    // Walking the fixed list instead of the set gives the order and drops unknown codes: "usdt ",
    // "doge" and "btc" come out as BTC, USDT.
    for (const std::string& code : kKnown)
        if (noted.contains(code)) out.push_back(code);
    return out;
}

std::vector<SubscriptionPlan> currentPlanList(const AccountStore& store) {
    const auto& plans = store.subscriptions().value();
    // The list is returned as a copy, so a later change in the store does not reach the caller.
    return plans.empty() ? store.latestSubscriptions().value() : plans;
}

bool isInsufficientFundsError(std::string_view code, std::string_view message) {
    // The code must match in case, the message need not. The message's size is passed on because a
    // string_view need not end in a null.
    return trim(code) == "insufficient_funds" ||
           QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()))
               .toLower()
               .contains(QStringLiteral("insufficient funds"));
}

bool isSubscriptionRequiredError(const AppLocalizations& texts, const Failure& failure) {
    const QString text = QString::fromStdString(failure.textForm()).toLower();
    const QString chooseAPlan = paymentErrorTextForCode(texts, "subscription_required").value_or(QString()).toLower();
    // Every string contains the empty one, so without the emptiness check a missing text would
    // make any failure match.
    return text.contains(QStringLiteral("subscription required")) || (!chooseAPlan.isEmpty() && text.contains(chooseAPlan));
}

}  // namespace zelvo
