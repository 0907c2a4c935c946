/*
 * Assembles the profile page and the things it can open. buildProfilePage gathers the process-wide
 * stores, the account's security controller and the callbacks from profileSheets into the page's
 * state, then ties the page to the account status so that a sign-out closes it. The callbacks get
 * their host widget at call time: account security is pushed as a page on the navigator around
 * that host, while plans, payment and history open as sheets over it.
 */
#include "app/shell/frame/profile_wiring.h"

#include <QPointer>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/security/ui/account_security_screen.h"
#include "app/account/store/account_store.h"
#include "app/billing/history/transaction_history_page.h"
#include "app/billing/payment_sheet/payment_sheet.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/plans/ui/plans_sheet.h"
#include "app/billing/profile/profile_screen.h"
#include "app/billing/profile/profile_sections.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/services/update/open_external_url.h"
#include "app/support/contacts/support_contact_settings.h"
#include "engine/async/spawn.h"
#include "engine/async/subscription.h"
#include "engine/core/app_context.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"

namespace zelvo {
namespace {

// Climbs from `widget` itself through its parents and gives the nearest navigator, so a nested one
// wins over the root; null when there is none or `widget` is null.
Navigator* navigatorOf(QWidget* widget) {
    for (QWidget* up = widget; up; up = up->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(up)) return navigator;
    return nullptr;
}

// Completes once the pushed page is closed, or at once, with nothing opened, when the host has no
// navigator or there is no controller. `host` is read only before the wait, so it need not outlive
// it.
QCoro::Task<> showSecurityPage(std::shared_ptr<SignedInAccountSecurity> security, QWidget* host,
                               std::function<QCoro::Task<>()> onChanged) {
    Navigator* navigator = navigatorOf(host);
    std::shared_ptr<AccountSecurityController> controller = security ? security->controller() : nullptr;
    if (!navigator || !controller) co_return;
    AccountSecurityScreenDependencies dependencies = security->screenDependencies(controller);
    // The profile's change notice: its full refresh, which syncs the controller too.
    if (onChanged) dependencies.onAccountChanged = std::move(onChanged);
    auto* page = new AccountSecurityPage(std::move(dependencies));
    auto waiting = navigator->pushForResult<bool>(page);
    co_await std::move(waiting);
}

// The payment sheet over `host`'s window with what the profile asks for.
QCoro::Task<> showProfilePaymentSheet(QWidget* host, ProfilePaymentRequest request) {
    PaymentSheetRequest sheet;
    sheet.plan = std::move(request.plan);
    sheet.trafficPackage = std::move(request.trafficPackage);
    sheet.telegramLinked = request.telegramLinked;
    sheet.onLinkTelegram = std::move(request.onLinkTelegram);
    sheet.onPayPlanFromBalance = std::move(request.onPayPlanFromBalance);
    sheet.onPayFromBalance = std::move(request.onPayFromBalance);
    auto showing = showPaymentSheet(host, std::move(sheet));
    co_await std::move(showing);
}

}  // namespace

ProfileSheets profileSheets(std::shared_ptr<SignedInAccountSecurity> security, ProfilePaymentSheetHook payment) {
    ProfileSheets sheets;
    sheets.showPaymentSheet = payment ? std::move(payment) : ProfilePaymentSheetHook(showProfilePaymentSheet);
    sheets.showPlansSheet = [](QWidget* host, PlansSheetSource values, PlansSheetActions actions) {
        return showPlansSheet(host, std::move(values), std::move(actions));
    };
    sheets.showSecuritySheet = [security](QWidget* host, std::function<QCoro::Task<>()> onChanged) {
        return showSecurityPage(security, host, std::move(onChanged));
    };
    sheets.showTransactionHistory = [](QWidget* host) {
        return showTransactionHistorySheet(host, PaymentsStore::instance());
    };
    sheets.openNewsChannel = newsChannelOpener();
    // Asks one sheet per call to close: the last direct child of the window that is visible and
    // not ended. With sheets A, B and C in child order and C already ended, B gets the request.
    sheets.closeTopSheet = [](QWidget* host) {
        QWidget* window = host ? host->window() : nullptr;
        if (!window) return;
        ModalSheet* top = nullptr;
        for (auto* sheet : window->findChildren<ModalSheet*>(Qt::FindDirectChildrenOnly))
            if (!sheet->isEnded() && sheet->isVisible()) top = sheet;
        if (top) emit top->dismissRequested();
    };
    return sheets;
}

// The link and the opener are read once, here, and captured by value, so a later change of the
// setting shows only in a newly made opener. With a context but no URL opener the result is
// callable and does nothing.
std::function<void()> newsChannelOpener() {
    if (!AppContext::isInstalled()) return {};
    AppContext& context = AppContext::current();
    ExternalUrlOpener open = externalUrlOpener(context.urlOpener);
    const std::string link = SupportContactSettings::from(context.settings).newsChannelLink;
    return [open, link] {
        if (!open) return;
        spawn(
            [open, link]() -> QCoro::Task<> {
                auto opening = open(link);
                co_await std::move(opening);
            },
            "openNewsChannel");
    };
}

QWidget* buildProfilePage(std::shared_ptr<SignedInAccountSecurity> security, std::shared_ptr<Scheduler> scheduler,
                          bool openTopUp, bool openSecurity, ProfilePaymentSheetHook payment) {
    if (!security || !security->signedIn()) return nullptr;
    AccountStore& account = AccountStore::instance();
    // The callbacks below are made before the page exists, so they share this cell, filled once
    // the page is made. The QPointer turns null when the page is deleted, so a late callback finds
    // null instead of a dangling pointer.
    auto shown = std::make_shared<QPointer<QWidget>>();
    ProfileScreenDependencies dependencies{account,
                                           PaymentsStore::instance(),
                                           ClientVersionPolicyService::instance(),
                                           security->controller(),
                                           std::move(scheduler),
                                           profileSheets(security, std::move(payment)),
                                           [shown] {
                                               // Looked up at call time, when the page has been
                                               // pushed. The loop pops until the navigator refuses,
                                               // so it goes past the profile page if more can be
                                               // popped.
                                               Navigator* navigator = navigatorOf(shown->data());
                                               if (navigator)
                                                   while (navigator->pop()) {
                                                   }
                                           }};
    if (AppContext::isInstalled()) dependencies.telegramLinks = TelegramLinkSettings::from(AppContext::current().settings);
    auto* page = new ProfilePage(std::make_unique<ProfileScreenState>(std::move(dependencies), openTopUp, openSecurity));
    installProfileSections(page->screen());
    *shown = page;
    // Signed out meanwhile (a revoked device, the menu's sign-out): the page and what it opened close.
    auto signedOut = std::make_shared<Subscription>(account.status().subscribe([shown](const AuthGateStatus& status) {
        // Only `unauthenticated` closes the page; a refresh passing through `checkingSubscription`
        // leaves it open.
        if (status == AuthGateStatus::unauthenticated && *shown) closePageWithPagesAbove(shown->data());
    }));
    // This connection's lambda holds the subscription, so it lasts as long as the page and is
    // cancelled when the page is destroyed.
    QObject::connect(page, &QObject::destroyed, [signedOut] { signedOut->cancel(); });
    return page;
}

}  // namespace zelvo
