// The controller of the account security screen: the four text fields, one busy flag per action, and
// the actions themselves (link Telegram, request and confirm an e-mail code, save a login and
// password), each of which first asks for a recent sign-in confirmation.
//
// The account's status and the 10-minute confirmation window belong to the AccountSecurityController
// the host passes in (shared ownership): a result that arrives after the screen has gone still updates
// it, while the screen's own messages are dropped. Every assignment of the status rebuilds the screen.
//
//   flow of a change:  busy flag → confirmSignIn (the dialog unless confirmed within 10 minutes)
//                      → the controller's operation → handleActionResult / handleActionError
//                      → the action's success steps → busy flag cleared (while the screen lives)
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/account/security/account_action_result.h"
#include "app/account/security/account_security_controller.h"
#include "app/account/security/account_security_status.h"
#include "app/account/telegram/telegram_auth_challenge.h"
#include "app/account/telegram/telegram_sign_in_screen_state.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"
#include "engine/async/subscription.h"

class QWidget;

namespace zelvo {

class AppLocalizations;

struct AccountSecurityScreenDependencies {
    std::shared_ptr<AccountSecurityController> controller;
    // Awaited after a successful change: the host's account refresh (the store's full refresh, then
    // the controller's sync). Empty: nothing to refresh.
    std::function<QCoro::Task<>()> onAccountChanged;
    // The sign-in confirmation dialog over `host`'s window with a copy of the status: true once the
    // user confirmed; false when cancelled, failed or closed without a result.
    std::function<QCoro::Task<bool>(QWidget* host, AccountSecurityStatus status)> confirmSignIn;
    // The Telegram page in link mode over `host` with `onConfirmed` as its finishing step: true once
    // linked; false when the user closed it.
    std::function<QCoro::Task<bool>(QWidget* host, TelegramOnConfirmed onConfirmed)> openTelegramLink;
    // The account store's full refresh, started without waiting once Telegram is linked. Empty: none.
    std::function<QCoro::Task<>()> refreshSession;
    // Times the snack bars.
    std::shared_ptr<Scheduler> scheduler;
};

class AccountSecurityScreenState : public QObject {
    Q_OBJECT
public:
    // `host` is the screen: its texts, its window for the dialog, its bottom for the messages. The
    // login field starts with the status's login.
    AccountSecurityScreenState(AccountSecurityScreenDependencies dependencies, QWidget& host);
    ~AccountSecurityScreenState() override;

    const std::shared_ptr<AccountSecurityController>& controller() const { return dependencies_.controller; }
    const AccountSecurityStatus& status() const { return dependencies_.controller->currentStatus(); }
    // Evaluated at each call (nothing closes the window actively).
    bool hasFreshSignIn() const { return dependencies_.controller->hasFreshSignIn(); }

    // The text fields, as typed.
    const QString& email() const { return email_; }
    const QString& code() const { return code_; }
    const QString& login() const { return login_; }
    const QString& password() const { return password_; }
    void setEmail(const QString& text) { email_ = text; }
    void setCode(const QString& text) { code_ = text; }
    void setLogin(const QString& text) {
        login_ = text;
        loginEdited_ = true;
    }
    void setPassword(const QString& text) { password_ = text; }

    bool requestingCode() const { return requestingCode_; }
    bool confirmingEmail() const { return confirmingEmail_; }
    bool savingPassword() const { return savingPassword_; }
    bool linkingTelegram() const { return linkingTelegram_; }
    // Set by the first successful code request; never reset while the screen lives.
    bool codeSent() const { return codeSent_; }

    // The user's actions. Each does nothing while its own one runs.
    QCoro::Task<> linkTelegram();
    QCoro::Task<> requestEmailLinkCode();
    QCoro::Task<> confirmEmailLink();
    QCoro::Task<> saveLoginPassword();

    // True when the user may change the account now: confirmed within the window, or confirmed in
    // the dialog just now.
    QCoro::Task<bool> confirmSignIn();
    // The Telegram page's finishing step: none once linked, else the text the page shows. Never
    // fails, so the page always returns to its ready state.
    QCoro::Task<std::optional<QString>> onTelegramLinkConfirmed(TelegramAuthChallenge challenge);
    // Reports a failed result and answers true; false for a success.
    bool handleActionResult(const AccountActionResult& result);
    void handleActionError(const std::exception_ptr& error);
    // A snack bar at the bottom of the screen for 4 seconds.
    void showMessage(const QString& text);
    QCoro::Task<> refreshHost();

    // The finishing step of the Telegram page without this state: it may run after the screen has
    // gone (the page outlives it on the navigator), and it still updates the controller.
    static QCoro::Task<std::optional<QString>> linkConfirmedChallenge(
        std::shared_ptr<AccountSecurityController> controller, std::function<QCoro::Task<>()> onAccountChanged,
        const AppLocalizations* texts, TelegramAuthChallenge challenge);

signals:
    // Something the screen shows changed: the status, a flag or a field the state set.
    void changed();

private:
    void takeAccountLogin();
    enum class FormAction { requestCode, confirmEmail, savePassword };
    QCoro::Task<> runFormAction(FormAction action);
    bool& busyFlag(FormAction action);
    QCoro::Task<AccountActionResult> send(FormAction action);
    QCoro::Task<> succeed(FormAction action, AccountActionResult result);
    const AppLocalizations* texts() const;

    AccountSecurityScreenDependencies dependencies_;
    QPointer<QWidget> host_;
    QString email_;
    QString code_;
    QString login_;
    bool loginEdited_ = false;  // typed into: the account's login no longer replaces it
    QString password_;
    bool requestingCode_ = false;
    bool confirmingEmail_ = false;
    bool savingPassword_ = false;
    bool linkingTelegram_ = false;
    bool codeSent_ = false;
    Subscription statusSubscription_;
    AliveGuard alive_;
};

}  // namespace zelvo
