/*
 * Carries the confirmation from a button press to a re-authenticated account. The asynchronous
 * operations raise a busy flag, emit changed, wait for the store, a page or a file, then lower the
 * flag and report through the error kind or the confirmed signal. After a wait the alive token is
 * tested before a member is touched, because the dialog may have closed meanwhile. Telegram runs
 * through a page of its own; the other methods end in one store call. The defaults factory ties
 * these waits to the application context and the hosting widget.
 */
#include "app/account/security/confirmation/sign_in_confirmation_dialog_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "app/account/backup/backup_password_dialog.h"
#include "app/account/recovery/recovery_phrase.h"
#include "app/account/security/account_action_result.h"
#include "app/account/store/account_store.h"
#include "app/account/telegram/telegram_sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/outcome.h"
#include "engine/core/app_context.h"
#include "engine/core/text.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/navigator.h"

namespace zelvo {
namespace {

constexpr LocalizedText kNotConfirmed{"Could not confirm sign-in.", "Не получилось подтвердить вход.", "无法确认登录。",
                                      "تعذر تأكيد تسجيل الدخول."};
constexpr LocalizedText kBackupNotSelected{"Backup file not selected", "Файл резервной копии не выбран",
                                           "未选择备份文件", "لم يتم اختيار ملف النسخة الاحتياطية"};
constexpr LocalizedText kBackupNotOpened{
    "Could not open the encrypted backup. Check the password and try again.",
    "Не получилось открыть защищённую копию. Проверьте пароль и попробуйте ещё раз.",
    "无法打开加密备份。请检查密码并重试。", "تعذر فتح النسخة المشفرة. تحقق من كلمة المرور وحاول مرة أخرى."};

// The coroutine frame owns both parameters, so they last through the wait even if the calling
// lambda is gone. A null opener counts as a link that did not open.
QCoro::Task<bool> openLinkWith(std::shared_ptr<UrlOpener> opener, std::string link) {
    if (!opener) co_return false;
    auto opening = opener->open(std::move(link));
    co_return co_await std::move(opening);
}

// The Telegram page on the navigator that holds `host`; false when there is none (any more).
QCoro::Task<bool> openTelegramOver(QPointer<QWidget> host, TelegramSignInDependencies telegram) {
    // Starts at the host itself and climbs to the nearest Navigator. A destroyed host reads as
    // null, so the loop does not run and the answer is false.
    Navigator* navigator = nullptr;
    for (QWidget* w = host.data(); w && !navigator; w = w->parentWidget()) navigator = qobject_cast<Navigator*>(w);
    if (!navigator) co_return false;
    auto opening = openTelegramSignIn(*navigator, std::move(telegram));
    co_return co_await std::move(opening);
}

QCoro::Task<std::optional<QString>> askImportPassword(QPointer<QWidget> host) {
    if (!host) co_return std::nullopt;
    auto asking = askBackupPassword(host.data(), BackupPasswordPurpose::importBackup);
    co_return co_await std::move(asking);
}

}  // namespace

// Without an installed AppContext the scheduler, clock, link opener and backup transfer keep their
// default values, while the Telegram page, the password dialog and the clipboard are still wired.
SignInConfirmationDependencies SignInConfirmationDependencies::defaults(AccountSecurityStatus status,
                                                                        AccountStore& store, QWidget* host) {
    SignInConfirmationDependencies dependencies{std::move(status), store};
    // The lambdas below can run after the host is destroyed; the QPointer is null then, where a
    // raw pointer would dangle.
    QPointer<QWidget> guarded = host;
    if (AppContext::isInstalled()) {
        AppContext& context = AppContext::current();
        dependencies.scheduler = context.scheduler;
        dependencies.clock = context.clock;
        dependencies.openLink = [opener = context.urlOpener](std::string link) {
            return openLinkWith(opener, std::move(link));
        };
        dependencies.backup = RecoveryBackupTransfer(context.fileDialogs);
    }
    dependencies.openTelegramPage = [guarded](TelegramSignInDependencies telegram) {
        return openTelegramOver(guarded, std::move(telegram));
    };
    dependencies.askBackupPassword = [guarded] { return askImportPassword(guarded); };
    dependencies.readClipboard = [] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    };
    return dependencies;
}

SignInConfirmationDialogState::SignInConfirmationDialogState(SignInConfirmationDependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    login_ = QString::fromStdString(dependencies_.status.login.value_or(std::string()));
}

