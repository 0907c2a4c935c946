// The payment sheet over a page: the method list of a top-up (Telegram not linked), the card and
// crypto forms, loading, the created payment with its link, a failed payment, the method list of a
// device seat; the Telegram top-up card on its own, linked and not; and the App Store section of a
// store build (its products from tables of the gallery's own, a scripted store).
#include <memory>

#include <QLabel>
#include <QVBoxLayout>

#include "app/api/facades/payment_gateway_api.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/billing/payment_sheet/payment_sheet_view.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/shared_future.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/demo_billing.h"
#include "testing/backend/fake_backend.h"
#include "testing/platform_fakes/fake_in_app_purchases.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// A signed-in payments store over the demo gateway of its own; kept alive by the picture.
struct GalleryPaymentSheetBackend : QObject {
    // The order matters here: the demo billing is installed before any request is made, the token
    // is stored before the client loads it, and the payment methods are requested last, once the
    // client has its token. Each runTask completes its step before the next one starts.
    GalleryPaymentSheetBackend() {
        testing::installDemoBilling(backend, [](const testing::FakeGrpcCall&) { return true; }, {});
        SecureStorage storage(secure, AppContext::current().preferences);
        testing::runTask(secure->write(kAccessTokenKey, "gallery-access"));
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        testing::runTask(api->loadStoredTokens());
        gateway = std::make_unique<PaymentGatewayApi>(*api, nullptr);
        store = std::make_unique<PaymentsStore>(*gateway);
        // Loading the methods here means a sheet opened later finds them already in the store.
        testing::runTask(store->loadPaymentMethods());
    }
    // The payments store goes before the gateway it was built on, and the gateway before the api
    // client.
    ~GalleryPaymentSheetBackend() override {
        store.reset();
        gateway.reset();
        api.reset();
    }
    PaymentSheetDependencies dependencies() {
        return {*store, [](std::string, LinkOpenMode) -> QCoro::Task<bool> { co_return false; }, TelegramLinkSettings{},
                "direct", [](std::function<void()>) {}};
    }

    testing::FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> store;
};

QWidget* pageBehind() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kLarge);
    column->addStretch();
    return page;
}

const GalleryRegistration kPaymentSheet{
    {"payment-sheet",
     {"method", "form-card", "form-crypto", "loading", "payment-created", "error", "device-seat"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* holder = new GalleryPaymentSheetBackend;
         QWidget* page = pageBehind();
         QWidget* frame = environment.inFrame(page);
         holder->setParent(frame);
         PaymentSheetRequest request;
         // The profile always hands the sheet its way to account security: the prompt's button is live.
         request.onLinkTelegram = [] {};
         // A seat has a set price and no card method, so this request replaces the top-up's free
         // choice of amount. Paying from the balance answers false, and no payment takes place.
         if (state == "device-seat") {
             request.purpose = kExtraDeviceSeatPurpose;
             request.fixedAmount = "99";
             request.showCardMethod = false;
             request.telegramLinked = true;
             request.onPayFromBalance = []() -> QCoro::Task<bool> { co_return false; };
         }
         // The reply is queued before the sheet opens, so it is waiting when submit() sends the
         // request. Its 60-second delay is far longer than the 10 seconds allowed below, which
         // leaves the sheet in the loading step when the picture is returned.
         if (state == "loading") {
             paymentgateway::InitDepositResponse later;
             later.set_success(true);
             holder->backend.enqueue<paymentgateway::InitDepositResponse>(
                 testing::kPaymentGateway, "InitFiatDeposit",
                 testing::FakeReply<paymentgateway::InitDepositResponse>(later).withDelay(60s));
         }
         // The refusal is an ordinary reply with success set to false and an error code, not a
         // failed call.
         if (state == "error") {
             paymentgateway::InitDepositResponse refused;
             refused.set_success(false);
             refused.set_error_code("provider_unavailable");
             holder->backend.enqueue<paymentgateway::InitDepositResponse>(testing::kPaymentGateway, "InitFiatDeposit",
                                                                         refused);
         }
         // The sheet has to be inside the frame as soon as spawn returns, because the next line
         // searches for it there. If it is not found, the frame is returned without any further
         // steps.
         spawn(showPaymentSheetWith(page, holder->dependencies(), request), "gallery.paymentSheet");
         auto* sheet = frame->findChild<PaymentSheet*>();
         if (!sheet) return frame;
         PaymentSheetState& sheetState = sheet->state();
         // The states loading, payment-created and error all go through the card form, since
         // submit() acts on the chosen method; form-card stops at this point.
         if (state == "form-card" || state == "loading" || state == "payment-created" || state == "error")
             sheetState.chooseMethod(kMethodCard);
         if (state == "form-crypto") sheetState.chooseMethod(kMethodCrypto);
         // The submission is started without waiting for its end, as its reply is held back.
         // spinUntil runs the event loop just until the loading step is reached.
         if (state == "loading") {
             spawn(sheetState.submit(), "gallery.submit");
             testing::spinUntil([&sheetState] { return sheetState.step() == PaymentStep::loading; }, 10s);
         }
         // Either final step ends the wait, so an unexpected outcome shows in the picture instead
         // of using up the 10 seconds. For payment-created no reply was queued above, so the
         // answer comes from the demo billing.
         if (state == "payment-created" || state == "error") {
             spawn(sheetState.submit(), "gallery.submit");
             testing::spinUntil([&sheetState] {
                 return sheetState.step() == PaymentStep::success || sheetState.step() == PaymentStep::error;
             }, 10s);
         }
         return frame;
     }}};

