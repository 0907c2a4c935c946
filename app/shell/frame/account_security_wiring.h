// How the signed-in app reaches account security:
//
//   SignedInAccountSecurity  keeps one AccountSecurityController for the account signed in now (the
//                            profile's), so the 10-minute confirmation window survives closing and
//                            reopening the screen; a new sign-in or a sign-out starts a new one. It
//                            builds the screen's page (the profile pushes it above itself, see
//                            profile_wiring), on the root navigator above the sign-in gate, where a
//                            refresh through `checkingSubscription` leaves it.
//   homeAccountSecuritySync  the home screen's own controller behind HomeSheets::syncAccountSecurity.
#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/account/security/account_security_controller.h"
#include "app/account/security/ui/account_security_screen_state.h"
#include "app/account/telegram/telegram_sign_in_screen_state.h"
#include "app/shell/tray/desktop_tray_menu.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

class AccountStore;
class ApiClient;
class Clock;

class SignedInAccountSecurity {
public:
    struct Dependencies {
        AccountStore& store;
        ApiClient& api;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> scheduler;
        // The sign-in confirmation dialog (AccountSecurityScreenDependencies::confirmSignIn).
        std::function<QCoro::Task<bool>(QWidget* host, AccountSecurityStatus status)> confirmSignIn;
        // The Telegram page's calls and services; the screen puts it in link mode.
        std::function<TelegramSignInDependencies()> telegram;
    };

    explicit SignedInAccountSecurity(Dependencies dependencies);

    // Whether an account is signed in (authorized or without a subscription).
    bool signedIn() const;
    // The controller of the account signed in now, made on first use from the store; the same one
    // until a sign-in or sign-out moves the store's generation. Null while signed out.
    std::shared_ptr<AccountSecurityController> controller();
    // The screen over controller(): after a change the store's full refresh, then the sync.
    AccountSecurityScreenDependencies screenDependencies(std::shared_ptr<AccountSecurityController> controller);
    // The menu's page for `action`: the account security page while signed in, else null (the menu
    // then only shows the window).
    QWidget* buildTrayPage(DesktopTrayMenuAction action);

private:
    Dependencies dependencies_;
    std::shared_ptr<AccountSecurityController> controller_;
    std::uint64_t generation_ = 0;
};

// Pops the pages over `page` on the navigator that holds it, then the page itself; nothing when no
// navigator holds it.
void closePageWithPagesAbove(QWidget* page);

// Over the process-wide account store and API client, the installed context's clock and URL opener,
// and the sign-in confirmation dialog.
std::shared_ptr<SignedInAccountSecurity> defaultSignedInAccountSecurity(std::shared_ptr<Scheduler> scheduler);

// The sign-in confirmation dialog over `host`'s window, re-authenticating through `store`, with the
// installed context's services (its Telegram page on the navigator that holds `host`).
std::function<QCoro::Task<bool>(QWidget* host, AccountSecurityStatus status)> signInConfirmationDialog(AccountStore& store);

// A controller of the home screen's own, made now from `store`: each call syncs it from the store and
// gives whether Telegram is linked.
std::function<bool()> homeAccountSecuritySync(AccountStore& store, ApiClient& api, std::shared_ptr<Clock> clock);

}  // namespace zelvo
