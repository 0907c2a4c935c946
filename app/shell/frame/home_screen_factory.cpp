#include "app/shell/frame/home_screen_factory.h"

#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/account/policy/client_version_policy_service.h"
#include "app/billing/payment_sheet/payment_sheet.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/home_sheets.h"
#include "app/connection/home/ui/home_page.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "engine/ui/navigator.h"

#include <QPointer>

namespace zelvo {

namespace {

// Pushes the page `build` makes on the outermost navigator that holds `from`: the root one, which an
// account refresh leaves in place. Nothing without a page or a navigator.
void pushOnOutermostNavigator(QWidget* from, const std::function<QWidget*()>& build) {
    Navigator* outermost = nullptr;
    for (QWidget* widget = from; widget; widget = widget->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(widget)) outermost = navigator;
    if (!outermost) return;
    if (QWidget* page = build()) outermost->push(page);
}

// The billing state and the plan list of the account just signed in, loaded side by side without
// waiting; a failure of either is ignored.
void startSignedInPreload(PaymentsStore& payments, AccountStore& account) {
    spawn([&payments] { return payments.refreshAll(); }, "PaymentsStore.refreshAll");
    spawn(
        [&account]() -> QCoro::Task<> {
            auto loading = account.loadSubscriptions();
            co_await settle(std::move(loading));
        },
        "AccountStore.loadSubscriptions");
}

// The payment sheet over the home screen's window: a chosen plan, or a top-up of the balance (the
// profile's top-up, until the profile opens it itself). The payment feature is checked first, the
// payment methods and the balance are loaded before it and the balance after it.
QCoro::Task<> openPaymentSheetOver(QWidget* host, PaymentSheetRequest request) {
    if (!host) co_return;
    QPointer<QWidget> guard = host;
    auto gate = ClientVersionPolicyService::instance().isFeatureAllowed("payment_v1");
    const bool allowed = co_await std::move(gate);
    if (!allowed || !guard) co_return;
    PaymentsStore& payments = PaymentsStore::instance();
    auto methods = settle(payments.loadPaymentMethods());
    auto account = settle(payments.refreshAccount());
    co_await std::move(methods);
    co_await std::move(account);
    if (!guard) co_return;
    auto sheet = showPaymentSheet(guard, std::move(request));
    co_await std::move(sheet);
    auto refresh = settle(payments.refreshAccount());
    co_await std::move(refresh);
}

}  // namespace

QWidget* buildHomeScreen(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<HomeTrayConnection> tray,
                         std::function<QWidget*()> buildProfilePage, std::function<QWidget*()> buildSettingsPage) {
    startSignedInPreload(PaymentsStore::instance(), AccountStore::instance());
    // The page, once made: the dialogs open over its window.
    auto shown = std::make_shared<QPointer<QWidget>>();
    HomeSheets sheets = homeSheetsOver([shown]() -> QWidget* { return shown->data(); },
                                       std::make_shared<HomeSheetPlaceholders>());
    // The home screen's own security controller, made with its state and living as long as it.
    sheets.syncAccountSecurity =
        homeAccountSecuritySync(AccountStore::instance(), ApiClient::instance(), AppContext::current().clock);
    // Whether Telegram is linked, as the plans sheet decides it.
    auto telegramLinked = [sync = sheets.syncAccountSecurity] {
        return (sync && sync()) || AccountStore::instance().authMethod() == std::optional<std::string>("telegram");
    };
    sheets.showPaymentSheet = [shown, telegramLinked](SubscriptionPlan plan) -> QCoro::Task<> {
        if (!*shown) co_return;
        PaymentSheetRequest request;
        request.plan = std::move(plan);
        request.telegramLinked = telegramLinked();
        auto sheet = showPaymentSheet(shown->data(), std::move(request));
        co_await std::move(sheet);
    };
    sheets.openProfile = [shown, buildProfilePage, telegramLinked](bool openTopUp) -> QCoro::Task<> {
        if (!openTopUp || !*shown) co_return;
        if (buildProfilePage) pushOnOutermostNavigator(*shown, buildProfilePage);
        PaymentSheetRequest request;
        request.telegramLinked = telegramLinked();
        auto sheet = openPaymentSheetOver(shown->data(), std::move(request));
        co_await std::move(sheet);
    };
    auto state = HomePageState::create(AppContext::current(), std::move(sheets));
    // Until a profile screen exists, the profile button opens what the caller gives for it.
    HomePageActions actions;
    if (buildProfilePage)
        actions.openProfile = [shown, buildProfilePage] {
            if (*shown) pushOnOutermostNavigator(*shown, buildProfilePage);
        };
    if (buildSettingsPage)
        actions.openSettings = [shown, buildSettingsPage] {
            if (*shown) pushOnOutermostNavigator(*shown, buildSettingsPage);
        };
    auto* page = new HomePage(std::move(state), AccountStore::instance().trafficPlan(), std::move(scheduler),
                              std::move(actions));
    *shown = page;
    if (tray) {
        // The handle lives as long as the page: the connection at its destruction lets go of the state.
        QObject::connect(page, &QObject::destroyed, [attachment = tray->attach(page->state())] {});
    }
    return new HomeShell(page);
}

}  // namespace zelvo
