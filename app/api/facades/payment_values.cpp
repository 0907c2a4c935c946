/*
 * Copies payment-gateway messages into plain records that no longer depend on the message's
 * lifetime. The single-item converters fill each record by position, and the two list functions
 * apply them to every entry in turn. None of them looks at `success`, so refused answers have to
 * be stopped earlier, as PaymentGatewayApi::check does.
 */
#include "app/api/facades/payment_values.h"

namespace zelvo {

AccountBalance accountBalanceFromResponse(const paymentgateway::GetMyAccountResponse& answer) {
    return {answer.user_id(), answer.account_id(), answer.balance()};
}

// The braced iterator pairs select the vector's range constructor, because the iterators do not
// convert to std::string. Order is kept, and an empty list gives an empty vector.
PaymentMethod paymentMethodFromInfo(const paymentgateway::PaymentMethodInfo& info) {
    return {info.provider(),
            info.kind(),
            info.display_name(),
            {info.currencies().begin(), info.currencies().end()},
            {info.channels().begin(), info.channels().end()},
            info.active()};
}

// Values are matched to fields by position, and the first ten are all strings, so swapping two of
// them compiles silently. For example, the fifth value must stay the requested amount and the
// sixth the final one.
Deposit depositFromInfo(const paymentgateway::DepositInfo& info) {
    return {info.deposit_id(),   info.provider(),        info.kind(),          info.status(),
            info.amount_requested_rub(), info.amount_final_rub(), info.payment_url(), info.qr_code(),
            info.network(),      info.subscription_id(), info.created_at_unix(), info.updated_at_unix()};
}

AccountTransaction accountTransactionFromInfo(const paymentgateway::AccountTransactionInfo& info) {
    return {info.kind(), info.amount_rub(), info.amount_usd(), info.provider(), info.reason(), info.created_at_unix()};
}

CardBindingStatus cardBindingStatusFromResponse(const paymentgateway::PaymentGetCardBindingStatusResponse& answer) {
    return {answer.card_bound(), answer.provider(), answer.masked_details()};
}

PromoCodeResult promoCodeResultFromResponse(const paymentgateway::ApplyPromoCodeResponse& answer) {
    return {answer.already_redeemed(), answer.amount_rub()};
}

std::vector<AccountTransaction> accountTransactionsOf(const paymentgateway::ListMyAccountTransactionsResponse& answer) {
    std::vector<AccountTransaction> out;
    for (const auto& info : answer.transactions()) out.push_back(accountTransactionFromInfo(info));
    return out;
}

// Deposits of every status are kept, in the order of the answer; no deposits gives an empty
// vector.
std::vector<Deposit> depositsOf(const paymentgateway::ListMyDepositsResponse& answer) {
    std::vector<Deposit> out;
    for (const auto& info : answer.deposits()) out.push_back(depositFromInfo(info));
    return out;
}

}  // namespace zelvo
