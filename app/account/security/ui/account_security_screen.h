// The account security screen: a header with a close button, the sign-in confirmation notice, and
// three cards (Telegram, e-mail, username and password) whose actions change the account once sign-in
// was confirmed within the last 10 minutes.
//
//   AccountSecurityScreen   the widgets over AccountSecurityScreenState, rebuilt at every status
//                           assignment and every change of the state; it owns the state;
//   AccountSecurityPage     the screen as a page on a navigator (its close button pops the page);
//   openTelegramLinkPage    the Telegram page in link mode on the navigator that holds a widget.
//
// The widgets' object names are the keys tests find them by: "security_telegram_button",
// "security_email_field", "security_email_code_button", "security_email_code_field",
// "security_email_confirm_button", "security_login_field", "security_password_field",
// "security_password_save_button".
#pragma once

#include <QCoro/QCoroTask>

#include "app/account/security/ui/account_security_screen_state.h"
#include "app/account/telegram/telegram_sign_in_screen_state.h"
#include "app/shell/ui/screen_view.h"
#include "engine/ui/page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvo {

class AccountSecurityScreen : public ScreenView {
    Q_OBJECT
public:
    explicit AccountSecurityScreen(AccountSecurityScreenDependencies dependencies, QWidget* parent = nullptr);
    ~AccountSecurityScreen() override;

    AccountSecurityScreenState& state() { return *state_; }

signals:
    // The header's close button: whoever shows the screen closes it.
    void closeRequested();

protected:
    void retranslate(const AppLocalizations& texts) override;
    // A screen pushed under the frame after the frame's last language change draws itself when shown.
    void showEvent(QShowEvent* event) override;

private:
    void render(const AppLocalizations& texts);

    std::unique_ptr<AccountSecurityScreenState> state_;
    QLabel* title_;
    QPushButton* close_;
    QFrame* notice_;
    QLabel* noticeIcon_;
    QLabel* noticeText_;
    QLabel* telegramTitle_;
    QLabel* telegramSubtitle_;
    QPushButton* telegramButton_;
    QLabel* emailTitle_;
    QLabel* emailSubtitle_;
    QLabel* emailLabel_;
    QLineEdit* emailField_;
    QPushButton* codeButton_;
    QLabel* codeLabel_;
    QLineEdit* codeField_;
    QPushButton* confirmButton_;
    QLabel* loginTitle_;
    QLabel* loginSubtitle_;
    QLabel* loginLabel_;
    QLineEdit* loginField_;
    QLabel* passwordLabel_;
    QLineEdit* passwordField_;
    QPushButton* saveButton_;
};

// The screen as a page of a navigator: closing it pops the page (no result).
class AccountSecurityPage : public Page {
    Q_OBJECT
public:
    explicit AccountSecurityPage(AccountSecurityScreenDependencies dependencies, QWidget* parent = nullptr);

    AccountSecurityScreen& screen() { return *screen_; }
    // Pops the page from its navigator, or ends its result when it is on none.
    void close();

private:
    AccountSecurityScreen* screen_;
};

// Opens the Telegram page in link mode, with `telegram`'s calls and services and `onConfirmed`, on the
// navigator that holds `host`, and waits: true once linked, false when closed. StateError when no
// navigator holds `host`.
QCoro::Task<bool> openTelegramLinkPage(QWidget* host, TelegramSignInDependencies telegram,
                                       TelegramOnConfirmed onConfirmed);

}  // namespace zelvo
