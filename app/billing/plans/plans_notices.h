// The notices of the plan purchases from the balance and of the channel bonus, shown by the screens
// that open the plans sheet (the home screen and the profile), in the texts object's language.
#pragma once

#include <QString>

#include "app/api/schema/usermanager_billing.pb.h"

namespace zelvo {

class AppLocalizations;

namespace plans_notices {

// "Link or sign in with Telegram first."
QString telegramRequired(const AppLocalizations& texts);
// A granted or already issued bonus: extended, trial, or already issued, by the answer's flags.
QString bonusGranted(const AppLocalizations& texts, const usermanager::ClaimChannelSubscriptionRewardResponse& answer);
// "Could not grant the 3-day bonus. Try again in a moment."
QString bonusCallFailed(const AppLocalizations& texts);
// "Not enough funds in the account."
QString notEnoughFunds(const AppLocalizations& texts);
// "Subscription " + name + " paid from balance".
QString paidFromBalance(const AppLocalizations& texts, const QString& planName);
// "Could not pay for the subscription from the balance."
QString balancePaymentFailed(const AppLocalizations& texts);

}  // namespace plans_notices
}  // namespace zelvo
