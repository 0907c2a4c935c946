// The transaction history sheet over a page: loading, a list of top-ups, charges, a refund, a promo
// code and a dollar charge, no transactions yet, and a failed load; the list also with the Russian and
// the Chinese texts (drawn in the English picture's place; the Arabic picture stays Arabic).
#include <memory>
#include <vector>

#include <QLabel>
#include <QVBoxLayout>

#include "app/api/facades/payment_gateway_api.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/billing/history/transaction_history_page.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/fake_backend.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// A signed-in payments store over a fake gateway of its own; kept alive by the picture.
struct GalleryPaymentsBackend : QObject {
    // The access token is written to the secure store before the client loads its tokens; in the
    // other order the client would start signed out. The gateway and the store come after that,
    // each built on a reference to the one before.
    GalleryPaymentsBackend() {
        SecureStorage storage(secure, AppContext::current().preferences);
        testing::runTask(secure->write(kAccessTokenKey, "gallery-access"));
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        testing::runTask(api->loadStoredTokens());
        gateway = std::make_unique<PaymentGatewayApi>(*api, nullptr);
        store = std::make_unique<PaymentsStore>(*gateway);
    }
    // Taken down in the reverse order of building, because the store refers to the gateway and the
    // gateway to the client. The backend and the secure store are plain members and outlast this
    // body, so they are still there while the client goes.
    ~GalleryPaymentsBackend() override {
        store.reset();
        gateway.reset();
        api.reset();
    }

    testing::FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> store;
};

// The rows run from newest to oldest, the first two 80,100 seconds apart, a little over 22 hours.
// They vary what a row may hold: amounts with two, one or no decimals, positive and negative ones,
// and missing providers or reasons.
paymentgateway::ListMyAccountTransactionsResponse sampleHistory() {
    paymentgateway::ListMyAccountTransactionsResponse history;
    history.set_success(true);
    const auto add = [&history](const char* kind, const char* rub, const char* usd, const char* provider,
                                const char* reason, std::int64_t at) {
        // Appends a row and returns a pointer to it that the history still owns, so nothing has to
        // be freed or added afterwards.
        auto* tx = history.add_transactions();
        tx->set_kind(kind);
        tx->set_amount_rub(rub);
        tx->set_amount_usd(usd);
        tx->set_provider(provider);
        tx->set_reason(reason);
        tx->set_created_at_unix(at);
    };
    add("deposit", "1500.00", "", "card", "balance_topup", 1'765'960'200);
    add("subscription_purchase", "-299.00", "", "", "subscription_purchase", 1'765'880'100);
    add("traffic_package", "-150", "", "", "xray_traffic_package_purchase", 1'765'700'000);
    add("refund", "-20", "", "crypto", "device_seat_refund", 1'765'500'000);
    add("promo", "100", "", "admin", "promo_code", 1'765'400'000);
    // The one row with an empty rouble amount; its value is in dollars only.
    add("charge", "", "3.5", "telegram_stars", "xray_subscription_renewal", 1'765'300'000);
    add("extra_device_seat", "12345.6", "", "", "", 1'765'200'000);
    // The time is 0, protobuf's default for a number, so this row looks like one whose time was
    // never filled in.
    add("bonus", "10", "", "", "", 0);
    return history;
}

const GalleryRegistration kTransactionHistory{
    {"transaction-history",
     {"loading", "list", "empty", "error", "russian", "chinese"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         // Has no parent until the frame exists; from then on the frame deletes it. The reply for
         // the chosen state is queued on its backend before the sheet opens, since opening is what
         // starts the request.
         auto* holder = new GalleryPaymentsBackend;
         const char* call = "ListMyAccountTransactions";
         // The reply is good but comes after 60 seconds. The wait at the end is skipped for this
         // state, so the picture is taken while the request is still running.
         if (state == "loading") {
             holder->backend.enqueue<paymentgateway::ListMyAccountTransactionsResponse>(
                 testing::kPaymentGateway, call,
                 testing::FakeReply<paymentgateway::ListMyAccountTransactionsResponse>(sampleHistory()).withDelay(60s));
         } else if (state == "empty") {
             paymentgateway::ListMyAccountTransactionsResponse none;
             none.set_success(true);
             holder->backend.enqueue<paymentgateway::ListMyAccountTransactionsResponse>(testing::kPaymentGateway, call, none);
         } else if (state == "error") {
             // Refused with a gRPC status instead of a response marked unsuccessful, so the page
             // takes its path for a failed call.
             holder->backend.enqueueError(testing::kPaymentGateway, call, grpc::StatusCode::UNAVAILABLE, "connect failed");
         } else {
             // Serves "list", "russian" and "chinese" alike: the same rows, differing only in the
             // language of the texts around them.
             holder->backend.enqueue<paymentgateway::ListMyAccountTransactionsResponse>(testing::kPaymentGateway, call,
                                                                                         sampleHistory());
         }
         // The profile page stands behind the sheet.
         auto* page = new QWidget;
         auto* column = new QVBoxLayout(page);
         column->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kLarge);
         column->addStretch();
         AppLanguage language = environment.language();
         // Replaced only when the environment is English. With Arabic and "russian" the language
         // stays Arabic, and the frame keeps its own texts.
         if (environment.language() == AppLanguage::en && state == "russian") language = AppLanguage::ru;
         if (environment.language() == AppLanguage::en && state == "chinese") language = AppLanguage::zh;
         QWidget* frame = environment.inFrame(page);
         // Comes before the sheet is opened, so that the sheet is built with the replaced texts
         // rather than the frame's first ones.
         if (language != environment.language()) AppLocalizations::provide(frame, language);
         holder->setParent(frame);
         // Spawned because the sheet's coroutine lasts as long as the sheet may stay open, and
         // waiting for it here would hold up the picture. It runs up to its first suspension
         // before the next line, which then looks for the page it created.
         spawn(showTransactionHistorySheet(page, *holder->store), "gallery.transactionHistory");
         auto* sheet = frame->findChild<TransactionHistoryPage*>();
         // Lets events run until the load has ended, in success or failure, for at most 10
         // seconds. If no history page was found, there is nothing to watch and the frame is
         // returned as it is.
         if (sheet && state != "loading")
             testing::spinUntil([sheet] { return !sheet->state().refreshing().value(); }, 10s);
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