// Two calls can differ when the store's sign-in method changes in between, so submit asks once and
// keeps the answer through its waits.
AccountSecurityReauthMethod SignInConfirmationDialogState::chooseMethod() const {
    return chooseReauthMethod(dependencies_.status, dependencies_.store.authMethod());
}

QString SignInConfirmationDialogState::email() const {
    return QString::fromStdString(trimmed(dependencies_.status.verifiedEmail.value_or(std::string())));
}

QString SignInConfirmationDialogState::notConfirmedText(const AppLocalizations& texts) {
    return pick(texts, kNotConfirmed);
}

// The dialog's own texts are looked up at each call and follow a language change; one stored under
// ErrorKind::text stays in the language it arrived in.
std::optional<QString> SignInConfirmationDialogState::errorText(const AppLocalizations& texts) const {
    switch (errorKind_) {
        case ErrorKind::none: return std::nullopt;
        case ErrorKind::text: return errorText_;
        case ErrorKind::notConfirmed: return pick(texts, kNotConfirmed);
        case ErrorKind::backupNotSelected: return pick(texts, kBackupNotSelected);
        case ErrorKind::backupNotOpened: return pick(texts, kBackupNotOpened);
    }
    return std::nullopt;
}

// Replaces kind and text together, so no old text survives a new kind. Emitting changed is left to
// the caller, which sets its flags first.
void SignInConfirmationDialogState::setError(ErrorKind kind, QString text) {
    errorKind_ = kind;
    errorText_ = std::move(text);
}

QCoro::Task<> SignInConfirmationDialogState::sendEmailCode() {
    const QString address = email();
    if (address.isEmpty() || sendingCode_) co_return;
    const auto alive = alive_.token();
    // Raised before changed is emitted, so a handler that calls back in meets the guard above and
    // canSubmit is already false.
    sendingCode_ = true;
    setError(ErrorKind::none);
    emit changed();

    // settle hands a failure over as an Outcome and not as an exception, so the flag is lowered
    // either way.
    auto requesting = settle(dependencies_.store.requestEmailCode(address.toStdString()));
    const Outcome<void> requested = co_await std::move(requesting);
    if (!alive) co_return;
    // A failed repeat leaves codeSent_ true, since an earlier code did go out.
    if (requested.ok()) codeSent_ = true;
    else setError(ErrorKind::text, accountActionErrorText(requested.error()));
    sendingCode_ = false;
    emit changed();
}

QCoro::Task<bool> SignInConfirmationDialogState::reauthenticate(AccountSecurityReauthMethod method) {
    AccountStore& store = dependencies_.store;
    switch (method) {
        case AccountSecurityReauthMethod::email: {
            // Passes the same trimmed address the code was requested for, and drops blanks around
            // the code.
            auto task = store.reauthenticateWithEmailCode(trimmed(emailCode_.toStdString()), email().toStdString());
            co_return co_await std::move(task);
        }
        case AccountSecurityReauthMethod::password: {
            // Only the login is trimmed; blanks in a password may belong to it.
            auto task = store.reauthenticateWithLoginPassword(trimmed(login_.toStdString()), password_.toStdString());
            co_return co_await std::move(task);
        }
        case AccountSecurityReauthMethod::seedPhrase: {
            // Typed and imported phrases are stored as they come, so they are normalized here; a
            // pasted one already was.
            auto task = store.reauthenticateWithRecoveryPhrase(normalizeRecoveryPhrase(phrase_.toStdString()));
            co_return co_await std::move(task);
        }
        case AccountSecurityReauthMethod::google: {
            auto task = store.reauthenticateWithGoogle();
            co_return co_await std::move(task);
        }
        case AccountSecurityReauthMethod::apple: {
            auto task = store.reauthenticateWithApple();
            co_return co_await std::move(task);
        }
        // submit turns Telegram off to confirmWithTelegram before this switch; an unavailable
        // method ends as an ordinary refusal with an error text.
        case AccountSecurityReauthMethod::telegram:
        case AccountSecurityReauthMethod::unavailable: co_return false;
    }
    co_return false;
}

