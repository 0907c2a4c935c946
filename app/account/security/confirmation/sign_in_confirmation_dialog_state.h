// What the sign-in confirmation dialog shows and does: the method (chosen afresh at every use), the
// fields, the busy flags and the error banner, and the operations behind its buttons. Every operation
// re-authenticates through the account store without signing out first.
//
// The state dies with the dialog. Results that arrive after that change nothing of it (their effect on
// the account store stays); so does a code request still running when the user cancels.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/backup/recovery_backup_transfer.h"
#include "app/account/security/account_security_status.h"
#include "app/account/security/confirmation/account_security_reauth_method.h"
#include "app/account/telegram/telegram_links.h"
#include "app/account/telegram/telegram_sign_in_screen_state.h"
#include "engine/async/alive_guard.h"

class QWidget;

namespace zelvo {

class AccountStore;
class AppLocalizations;
class Clock;
class Scheduler;

struct SignInConfirmationDependencies {
    // The status when the dialog was opened.
    AccountSecurityStatus status;
    AccountStore& store;

    // The Telegram page (link mode): its timers, the bot, the free-proxy link and the link opener.
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    std::string telegramBot = std::string(kDefaultTelegramBot);
    std::string freeProxyLink = std::string(kFreeTelegramProxyLink);
    TelegramLinkOpener openLink;
    // Pushes the Telegram page with these dependencies and waits: its result, false when it closed
    // without one. Empty: Telegram cannot be opened (false).
    std::function<QCoro::Task<bool>(TelegramSignInDependencies)> openTelegramPage;

    // The encrypted backup: the password dialog (none when closed without one) and the file work.
    std::function<QCoro::Task<std::optional<QString>>()> askBackupPassword;
    RecoveryBackupTransfer backup{nullptr};
    // The clipboard's plain text (empty when none).
    std::function<QString()> readClipboard;

    // Everything from the installed AppContext: the Telegram page on the navigator that holds `host`,
    // the password dialog over `host`'s window, the context's file dialogs, the system clipboard.
    static SignInConfirmationDependencies defaults(AccountSecurityStatus status, AccountStore& store, QWidget* host);
};

class SignInConfirmationDialogState : public QObject {
    Q_OBJECT
public:
    // What the error banner says: a text as given (the store's or a failed call's), or one of the
    // dialog's own texts, which follow the dialog's language.
    enum class ErrorKind { none, text, notConfirmed, backupNotSelected, backupNotOpened };

    explicit SignInConfirmationDialogState(SignInConfirmationDependencies dependencies);

    const AccountSecurityStatus& status() const { return dependencies_.status; }
    // Evaluated afresh from the status copy and the store's last sign-in method at every call.
    AccountSecurityReauthMethod chooseMethod() const;
    // The status's e-mail, trimmed ("" when none).
    QString email() const;

    const QString& emailCode() const { return emailCode_; }
    const QString& login() const { return login_; }
    const QString& password() const { return password_; }
    const QString& phrase() const { return phrase_; }
    void setEmailCode(const QString& text) { emailCode_ = text; }
    void setLogin(const QString& text) { login_ = text; }
    void setPassword(const QString& text) { password_ = text; }
    void setPhrase(const QString& text) { phrase_ = text; }

    bool sendingCode() const { return sendingCode_; }
    bool codeSent() const { return codeSent_; }
    bool submitting() const { return submitting_; }
    bool importingBackup() const { return importingBackup_; }
    // While the Telegram page is open (the dialog steps aside for it).
    bool telegramPageOpen() const { return telegramPageOpen_; }
    bool canSubmit() const { return !submitting_ && !sendingCode_ && !importingBackup_; }
    bool canCancel() const { return !submitting_; }
    bool canUsePhraseActions() const { return !submitting_ && !importingBackup_; }

    ErrorKind errorKind() const { return errorKind_; }
    // The banner's text in `texts`' language; none when there is no error.
    std::optional<QString> errorText(const AppLocalizations& texts) const;

    // Requests an e-mail code for the status's e-mail; nothing without one or while a request runs.
    QCoro::Task<> sendEmailCode();
    // The confirmation of the chosen method; `confirmed` follows a success.
    QCoro::Task<> submit();
    QCoro::Task<> confirmWithTelegram();
    void pastePhrase();
    QCoro::Task<> importBackup();

    // The dialog's own texts in four languages.
    static QString notConfirmedText(const AppLocalizations& texts);

signals:
    // Anything shown changed (a flag, a field filled by the state, the error).
    void changed();
    // The re-authentication succeeded: the dialog closes with true.
    void confirmed();

private:
    void setError(ErrorKind kind, QString text = {});
    QCoro::Task<bool> reauthenticate(AccountSecurityReauthMethod method);

    SignInConfirmationDependencies dependencies_;
    QString emailCode_;
    QString login_;
    QString password_;
    QString phrase_;
    bool sendingCode_ = false;
    bool codeSent_ = false;
    bool submitting_ = false;
    bool importingBackup_ = false;
    bool telegramPageOpen_ = false;
    ErrorKind errorKind_ = ErrorKind::none;
    QString errorText_;
    AliveGuard alive_;
};

}  // namespace zelvo
