#include "app/shell/frame/home_screen_factory.h"

#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include "app/billing/payment_sheet/payment_sheet.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/frame/profile_wiring.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/home_sheets.h"
#include "app/connection/home/ui/home_page.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "engine/ui/navigator.h"
#include "engine/ui/page.h"

#include <QPointer>

namespace zelvo {

namespace {

// Pushes the page `build` makes on the outermost navigator that holds `from` (the root one, which an
// account refresh leaves in place) and waits until it is closed. Nothing without a page or a navigator.
QCoro::Task<> pushOnOutermostNavigator(QPointer<QWidget> from, std::function<QWidget*()> build) {
    Navigator* outermost = nullptr;
    for (QWidget* widget = from.data(); widget; widget = widget->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(widget)) outermost = navigator;
    if (!outermost) co_return;
    QWidget* built = build();
    if (!built) co_return;
    if (auto* page = qobject_cast<Page*>(built)) {
        auto waiting = outermost->pushForResult<bool>(page);
        co_await std::move(waiting);
        co_return;
    }
    outermost->push(built);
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

}  // namespace

QWidget* buildHomeScreen(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<HomeTrayConnection> tray,
                         std::function<QWidget*(ProfileArrival)> buildProfilePage,
                         std::function<QWidget*()> buildSettingsPage) {
    startSignedInPreload(PaymentsStore::instance(), AccountStore::instance());
    // The page, once made: the dialogs open over its window.
    auto shown = std::make_shared<QPointer<QWidget>>();
    HomeSheets sheets = homeSheetsOver([shown]() -> QWidget* { return shown->data(); }, newsChannelOpener());
    // The billing state and the account's bonus status around a plan paid from the home screen: the
    // process-wide stores the profile and the plans sheet show.
    sheets.loadPaymentMethods = [] { return PaymentsStore::instance().loadPaymentMethods(); };
    sheets.refreshPaymentsAccount = [] { return PaymentsStore::instance().refreshAccount(); };
    sheets.loadChannelRewardStatus = []() -> QCoro::Task<> {
        auto loading = AccountStore::instance().loadChannelRewardStatus();
        co_await std::move(loading);
    };
    // The home screen's own security controller, made with its state and living as long as it.
    sheets.syncAccountSecurity =
        homeAccountSecuritySync(AccountStore::instance(), ApiClient::instance(), AppContext::current().clock);
    // The real payment sheet for a plan chosen in the plans sheet; the home screen's state checks the
    // payment feature and loads before it and refreshes after it.
    sheets.showPaymentSheet = [shown](PlanPaymentRequest request) -> QCoro::Task<> {
        if (!*shown) co_return;
        PaymentSheetRequest sheet;
        sheet.plan = std::move(request.plan);
        sheet.telegramLinked = request.telegramLinked;
        sheet.onLinkTelegram = std::move(request.onLinkTelegram);
        sheet.onPayPlanFromBalance = std::move(request.onPayPlanFromBalance);
        auto showing = showPaymentSheet(shown->data(), std::move(sheet));
        co_await std::move(showing);
    };
    HomePageActions actions;
    if (buildProfilePage) {
        sheets.openProfile = [shown, buildProfilePage](ProfileArrival arrival) -> QCoro::Task<> {
            if (!*shown) co_return;
            auto opening = pushOnOutermostNavigator(*shown, [buildProfilePage, arrival] { return buildProfilePage(arrival); });
            co_await std::move(opening);
        };
        actions.openProfile = [open = sheets.openProfile] { spawn(open(ProfileArrival::none), "HomePage.openProfile"); };
    }
    if (buildSettingsPage)
        actions.openSettings = [shown, buildSettingsPage] {
            if (*shown) spawn(pushOnOutermostNavigator(*shown, buildSettingsPage), "HomePage.openSettings");
        };
    auto state = HomePageState::create(AppContext::current(), std::move(sheets));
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
