// The answers of purchases from the balance and of the channel bonus that the client makes itself
// (callers cannot tell them from the server's), and how a bonus answer is read.
#pragma once

#include <QString>

#include <string>

#include "app/api/schema/usermanager_billing.pb.h"

namespace zelvo {

class AppLocalizations;

// `success` false with the message and the code; `insufficientFunds` set only when asked for.
usermanager::PurchaseSubscriptionWithBalanceResponse insufficientFundsSubscriptionResponse(std::string errorCode,
                                                                                         std::string message,
                                                                                         bool insufficientFunds);
// A bonus that was already issued: `success` true, `claimed` false, the message and the code.
usermanager::ClaimChannelSubscriptionRewardResponse alreadyClaimedRewardResponse(std::string errorCode,
                                                                                 std::string message);

// The code (trimmed, lower-cased) is one of the three "already claimed" codes, or the message
// (trimmed, lower-cased) contains "already claimed".
bool isRewardAlreadyClaimed(const usermanager::ClaimChannelSubscriptionRewardResponse& answer);

// The text for a refused bonus claim: Telegram not linked, the channel not subscribed, or any other
// code; in the texts object's language.
QString channelRewardErrorText(const AppLocalizations& texts, const std::string& errorCode);

}  // namespace zelvo
