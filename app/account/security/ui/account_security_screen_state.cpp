/*
 * Runs the account changes behind the security screen and reports how each one ended. Every change
 * follows one path: set a busy flag, get a recent sign-in confirmation, call the controller, then
 * show a message and clear the flag. The controller is shared with the host and holds the
 * confirmation; a refusal for want of a fresh sign-in clears it, so the next attempt asks again.
 * The screen can be destroyed during any wait, so each coroutine takes a token from alive_ before
 * its first wait and checks it before touching members afterwards.
 */
#include "app/account/security/ui/account_security_screen_state.h"

#include <QWidget>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/services/haptics.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "AccountSecurity";

// The number of minutes is typed into each translation, so a change to the confirmation window
// means editing all four.
constexpr LocalizedText kConfirmed{"Sign-in confirmed. Account changes are available for 10 minutes.",
                                   "Вход подтверждён. Изменения аккаунта доступны 10 минут.",
                                   "登录已确认。10 分钟内可以修改账号信息。",
                                   "تم تأكيد تسجيل الدخول. يمكن تعديل بيانات الحساب لمدة 10 دقائق."};
// Serves three cases: the confirmation ended with false, it expired before the request went out,
// or the server asked for a fresh one.
constexpr LocalizedText kConfirmFailed{"Could not confirm sign-in. Authorize again and try once more.",
                                       "Не получилось подтвердить вход. Авторизуйтесь заново и попробуйте ещё раз.",
                                       "无法确认登录。请重新授权后再试。",
                                       "تعذر تأكيد تسجيل الدخول. فوّض الدخول من جديد وحاول مرة أخرى."};
constexpr LocalizedText kActionFailed{"Could not complete the action.", "Не получилось выполнить действие.",
                                      "无法完成操作。", "تعذر تنفيذ الإجراء."};
constexpr LocalizedText kPasswordSaved{"Username and password saved.", "Логин и пароль сохранены.",
                                       "用户名和密码已保存。", "تم حفظ اسم المستخدم وكلمة المرور."};
constexpr LocalizedText kCodeSent{"Confirmation code was sent to email.", "Код подтверждения отправлен на почту.",
                                  "确认码已发送到邮箱。", "تم إرسال رمز التأكيد إلى البريد."};
constexpr LocalizedText kEmailConfirmed{"Email was added and confirmed.", "Почта добавлена и подтверждена.",
                                        "邮箱已添加并确认。", "تمت إضافة البريد وتأكيده."};
constexpr LocalizedText kTelegramLinked{"Telegram is linked to the account.", "Telegram привязан к аккаунту.",
                                        "Telegram 已绑定到账号。", "تم ربط Telegram بالحساب."};
constexpr LocalizedText kTelegramLinkFailed{"Could not link Telegram.", "Не удалось привязать Telegram.",
                                            "无法绑定 Telegram。", "تعذر ربط Telegram."};

QString textOf(const AppLocalizations* texts, const LocalizedText& text) { return pick(texts, text, text.en); }

// The message of a result trimmed, or `fallback` when that is empty.
QString messageOr(const AccountActionResult& result, const AppLocalizations* texts, const LocalizedText& fallback) {
    const QString message = result.message.trimmed();
    return message.isEmpty() ? textOf(texts, fallback) : message;
}

// Spawned rather than awaited, so plain functions can call it and the message that follows doesn't
// wait for the vibration.
void errorHaptic() { spawn(playErrorHaptic(), "AccountSecurity.playErrorHaptic"); }

}  // namespace

AccountSecurityScreenState::AccountSecurityScreenState(AccountSecurityScreenDependencies dependencies, QWidget& host)
    : dependencies_(std::move(dependencies)), host_(&host) {
    // Checked before anything else because the lines below and all later actions use the
    // controller without testing it.
    if (!dependencies_.controller) throw StateError("the account security screen needs a controller");
    // Fills the login from the status already held, so the field doesn't have to wait for the next
    // assignment.
    takeAccountLogin();
    // Every assignment rebuilds, also of an equal status (a sync, a confirmation mark).
    statusSubscription_ = dependencies_.controller->status().subscribe([this](const AccountSecurityStatus&) {
        // Runs before changed() so that a listener redrawing on the signal already reads the new
        // login.
        takeAccountLogin();
        emit changed();
    });
}

