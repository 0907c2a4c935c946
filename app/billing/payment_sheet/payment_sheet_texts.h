// The payment sheet's texts that depend on what is paid and on the step, in the four languages.
// Amounts are normalizeMoneyAmount of the amount entry.
#pragma once

#include <QString>

#include "app/billing/payment_sheet/payment_sheet_state.h"

namespace zelvo {

class AppLocalizations;

namespace payment_texts {

// The package's English name in English when it has one; else its name, its English name, its id.
QString trafficPackageTitle(const TrafficPackageView& package, const AppLocalizations& texts);
// A traffic package's title, "Pay for <plan>", or "Top up account".
QString sheetTitle(const PaymentSheetState& state, const AppLocalizations& texts);
// The header's title for the step: the sheet title in the method and form steps.
QString headerTitle(const PaymentSheetState& state, const AppLocalizations& texts);
// The form's label above the amount.
QString amountLabel(const PaymentSheetState& state, const AppLocalizations& texts);
// The form's primary button.
QString primaryButtonLabel(const PaymentSheetState& state, const AppLocalizations& texts);
// The loading step's detail line and, for Telegram Stars, its second line (else empty).
QString loadingDetail(const PaymentSheetState& state, const AppLocalizations& texts);
QString loadingSecondLine(const PaymentSheetState& state, const AppLocalizations& texts);
// The result step's title and message, in its payment-created or done form.
QString resultTitle(const PaymentSheetState& state, const AppLocalizations& texts);
QString resultMessage(const PaymentSheetState& state, const AppLocalizations& texts);
// The error step's message: the state's error text, else the payment fallback text.
QString errorMessage(const PaymentSheetState& state, const AppLocalizations& texts);
// The link card's second line: the link's host (empty without one), or "payment" when it is no URI.
QString linkCardHost(const std::string& link, const AppLocalizations& texts);

}  // namespace payment_texts
}  // namespace zelvo
