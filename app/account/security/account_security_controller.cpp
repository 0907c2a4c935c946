/*
 * Guards the account changes with the sign-in window and keeps the observable status in step with
 * their results. A change checks the window, cleans its input, awaits the API and, where success
 * alters the status, assigns an updated copy. Syncs and confirmations go through the same assign,
 * so subscribers are notified of them too.
 */
#include "app/account/security/account_security_controller.h"

#include <QString>

#include "engine/async/clock.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

std::string trimmedLowerCased(std::string_view text) {
    const std::string_view bare = trim(text);
    return QString::fromUtf8(bare.data(), static_cast<qsizetype>(bare.size())).toLower().toStdString();
}

}  // namespace

std::shared_ptr<AccountSecurityController> AccountSecurityController::create(AccountSecurityStatus initial,
                                                                             Dependencies dependencies) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    // Ownership by a shared_ptr is required: without it shared_from_this() in the operations would
    // throw.
    return std::shared_ptr<AccountSecurityController>(
        new AccountSecurityController(std::move(initial), std::move(dependencies)));
}

AccountSecurityController::AccountSecurityController(AccountSecurityStatus initial, Dependencies dependencies)
    : api_(dependencies.api), clock_(std::move(dependencies.clock)), status_(std::move(initial)) {}

void AccountSecurityController::syncFromAccount(const AccountStore& store) {
    const AccountSecurityStatus fresh = AccountSecurityStatus::fromAccountStore(store);
    const AccountSecurityStatus& held = status_.value();
    AccountSecurityStatus merged;
    merged.telegramLinked = fresh.telegramLinked || held.telegramLinked;
    // A value from the store replaces the held one, and a missing value leaves it: held "old" with
    // a store login "new" becomes "new", with none it stays "old".
    merged.verifiedEmail = fresh.verifiedEmail ? fresh.verifiedEmail : held.verifiedEmail;
    merged.login = fresh.login ? fresh.login : held.login;
    merged.passwordConfigured = fresh.passwordConfigured || held.passwordConfigured;
    // A status derived from the store carries no confirmation, so without this copy each sync
    // would close the window.
    merged.signInConfirmedAt = held.signInConfirmedAt;
    assign(std::move(merged));
}

// Worked out from the clock on each call. Nothing is assigned when the window runs out, so
// subscribers get no notice of it and must ask again.
bool AccountSecurityController::hasFreshSignIn() const { return isFreshSignIn(status_.value(), *clock_); }

void AccountSecurityController::requireFreshSignIn() const {
    if (!hasFreshSignIn()) throw FreshSignInRequiredError();
}

void AccountSecurityController::markSignInConfirmed() {
    assign(status_.value().copyWith(
        {.signInConfirmedAt = SignInConfirmation{.at = clock_->now(), .monotonicAt = clock_->sinceBootNow()}}));
}

void AccountSecurityController::clearSignInConfirmation() {
    assign(status_.value().copyWith({.clearSignInConfirmedAt = true}));
}

QCoro::Task<AccountActionResult> AccountSecurityController::setLoginPassword(std::string login, std::string password) {
    // Inside a coroutine the exception is kept in the task and reaches the caller when it awaits,
    // not at the call itself.
    requireFreshSignIn();
    const auto self = shared_from_this();
    std::string bare = trimmed(login);
    auto calling = api_.setAccountLoginPassword(bare, std::move(password));
    AccountActionResult result = co_await std::move(calling);
    // The status is read again after the wait, so a sync or another change that finished meanwhile
    // is kept. The login stored is the trimmed one that was sent, which is why bare was copied
    // into the call and not moved.
    if (result.success) self->assign(self->status_.value().copyWith({.login = bare, .passwordConfigured = true}));
    co_return result;
}

QCoro::Task<AccountActionResult> AccountSecurityController::requestEmailLinkCode(std::string email) {
    requireFreshSignIn();
    const auto self = shared_from_this();
    auto calling = api_.requestAccountEmailLinkCode(trimmedLowerCased(email));
    AccountActionResult result = co_await std::move(calling);
    co_return result;
}

QCoro::Task<AccountActionResult> AccountSecurityController::confirmEmailLink(std::string email, std::string code) {
    requireFreshSignIn();
    const auto self = shared_from_this();
    std::string address = trimmedLowerCased(email);
    auto calling = api_.confirmAccountEmailLink(address, trimmed(code));
    AccountActionResult result = co_await std::move(calling);
    if (result.success) self->assign(self->status_.value().copyWith({.verifiedEmail = address}));
    co_return result;
}

QCoro::Task<AccountActionResult> AccountSecurityController::linkTelegram(TelegramAuthChallenge challenge) {
    requireFreshSignIn();
    const auto self = shared_from_this();
    auto calling = api_.linkTelegramAccount(std::move(challenge));
    AccountActionResult result = co_await std::move(calling);
    if (result.success) self->assign(self->status_.value().copyWith({.telegramLinked = true}));
    co_return result;
}

}  // namespace zelvo
