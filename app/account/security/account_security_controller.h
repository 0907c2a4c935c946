// Holds an account's security status and runs the four account changes.
//
// Each change first requires a sign-in confirmed less than 10 minutes ago (FreshSignInRequiredError,
// nothing sent); a successful change updates the status at once, before any account refresh. A sync
// from the account store only adds: it never turns a flag off, never forgets a known e-mail or login
// and never touches the confirmation time.
//
// Shared ownership: a screen holds the controller through a shared_ptr and so does every operation
// while it runs, so a result that arrives after the screen has gone still updates the status.
//
//   auto security = AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(store),
//                                                     {.api = ApiClient::instance(), .clock = clock});
//   auto subscription = security->status().subscribe([](const AccountSecurityStatus& s) { ... });
#pragma once

#include <memory>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/security/account_action_result.h"
#include "app/account/security/account_security_api.h"
#include "app/account/security/account_security_status.h"
#include "app/account/telegram/telegram_auth_challenge.h"
#include "engine/async/observable.h"

namespace zelvo {

class AccountStore;
class ApiClient;
class Clock;

// Every assignment notifies, also of an equal value.
struct AlwaysChanged {
    template <class T>
    bool operator()(const T&, const T&) const {
        return false;
    }
};

class AccountSecurityController : public std::enable_shared_from_this<AccountSecurityController> {
public:
    struct Dependencies {
        ApiClient& api;
        std::shared_ptr<Clock> clock;
    };

    static std::shared_ptr<AccountSecurityController> create(AccountSecurityStatus initial, Dependencies dependencies);

    ObservableView<AccountSecurityStatus, AlwaysChanged> status() const { return status_.view(); }
    const AccountSecurityStatus& currentStatus() const { return status_.value(); }

    // Merges the status the store describes now into the held one (only adding).
    void syncFromAccount(const AccountStore& store);

    bool hasFreshSignIn() const;
    // Returns when fresh; else FreshSignInRequiredError.
    void requireFreshSignIn() const;
    void markSignInConfirmed();
    void clearSignInConfirmation();

    // The login is sent trimmed, the password as typed.
    QCoro::Task<AccountActionResult> setLoginPassword(std::string login, std::string password);
    // The e-mail is sent trimmed and lower-cased; the status does not change.
    QCoro::Task<AccountActionResult> requestEmailLinkCode(std::string email);
    // The e-mail trimmed and lower-cased, the code trimmed.
    QCoro::Task<AccountActionResult> confirmEmailLink(std::string email, std::string code);
    QCoro::Task<AccountActionResult> linkTelegram(TelegramAuthChallenge challenge);

private:
    AccountSecurityController(AccountSecurityStatus initial, Dependencies dependencies);
    void assign(AccountSecurityStatus next) { status_.set(std::move(next)); }

    AccountSecurityApi api_;
    std::shared_ptr<Clock> clock_;
    Observable<AccountSecurityStatus, AlwaysChanged> status_;
};

}  // namespace zelvo