// The login field shows the account's login until the user types into it.
void AccountSecurityScreenState::takeAccountLogin() {
    // Without this a status sync in the middle of typing would overwrite the user's text.
    if (loginEdited_) return;
    if (const auto& login = status().login) {
        const QString trimmed = QString::fromStdString(*login).trimmed();
        // A missing or blank login keeps the earlier value: " anna " gives "anna", and a later
        // status with "  " still leaves "anna".
        if (!trimmed.isEmpty()) login_ = trimmed;
    }
}

// The fields go with the state; the controller stays with its host.
AccountSecurityScreenState::~AccountSecurityScreenState() { statusSubscription_.cancel(); }

const AppLocalizations* AccountSecurityScreenState::texts() const {
    // host_ may be gone, or may have no localizations above it, which of() reports as StateError;
    // both cases fall through to the current ones.
    if (host_) {
        try {
            return &AppLocalizations::of(host_);
        } catch (const StateError&) {
        }
    }
    return &currentAppLocalizations();
}

// Gives true at once inside the confirmation window, otherwise runs the host's confirmation and
// marks the controller on success. A false answer has already been reported here, so callers just
// stop without a message of their own.
QCoro::Task<bool> AccountSecurityScreenState::confirmSignIn() {
    // This copy of the shared pointer lives in the coroutine's frame and keeps the controller
    // alive through the wait.
    const std::shared_ptr<AccountSecurityController> controller = dependencies_.controller;
    if (controller->hasFreshSignIn()) co_return true;
    if (!dependencies_.confirmSignIn) throw StateError("no sign-in confirmation on this screen");
    const auto alive = alive_.token();
    const auto confirm = dependencies_.confirmSignIn;  // a copy: the call may outlive this object
    auto dialog = confirm(host_.data(), controller->currentStatus());
    const bool confirmed = co_await std::move(dialog);
    // False here also stands for a destroyed screen, so callers check their own token before they
    // read the answer.
    if (!alive) co_return false;
    if (confirmed) {
        controller->markSignInConfirmed();
        showMessage(textOf(texts(), kConfirmed));
        co_return true;
    }
    errorHaptic();
    showMessage(textOf(texts(), kConfirmFailed));
    co_return false;
}

// Returns a reference into this object so the caller can both set and clear the flag. It dangles
// once the object is gone and may be used after a wait only when the token still holds.
bool& AccountSecurityScreenState::busyFlag(FormAction action) {
    switch (action) {
        case FormAction::requestCode: return requestingCode_;
        case FormAction::confirmEmail: return confirmingEmail_;
        case FormAction::savePassword: break;
    }
    return savingPassword_;
}

// Each of the three actions has its own flag, so saving a password can run while a code request is
// still waiting, but no action overlaps itself.
QCoro::Task<> AccountSecurityScreenState::requestEmailLinkCode() { return runFormAction(FormAction::requestCode); }
QCoro::Task<> AccountSecurityScreenState::confirmEmailLink() { return runFormAction(FormAction::confirmEmail); }
QCoro::Task<> AccountSecurityScreenState::saveLoginPassword() { return runFormAction(FormAction::savePassword); }

