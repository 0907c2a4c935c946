/*
 * Connects the account store, the API client and the dialogs to the account security page, keeping
 * one controller for the signed-in account. The store's generation number tells whether the kept
 * controller still belongs to the current account; a mismatch makes a new one at the next request.
 * Building the page first asks for that controller, then binds callbacks that lead back to the
 * store, and last watches the store's status so that a sign-out closes the page. The callbacks
 * hold a plain pointer to the store, which therefore has to outlive them.
 */
#include "app/shell/frame/account_security_wiring.h"

#include "app/account/security/confirmation/sign_in_confirmation_dialog.h"
#include "app/account/security/ui/account_security_screen.h"
#include "app/account/store/account_store.h"
#include "app/api/session/api_client.h"
#include <QPointer>

#include "engine/async/subscription.h"
#include "engine/core/app_context.h"
#include "engine/ui/navigator.h"
#include "engine/platform/url_opener.h"

namespace zelvo {
namespace {

// The full refresh of the account, then the controller's sync from it.
QCoro::Task<> refreshAndSync(AccountStore* store, std::shared_ptr<AccountSecurityController> controller) {
    // The parameters are copied into the coroutine, so the controller stays alive across the wait
    // even if its page closes meanwhile. A refresh that throws skips the sync.
    auto refreshing = store->refreshSession();
    co_await std::move(refreshing);
    controller->syncFromAccount(*store);
}

QCoro::Task<> refreshSessionOf(AccountStore* store) {
    auto refreshing = store->refreshSession();
    co_await std::move(refreshing);
}

QCoro::Task<bool> openWith(std::shared_ptr<UrlOpener> opener, std::string link) {
    // Having no opener is reported as a link that did not open, not as an error.
    if (!opener) co_return false;
    auto opening = opener->open(std::move(link));
    co_return co_await std::move(opening);
}

QCoro::Task<bool> confirmWithDialog(AccountStore* store, QWidget* host, AccountSecurityStatus status) {
    auto showing = showSignInConfirmationDialog(host, SignInConfirmationDependencies::defaults(std::move(status), *store, host));
    co_return co_await std::move(showing);
}

}  // namespace

SignedInAccountSecurity::SignedInAccountSecurity(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

bool SignedInAccountSecurity::signedIn() const {
    // Until controller() has made a controller, `checkingSubscription` counts as not signed in.
    // With one made at generation 4, a refresh at 4 still passes, while a new sign-in at 5 has to
    // wait until isSignedIn() accepts its status.
    const AuthGateStatus status = dependencies_.store.status().value();
    if (isSignedIn(status)) return true;
    // A refresh of the account signed in now passes through `checkingSubscription`; a first sign-in
    // (a new generation) does too, but is not signed in yet.
    return status == AuthGateStatus::checkingSubscription && controller_ &&
           generation_ == dependencies_.store.generation();
}

std::shared_ptr<AccountSecurityController> SignedInAccountSecurity::controller() {
    if (!signedIn()) return nullptr;
    AccountStore& store = dependencies_.store;
    // Replacing the pointer does not end a controller that an open page still shares. generation_
    // has to change together with controller_, because signedIn() relies on the pair matching.
    if (!controller_ || generation_ != store.generation()) {
        controller_ = AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(store),
                                                        {dependencies_.api, dependencies_.clock});
        generation_ = store.generation();
    }
    return controller_;
}

AccountSecurityScreenDependencies SignedInAccountSecurity::screenDependencies(
    std::shared_ptr<AccountSecurityController> controller) {
    // The callbacks capture this pointer and not `this`, so a page can outlive the object that
    // built it.
    AccountStore* store = &dependencies_.store;
    AccountSecurityScreenDependencies screen;
    screen.controller = controller;
    screen.onAccountChanged = [store, controller] { return refreshAndSync(store, controller); };
    screen.confirmSignIn = dependencies_.confirmSignIn;
    screen.openTelegramLink = [telegram = dependencies_.telegram](QWidget* host, TelegramOnConfirmed onConfirmed) {
        // The factory runs at each opening of the link page, so its dependencies are put together
        // then; an empty factory gives default-constructed ones.
        return openTelegramLinkPage(host, telegram ? telegram() : TelegramSignInDependencies{}, std::move(onConfirmed));
    };
    screen.refreshSession = [store] { return refreshSessionOf(store); };
    screen.scheduler = dependencies_.scheduler;
    return screen;
}

QWidget* SignedInAccountSecurity::buildTrayPage(DesktopTrayMenuAction action) {
    if (action != DesktopTrayMenuAction::accountSecurity) return nullptr;
    std::shared_ptr<AccountSecurityController> held = controller();
    if (!held) return nullptr;
    // Created without a parent, so the caller has to take it over.
    auto* page = new AccountSecurityPage(screenDependencies(std::move(held)));
    // Signed out meanwhile (a revoked device, the menu's sign-out): the page and what it opened close,
    // so nothing of the old account stays over the sign-in page.
    QPointer<AccountSecurityPage> shown(page);
    // Shared so that the lambda on `destroyed` can hold the subscription and cancel it when the
    // page goes. `shown` reads null once the page is gone, so a later status does nothing.
    auto signedOut = std::make_shared<Subscription>(
        dependencies_.store.status().subscribe([shown](const AuthGateStatus& status) {
            if (status == AuthGateStatus::unauthenticated && shown) closePageWithPagesAbove(shown);
        }));
    QObject::connect(page, &QObject::destroyed, [signedOut] { signedOut->cancel(); });
    return page;
}

void closePageWithPagesAbove(QWidget* page) {
    Navigator* navigator = nullptr;
    // A null page skips the walk and leaves through the branch below. A Page that no navigator
    // holds cannot be popped, so its result is abandoned instead.
    for (QWidget* w = page ? page->parentWidget() : nullptr; w && !navigator; w = w->parentWidget())
        navigator = qobject_cast<Navigator*>(w);
    if (!navigator) {
        if (auto* own = qobject_cast<Page*>(page)) own->abandonResult();
        return;
    }
    while (navigator->canPop() && navigator->currentPage() != page) navigator->pop();
    // With home, security and Telegram pages stacked, closing security pops Telegram in the loop
    // and security here. The check is repeated because the loop also ends when nothing more can be
    // popped.
    if (navigator->currentPage() == page) navigator->pop();
}

std::function<QCoro::Task<bool>(QWidget* host, AccountSecurityStatus status)> signInConfirmationDialog(AccountStore& store) {
    return [store = &store](QWidget* host, AccountSecurityStatus status) {
        return confirmWithDialog(store, host, std::move(status));
    };
}

std::shared_ptr<SignedInAccountSecurity> defaultSignedInAccountSecurity(std::shared_ptr<Scheduler> scheduler) {
    AccountStore& store = AccountStore::instance();
    // The clock is read now, so a context has to be installed already. The URL opener is looked up
    // each time the Telegram factory runs; without a context it is null and openWith() gives
    // false.
    std::shared_ptr<Clock> clock = AppContext::current().clock;
    auto telegram = [store = &store, scheduler, clock] {
        TelegramSignInDependencies dependencies;
        dependencies.calls = TelegramChallengeCalls::of(*store);
        dependencies.scheduler = scheduler;
        dependencies.clock = clock;
        std::shared_ptr<UrlOpener> opener = AppContext::isInstalled() ? AppContext::current().urlOpener : nullptr;
        dependencies.openLink = [opener](std::string link) { return openWith(opener, std::move(link)); };
        return dependencies;
    };
    // `scheduler` may be moved only here, after the Telegram factory has taken its own copy.
    return std::make_shared<SignedInAccountSecurity>(SignedInAccountSecurity::Dependencies{
        store, ApiClient::instance(), clock, std::move(scheduler), signInConfirmationDialog(store), std::move(telegram)});
}

std::function<bool()> homeAccountSecuritySync(AccountStore& store, ApiClient& api, std::shared_ptr<Clock> clock) {
    std::shared_ptr<AccountSecurityController> controller =
        AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(store), {api, std::move(clock)});
    return [controller, store = &store] {
        // The sync comes before the read, so the answer reflects the store at the time of the
        // call. Copies of the returned function share one controller.
        controller->syncFromAccount(*store);
        return controller->currentStatus().telegramLinked;
    };
}

}  // namespace zelvo