QCoro::Task<> SignInConfirmationDialogState::submit() {
    if (submitting_) co_return;
    const auto alive = alive_.token();
    const AccountSecurityReauthMethod method = chooseMethod();
    submitting_ = true;
    setError(ErrorKind::none);
    emit changed();

    if (method == AccountSecurityReauthMethod::telegram) {
        // submitting_ stays raised while the page is open, so canCancel is false until it closes.
        // A page closed without a result sets no error here.
        auto confirming = confirmWithTelegram();
        co_await std::move(confirming);
        if (!alive) co_return;
        submitting_ = false;
        emit changed();
        co_return;
    }

    auto confirming = settle(reauthenticate(method));
    const Outcome<bool> outcome = co_await std::move(confirming);
    if (!alive) co_return;
    submitting_ = false;
    if (!outcome.ok()) {
        setError(ErrorKind::text, accountActionErrorText(outcome.error()));
    } else if (outcome.value()) {
        // changed goes first: a handler of confirmed may end this state, so nothing is touched
        // after that signal.
        emit changed();
        emit confirmed();
        co_return;
    } else if (auto text = dependencies_.store.sessionErrorText(); text && !text->isEmpty()) {
        // A refusal without an exception shows the store's session text; when that is absent or
        // empty, the general text below stands in.
        setError(ErrorKind::text, *text);
    } else {
        setError(ErrorKind::notConfirmed);
    }
    emit changed();
}

QCoro::Task<> SignInConfirmationDialogState::confirmWithTelegram() {
    if (!dependencies_.openTelegramPage) co_return;
    const auto alive = alive_.token();
    // onConfirmed captures the store and not this object, since it may run after the dialog is
    // gone; the store has to outlive it.
    AccountStore* store = &dependencies_.store;
    TelegramSignInDependencies telegram;
    telegram.calls = TelegramChallengeCalls::of(*store);
    telegram.scheduler = dependencies_.scheduler;
    telegram.clock = dependencies_.clock;
    telegram.registration = false;
    telegram.defaultBot = dependencies_.telegramBot;
    telegram.freeProxyLink = dependencies_.freeProxyLink;
    telegram.openLink = dependencies_.openLink;
    // nullopt reports success, a text the reason for a refusal. The captured store pointer is read
    // again after the wait, so the closure must live until the task ends.
    telegram.onConfirmed = [store](TelegramAuthChallenge challenge) -> QCoro::Task<std::optional<QString>> {
        auto exchanging = store->reauthenticateWithTelegram(std::move(challenge));
        const bool ok = co_await std::move(exchanging);
        if (ok) co_return std::nullopt;
        if (auto text = store->sessionErrorText(); text && !text->isEmpty()) co_return *text;
        co_return pick(currentAppLocalizations(), kNotConfirmed);
    };
    telegramPageOpen_ = true;
    emit changed();
    const auto openPage = dependencies_.openTelegramPage;  // a copy: the call may outlive this object
    auto opening = openPage(std::move(telegram));
    const bool linked = co_await std::move(opening);
    if (!alive) co_return;
    telegramPageOpen_ = false;
    emit changed();
    if (linked) emit confirmed();
}

void SignInConfirmationDialogState::pastePhrase() {
    const QString text = dependencies_.readClipboard ? dependencies_.readClipboard() : QString();
    const std::string phrase = normalizeRecoveryPhrase(text.toStdString());
    if (phrase.empty()) return;
    phrase_ = QString::fromStdString(phrase);
    setError(ErrorKind::none);
    emit changed();
}

QCoro::Task<> SignInConfirmationDialogState::importBackup() {
    if (!canUsePhraseActions() || !dependencies_.askBackupPassword) co_return;
    const auto alive = alive_.token();
    const auto askPassword = dependencies_.askBackupPassword;  // a copy: the call may outlive this object
    auto asking = askPassword();
    const std::optional<QString> password = co_await std::move(asking);
    // Giving up at the password keeps the phrase and any error; the busy flag rises only once
    // there is a password.
    if (!alive || !password) co_return;
    importingBackup_ = true;
    setError(ErrorKind::none);
    emit changed();

    // The transfer copies what it needs before its first wait.
    auto importing = settle(dependencies_.backup.importBackup(*password));
    const Outcome<std::optional<std::string>> imported = co_await std::move(importing);
    if (!alive) co_return;
    importingBackup_ = false;
    if (!imported.ok()) {
        setError(ErrorKind::backupNotOpened);
    } else if (const auto& phrase = imported.value(); !phrase || phrase->empty()) {
        // An import that ends without a phrase, or with an empty one, counts as no file chosen.
        setError(ErrorKind::backupNotSelected);
    } else {
        phrase_ = QString::fromStdString(*phrase);
        setError(ErrorKind::none);
    }
    emit changed();
}

}  // namespace zelvo
