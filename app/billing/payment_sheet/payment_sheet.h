// The payment sheet over a window: the one way money is paid in (a top-up, a plan, a traffic package,
// an extra device seat).
#pragma once

#include <QCoro/QCoroTask>

#include "app/billing/payment_sheet/payment_sheet_request.h"

class QWidget;

namespace zelvo {

// Shows the sheet for `request` over `host`'s window, with the process-wide payments store and the
// context's URL opener, and completes once it has ended. The opener refreshes its own data after it.
QCoro::Task<PaymentSheetOutcome> showPaymentSheet(QWidget* host, PaymentSheetRequest request);

}  // namespace zelvo