QCoro::Task<> AccountSecurityScreenState::runFormAction(FormAction action) {
    bool& busy = busyFlag(action);
    // Leaves before the flag is touched, so a second tap can't clear the flag of the run in
    // progress.
    if (busy) co_return;
    const auto alive = alive_.token();
    busy = true;
    emit changed();
    // Carried out of the catch block so that the token is checked before the error is handled: the
    // exception may arrive after this object is gone.
    std::exception_ptr failure;
    try {
        auto confirming = confirmSignIn();
        const bool confirmed = co_await std::move(confirming);
        if (!alive) co_return;
        if (confirmed) {
            // The fields are read only now, so text edited while the confirmation was open is what
            // gets sent.
            auto sending = send(action);
            const AccountActionResult result = co_await std::move(sending);
            // Gone: the controller took the result; the screen's flag and messages went with it.
            if (!alive) co_return;
            // True means the refusal was already shown; only a success goes on to succeed().
            if (!handleActionResult(result)) {
                auto finishing = succeed(action, result);
                co_await std::move(finishing);
                if (!alive) co_return;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) handleActionError(failure);
    // Reached after success, refusal, exception and a declined confirmation alike. A declined code
    // request, for example, goes true, false, with one changed() at each end.
    busy = false;
    emit changed();
}

// The controller's operation with the fields as they are now; the controller trims them.
QCoro::Task<AccountActionResult> AccountSecurityScreenState::send(FormAction action) {
    // Not a coroutine: the controller is called right here and its task handed back, so something
    // thrown by the call itself lands in the try block of runFormAction.
    AccountSecurityController& controller = *dependencies_.controller;
    switch (action) {
        case FormAction::requestCode: return controller.requestEmailLinkCode(email_.toStdString());
        case FormAction::confirmEmail: return controller.confirmEmailLink(email_.toStdString(), code_.toStdString());
        case FormAction::savePassword: break;
    }
    return controller.setLoginPassword(login_.toStdString(), password_.toStdString());
}

// The result is taken by value because the coroutine reads it after waiting for the refresh.
QCoro::Task<> AccountSecurityScreenState::succeed(FormAction action, AccountActionResult result) {
    const auto alive = alive_.token();
    switch (action) {
        case FormAction::requestCode:
            codeSent_ = true;
            emit changed();
            showMessage(messageOr(result, texts(), kCodeSent));
            co_return;
        case FormAction::confirmEmail: {
            // The host is refreshed before the message. An exception from it skips the message and
            // reaches runFormAction, which reports it as an error.
            auto refreshing = refreshHost();
            co_await std::move(refreshing);
            if (!alive) co_return;
            showMessage(messageOr(result, texts(), kEmailConfirmed));
            co_return;
        }
        case FormAction::savePassword: {
            // Only the password goes; the login stays for the next change.
            password_.clear();
            // Sent before the refresh, so the password field is seen empty while the refresh is
            // still running.
            emit changed();
            auto refreshing = refreshHost();
            co_await std::move(refreshing);
            if (!alive) co_return;
            showMessage(textOf(texts(), kPasswordSaved));
            co_return;
        }
    }
}

// Has the same frame as runFormAction, but the linking itself happens inside the Telegram page,
// through the callback passed to it. What comes back is only whether the page ended linked.
QCoro::Task<> AccountSecurityScreenState::linkTelegram() {
    if (linkingTelegram_) co_return;
    const auto alive = alive_.token();
    linkingTelegram_ = true;
    emit changed();
    std::exception_ptr failure;
    try {
        auto confirming = confirmSignIn();
        const bool confirmed = co_await std::move(confirming);
        if (!alive) co_return;
        if (confirmed) {
            // Thrown inside the try block, so it ends as an error message and the busy flag is
            // still cleared.
            if (!dependencies_.openTelegramLink) throw StateError("no Telegram page on this screen");
            // The page's finishing step holds what it needs itself: the page may outlive the screen.
            TelegramOnConfirmed onConfirmed =
                [controller = dependencies_.controller, refresh = dependencies_.onAccountChanged,
                 texts = texts()](TelegramAuthChallenge challenge) {
                    // Captures no this, and the callee takes its arguments by value, so the
                    // running step depends on neither the screen nor this lambda.
                    return linkConfirmedChallenge(controller, refresh, texts, std::move(challenge));
                };
            const auto openLink = dependencies_.openTelegramLink;  // a copy: the call may outlive this object
            auto opening = openLink(host_.data(), std::move(onConfirmed));
            // Waits for as long as the page is open, and linkingTelegram_ stays set all that time,
            // so a second page can't be opened from here.
            const bool linked = co_await std::move(opening);
            if (!alive) co_return;
            // Closing the page without linking is no error: there is no message and no haptic.
            if (linked) {
                if (dependencies_.refreshSession) spawn(dependencies_.refreshSession(), "AccountSecurity.refreshSession");
                showMessage(textOf(texts(), kTelegramLinked));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) handleActionError(failure);
    linkingTelegram_ = false;
    emit changed();
}

QCoro::Task<std::optional<QString>> AccountSecurityScreenState::onTelegramLinkConfirmed(TelegramAuthChallenge challenge) {
    return linkConfirmedChallenge(dependencies_.controller, dependencies_.onAccountChanged, texts(),
                                  std::move(challenge));
}

// Finishes the link for the page: an empty optional means linked, a text is the reason to show
// there. It uses no members, since the screen may already be gone.
QCoro::Task<std::optional<QString>> AccountSecurityScreenState::linkConfirmedChallenge(
    std::shared_ptr<AccountSecurityController> controller, std::function<QCoro::Task<>()> onAccountChanged,
    const AppLocalizations* texts, TelegramAuthChallenge challenge) {
    // settle turns an exception into an outcome. The references captured here point at parameters
    // in this coroutine's frame, which lasts until the wait is over.
    auto linking = settle([&controller, &challenge] { return controller->linkTelegram(std::move(challenge)); });
    const Outcome<AccountActionResult> outcome = co_await std::move(linking);
    if (!outcome.ok()) {
        // The window ran out while the page was open: nothing was sent. The next attempt asks for a
        // confirmation again; the page shows why and stays usable.
        try {
            // Rethrown only to sort the error by type; any other type is swallowed here and gets
            // its text below.
            outcome.rethrow();
        } catch (const FreshSignInRequiredError&) {
            controller->clearSignInConfirmation();
            std::optional<QString> text = textOf(texts, kConfirmFailed);
            co_return text;
        } catch (...) {
        }
        std::optional<QString> text = accountActionErrorText(outcome.error());
        co_return text;
    }
    const AccountActionResult& result = outcome.value();
    if (result.success) {
        if (onAccountChanged) {
            auto refreshing = settle([&onAccountChanged] { return onAccountChanged(); });
            const auto refreshed = co_await std::move(refreshing);
            // A failed refresh is only logged, because the link already exists and the page must
            // still be told it succeeded.
            if (!refreshed.ok()) Log::failure(kTag, "⚠️ Account refresh after linking Telegram failed:", refreshed.error(), "");
        }
        co_return std::nullopt;
    }
    // The server can also refuse for want of a fresh sign-in. The confirmation is dropped, but the
    // page still gets the server's own message when there is one.
    if (isFreshSessionRequired(result.errorCode, result.message.toStdString())) controller->clearSignInConfirmation();
    std::optional<QString> text = messageOr(result, texts, kTelegramLinkFailed);
    co_return text;
}

// Returns whether the result was a refusal and has been dealt with; a success is left untouched
// for the caller.
bool AccountSecurityScreenState::handleActionResult(const AccountActionResult& result) {
    if (result.success) return false;
    errorHaptic();
    QString text;
    if (isFreshSessionRequired(result.errorCode, result.message.toStdString())) {
        // The server wants a fresh confirmation: the next attempt asks for one.
        dependencies_.controller->clearSignInConfirmation();
        // Replaces the server's message with the fixed text, which tells the user to authorize
        // again.
        text = textOf(texts(), kConfirmFailed);
    } else {
        text = messageOr(result, texts(), kActionFailed);
    }
    showMessage(text);
    return true;
}

// Uses members, so callers check their token first. The rethrow is there to pick the text by
// exception type.
void AccountSecurityScreenState::handleActionError(const std::exception_ptr& error) {
    errorHaptic();
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const FreshSignInRequiredError&) {
        // The window ran out between the confirmation and the request.
        dependencies_.controller->clearSignInConfirmation();
        text = textOf(texts(), kConfirmFailed);
    } catch (...) {
        text = accountActionErrorText(error);
    }
    showMessage(text);
}

void AccountSecurityScreenState::showMessage(const QString& text) {
    // With the host gone or no scheduler the message is dropped silently; the action itself
    // carries on.
    if (!host_ || !dependencies_.scheduler) return;
    // The newest message replaces the one on view: "Sign-in confirmed" gives way to "Confirmation
    // code was sent" as soon as the request succeeds.
    if (SnackBar* shown = SnackBar::current(host_)) shown->dismiss();
    SnackBar::showOn(host_, text, *dependencies_.scheduler);
}

QCoro::Task<> AccountSecurityScreenState::refreshHost() {
    // The callback is optional; without it this finishes at once and the success message follows
    // directly.
    if (!dependencies_.onAccountChanged) co_return;
    const auto onAccountChanged = dependencies_.onAccountChanged;  // a copy: the call may outlive this object
    auto refreshing = onAccountChanged();
    co_await std::move(refreshing);
}

}  // namespace zelvo
