// How a transaction of the balance is named and shown. The server sends free-form codes for the kind,
// the provider and the reason; the known ones have names in the four languages, any other is shown
// humanised ("device_seat" reads "Device seat").
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

#include "app/api/facades/payment_values.h"

namespace zelvo {

class AppLocalizations;

// Trimmed; each run of "_" and "-" one space; the first character upper-cased, the rest unchanged.
QString humanizeCode(std::string_view code);

// "Top-up", "Debit", "Subscription", "Traffic package", "Promo code", "Adjustment", "Refund", the
// humanised kind, or "Transaction" for none.
QString transactionKindLabel(const AppLocalizations& texts, std::string_view kind);
// "Telegram Stars", "Crypto", "Bank card", "Admin", the humanised provider, or the service's name for
// none.
QString transactionProviderLabel(const AppLocalizations& texts, std::string_view provider);
// "Traffic package" for any traffic-package reason; else the humanised reason without the word "xray";
// "Account transaction" when nothing is left (or there is no reason).
QString transactionReasonLabel(const AppLocalizations& texts, std::string_view reason);

// Charges (plans, packages, device seats, renewals, write-offs) are debits, top-ups, promo codes,
// refunds and adjustments credits; any other kind is a debit when its ruble amount, else its dollar
// amount, is negative.
bool isDebitTransaction(const AccountTransaction& transaction);
// The signed amount: "-299,00 ₽", "+500,00 ₽", "20,00 ₽" (a credit written negative has no sign),
// "-$3.50", or "—" when the transaction has no amount.
QString transactionAmountText(const AccountTransaction& transaction, bool debit);
// DD.MM.YYYY HH:MM in local time; empty for a time below 1.
QString transactionDateText(std::int64_t seconds);
// The reason label, the provider label and the date (when there is one), joined by " · ".
QString transactionDetailsText(const AppLocalizations& texts, const AccountTransaction& transaction);

}  // namespace zelvo
