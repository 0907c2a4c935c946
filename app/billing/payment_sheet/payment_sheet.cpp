/*
 * Collects the payments store, URL opener, Telegram settings and distribution channel from the
 * current app context, then awaits showPaymentSheetWith and returns its outcome.
 */
#include "app/billing/payment_sheet/payment_sheet.h"

#include "app/billing/payment_sheet/payment_sheet_view.h"
#include "engine/core/app_context.h"

namespace zelvo {

QCoro::Task<PaymentSheetOutcome> showPaymentSheet(QWidget* host, PaymentSheetRequest request) {
    AppContext& context = AppContext::current();
    PaymentSheetDependencies dependencies{PaymentsStore::instance(), platformPaymentLinkOpener(context.urlOpener),
                                          TelegramLinkSettings::from(context.settings),
                                          context.build.distributionChannel, {}, {}};
    // The manager is built only when this factory is called. It captures the context by reference,
    // so the context must outlive it.
    dependencies.makeAppStorePurchases = [&context] {
        return std::make_unique<AppStorePurchaseManager>(AppStorePurchaseManager::defaultDependencies(context));
    };
    auto showing = showPaymentSheetWith(host, std::move(dependencies), std::move(request));
    co_return co_await std::move(showing);
}

}  // namespace zelvo
