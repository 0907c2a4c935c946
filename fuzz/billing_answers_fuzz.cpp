// The payment gateway's answers as the billing screens read them: any bytes the wire may carry for
// the deposits, the account history, the balance, a card binding or a promo code are mapped and
// written as the screens write them, never a crash; every amount shown is a normalised amount.
//   input: one selector byte, then the answer's wire form
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/api/facades/payment_values.h"
#include "app/billing/history/transaction_labels.h"
#include "app/billing/money/money.h"
#include "app/shell/l10n/app_localizations.h"

namespace {

using namespace zelvo;

// A normalised amount: digits, a point and two decimals, with a minus sign in front at most.
bool isNormalAmount(const std::string& amount) {
    const std::size_t start = !amount.empty() && amount[0] == '-' ? 1 : 0;
    const std::size_t point = amount.find('.');
    if (point == std::string::npos || point == start || amount.size() != point + 3) return false;
    for (std::size_t i = start; i < amount.size(); ++i)
        if (i != point && (amount[i] < '0' || amount[i] > '9')) return false;
    return true;
}

void showAmount(const std::string& amount) {
    if (!isNormalAmount(normalizeMoneyAmount(amount))) __builtin_trap();
    formatMoney(amount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const void* wire = data + 1;
    const int length = static_cast<int>(size - 1);
    const AppLocalizations& texts = lookupAppLocalizations(static_cast<AppLanguage>(data[0] / 8 % 4));
    switch (data[0] % 5) {
        case 0: {
            paymentgateway::ListMyDepositsResponse answer;
            if (!answer.ParseFromArray(wire, length)) return 0;
            for (const Deposit& deposit : depositsOf(answer)) {
                showAmount(deposit.amountRequestedRub);
                showAmount(deposit.amountFinalRub);
                formatUnixDateTime(deposit.createdAtUnix);
                formatUnixDate(deposit.updatedAtUnix);
            }
            break;
        }
        case 1: {
            paymentgateway::ListMyAccountTransactionsResponse answer;
            if (!answer.ParseFromArray(wire, length)) return 0;
            for (const AccountTransaction& transaction : accountTransactionsOf(answer)) {
                showAmount(transaction.amountRub);
                const bool debit = isDebitTransaction(transaction);
                transactionAmountText(transaction, debit);
                transactionDateText(transaction.createdAtUnix);
                transactionKindLabel(texts, transaction.kind);
                transactionProviderLabel(texts, transaction.provider);
                transactionReasonLabel(texts, transaction.reason);
                transactionDetailsText(texts, transaction);
            }
            break;
        }
        case 2: {
            paymentgateway::GetMyAccountResponse answer;
            if (!answer.ParseFromArray(wire, length)) return 0;
            showAmount(accountBalanceFromResponse(answer).balance);
            break;
        }
        case 3: {
            paymentgateway::PaymentGetCardBindingStatusResponse answer;
            if (!answer.ParseFromArray(wire, length)) return 0;
            cardBindingStatusFromResponse(answer);
            break;
        }
        case 4: {
            paymentgateway::ApplyPromoCodeResponse answer;
            if (!answer.ParseFromArray(wire, length)) return 0;
            showAmount(promoCodeResultFromResponse(answer).amountRub);
            break;
        }
    }
    return 0;
}