// A store whose availability answers only once released: the products are still loading.
class GalleryStore : public testing::FakeInAppPurchases {
public:
    // While held is set, the caller is suspended until release is completed, and then gets the
    // same answer as an ordinary store. The flag is read once per call, so clearing it later does
    // not wake a call that is already waiting.
    QCoro::Task<bool> isAvailable() override {
        if (held) {
            auto waiting = release.future().wait();
            co_await std::move(waiting);
        }
        co_return available;
    }
    bool held = false;
    Completer<void> release;
};

const GalleryRegistration kPaymentSheetAppStore{
    {"payment-sheet-app-store",
     {"plan", "top-up", "loading-products", "buying", "pending", "unavailable", "top-up-telegram"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* holder = new GalleryPaymentSheetBackend;
         QWidget* page = pageBehind();
         QWidget* frame = environment.inFrame(page);
         holder->setParent(frame);
         auto store = std::make_shared<GalleryStore>();
         // Both of these states show the sheet with a store that reports itself unavailable;
         // top-up-telegram also has Telegram linked further down.
         store->available = state != "unavailable" && state != "top-up-telegram";
         store->held = state == "loading-products";
         // These ids must match the ones in the tables given to the purchase manager below. For
         // example, the plan zelvo5g-30 maps to gallery.store.zelvo5g-30, which is listed here at
         // 499,00 ₽.
         store->products = {{"gallery.store.zelvo5g-30", "499,00 ₽"},
                            {"gallery.store.balance-250", "250,00 ₽"},
                            {"gallery.store.balance-500", "500,00 ₽"},
                            {"gallery.store.balance-1000", "1 000,00 ₽"}};
         PaymentSheetDependencies deps = holder->dependencies();
         deps.distributionChannel = "app_store";
         // The store is captured as a shared pointer, so the purchase manager uses the very object
         // this function scripts and inspects. The api client is a raw pointer owned by the
         // holder, so the factory must not run after the holder has gone.
         deps.makeAppStorePurchases = [store, scheduler = environment.scheduler(), api = holder->api.get()] {
             return std::make_unique<AppStorePurchaseManager>(AppStorePurchaseDependencies{
                 store, AppStoreConfirmationClient(*api), scheduler,
                 {{{"zelvo5g-30", "gallery.store.zelvo5g-30"}},
                  {{"250", "gallery.store.balance-250"},
                   {"500", "gallery.store.balance-500"},
                   {"1000", "gallery.store.balance-1000"}}}});
         };
         PaymentSheetRequest request;
         // Every state but the two top-ups buys a plan. Its id has to be the key used in the first
         // product table above, or no store product would correspond to it.
         if (state != "top-up" && state != "top-up-telegram") {
             SubscriptionPlan plan;
             plan.id = "zelvo5g-30";
             plan.name = "Zelvo 5G";
             plan.price = 499;
             plan.durationDays = 30;
             plan.planMode = "zelvo_5g";
             plan.billable = true;
             request.plan = plan;
             request.onPayPlanFromBalance = [](SubscriptionPlan) -> QCoro::Task<bool> { co_return false; };
         }
         request.telegramLinked = state == "top-up-telegram";
         spawn(showPaymentSheetWith(page, std::move(deps), request), "gallery.paymentSheetAppStore");
         auto* sheet = frame->findChild<PaymentSheet*>();
         if (!sheet) return frame;
         // The held loading ends once the sheet has gone, so that nothing is left waiting on the store.
         if (store->held) QObject::connect(sheet, &QObject::destroyed, [store] { store->release.setValue(); });
         PaymentSheetState& sheetState = sheet->state();
         // With the store held, the sheet would stay busy for the full 10 seconds, so
         // loading-products passes at once. The other states wait here until the App Store section
         // is idle, which must come before a purchase is started.
         testing::spinUntil([&sheetState, &state] { return state == "loading-products" || !sheetState.appStoreBusy(); }, 10s);
         // The wait ends when the purchase has reached the fake store. Nothing here delivers a
         // result for it, so buying is pictured with the purchase still open.
         if (state == "buying" || state == "pending") {
             spawn(sheetState.buyWithAppStore(), "gallery.buyWithAppStore");
             testing::spinUntil([&store] { return !store->purchases.empty(); }, 10s);
         }
         // This continues from the open purchase: 180 seconds pass on the virtual clock with no
         // answer from the store, and the sheet is then expected to reach its error step.
         // Advancing before the purchase was made would not count towards its waiting time.
         if (state == "pending") {
             environment.scheduler()->advance(std::chrono::seconds(180));
             testing::spinUntil([&sheetState] { return sheetState.step() == PaymentStep::error; }, 10s);
         }
         return frame;
     }}};

const GalleryRegistration kTelegramTopUpCard{
    {"telegram-top-up-card",
     {"linked", "not-linked"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         auto* column = new QVBoxLayout(page);
         column->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kLarge);
         column->setSpacing(spacing::kLarge);
         QWidget* frame = environment.inFrame(page);
         const AppLocalizations& texts = AppLocalizations::of(page);
         // As wide as the window allows, and as narrow as inside the sheet.
         column->addWidget(new TelegramTopUpCard(state == "linked", [] {}, [] {}, texts, page));
         auto* narrowColumn = new QWidget(page);
         // The fixed width stands for the narrow case whatever the window size, so long texts have
         // to wrap here.
         narrowColumn->setFixedWidth(360);
         auto* inner = new QVBoxLayout(narrowColumn);
         inner->setContentsMargins(0, 0, 0, 0);
         // The third argument is left empty here, while the wide card gets a function that does
         // nothing, so the two cards cover both cases.
         inner->addWidget(new TelegramTopUpCard(state == "linked", [] {}, {}, texts, narrowColumn));
         inner->addStretch();
         // Leading alignment follows the layout direction: the narrow card sits on the left, or on
         // the right in a right-to-left language.
         column->addWidget(narrowColumn, 0, Qt::AlignLeading);
         column->addStretch();
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
