// The plain records the payment features keep from payment-gateway answers. An unset text reads as
// "", an unset flag as false, an unset number as 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/api/schema/paymentgateway.pb.h"

namespace zelvo {

// The converters fill these records by position, so the order of the fields is part of their
// contract: reordering, or inserting a field before the end, means changing the matching converter
// too.
struct AccountBalance {
    std::string userId;
    std::string accountId;
    std::string balance;  // decimal rubles, as the server writes them
    // Equality compares the texts, not the amounts: "100.0" and "100.00" are different balances
    // here.
    bool operator==(const AccountBalance&) const = default;
};

// Equality covers the order inside both lists, so the same currencies listed in another order make
// a different method.
struct PaymentMethod {
    std::string provider;
    std::string kind;
    std::string displayName;
    std::vector<std::string> currencies;
    std::vector<std::string> channels;
    bool active = false;
    bool operator==(const PaymentMethod&) const = default;
};

// Amounts stay text, which avoids floating-point rounding; convert them before doing arithmetic or
// comparing sizes.
struct Deposit {
    std::string depositId;
    std::string provider;
    std::string kind;
    std::string status;
    std::string amountRequestedRub;
    std::string amountFinalRub;
    std::string paymentUrl;
    std::string qrCode;
    std::string network;
    std::string subscriptionId;
    std::int64_t createdAtUnix = 0;
    // Takes part in equality, so a deposit whose update time alone has moved compares as changed.
    std::int64_t updatedAtUnix = 0;
    bool operator==(const Deposit&) const = default;
};

struct AccountTransaction {
    std::string kind;
    std::string amountRub;
    std::string amountUsd;
    std::string provider;
    std::string reason;
    std::int64_t createdAtUnix = 0;
    bool operator==(const AccountTransaction&) const = default;
};

struct CardBindingStatus {
    bool cardBound = false;
    std::string provider;
    std::string maskedDetails;
    bool operator==(const CardBindingStatus&) const = default;
};

struct PromoCodeResult {
    // Kept apart from the amount: a caller that looks at amountRub alone cannot tell a repeated
    // redemption from a first one.
    bool alreadyRedeemed = false;
    std::string amountRub;  // the credited amount, as the server writes it
    bool operator==(const PromoCodeResult&) const = default;
};

// These converters return copies and report no failure: a refused answer would yield a record of
// whatever its fields hold, so pass in answers that have been checked.
AccountBalance accountBalanceFromResponse(const paymentgateway::GetMyAccountResponse& answer);
PaymentMethod paymentMethodFromInfo(const paymentgateway::PaymentMethodInfo& info);
Deposit depositFromInfo(const paymentgateway::DepositInfo& info);
AccountTransaction accountTransactionFromInfo(const paymentgateway::AccountTransactionInfo& info);
CardBindingStatus cardBindingStatusFromResponse(const paymentgateway::PaymentGetCardBindingStatusResponse& answer);
PromoCodeResult promoCodeResultFromResponse(const paymentgateway::ApplyPromoCodeResponse& answer);

std::vector<AccountTransaction> accountTransactionsOf(const paymentgateway::ListMyAccountTransactionsResponse& answer);
std::vector<Deposit> depositsOf(const paymentgateway::ListMyDepositsResponse& answer);

}  // namespace zelvo
