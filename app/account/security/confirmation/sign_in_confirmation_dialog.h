// The sign-in confirmation dialog: before an account change the user proves once more that they own
// the account, with the method the account offers (a confirmed e-mail, login and password, Telegram)
// or the one they last signed in with (Apple, Google, the recovery phrase).
//
// A modal dialog on the top-level window, awaited without a nested event loop; neither a click outside
// nor Escape closes it, only Cancel or a successful re-authentication:
//
//   auto confirming = showSignInConfirmationDialog(
//       this, SignInConfirmationDependencies::defaults(security->currentStatus(), store, this));
//   if (co_await std::move(confirming)) security->markSignInConfirmed();
//
// From top to bottom: the header (the method's tile, title, subtitle), the method's form and the error
// banner in a scrolling body, and the buttons. At least 340 wide the buttons stand in one row at the
// end (Cancel, Send again, submit); narrower they fill the width one under the other (Send again,
// submit, Cancel).
#pragma once

#include <QPushButton>
#include <QString>

#include <functional>

#include <QCoro/QCoroTask>

#include "app/account/security/confirmation/sign_in_confirmation_dialog_state.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace zelvo {

class ModalSheet;
class ConfirmationMethodTile;
class BusyIndicator;

class SignInConfirmationDialog : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr double kMaxHeightShare = 0.92;
    // The narrowest width at which the buttons stand in one row.
    static constexpr int kOneRowMinWidth = 340;

    explicit SignInConfirmationDialog(SignInConfirmationDialogState& state, QWidget* parent = nullptr);

    SignInConfirmationDialogState& state() { return state_; }
    bool buttonsInOneRow() const { return oneRow_; }

signals:
    // Cancel (false) or a successful re-authentication (true).
    void finished(bool confirmed);

protected:
    void retranslate(const AppLocalizations& texts) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void arrangeButtons();
    void fitToWindow();

    SignInConfirmationDialogState& state_;
    ConfirmationMethodTile* tile_;
    QLabel* title_;
    QLabel* subtitle_;
    QScrollArea* scroll_;
    QWidget* body_;

    QWidget* emailForm_;
    QLabel* emailText_;
    QLabel* codeLabel_;
    QLineEdit* codeField_;
    QWidget* passwordForm_;
    QLabel* passwordText_;
    QLabel* loginLabel_;
    QLineEdit* loginField_;
    QLabel* passwordLabel_;
    QLineEdit* passwordField_;
    QLabel* telegramText_;
    QWidget* appleNote_;
    QLabel* appleNoteText_;
    QWidget* googleNote_;
    QLabel* googleNoteText_;
    QWidget* seedForm_;
    QLabel* seedNoteText_;
    QLabel* seedLabel_;
    QPlainTextEdit* seedField_;
    QLabel* seedHint_;
    QBoxLayout* chipsLayout_;
    QPushButton* importChip_;
    QPushButton* pasteChip_;
    QLabel* unavailableText_;
    QFrame* errorBanner_;
    QLabel* errorText_;

    QBoxLayout* buttons_;
    QPushButton* cancel_;
    QPushButton* resend_;
    QPushButton* submit_;
    BusyIndicator* progress_;
    bool oneRow_ = true;
    bool started_ = false;
    AliveGuard alive_;
};

// The dialog over `host` for a state made elsewhere (the gallery shows it with stand-ins); `onFinished`
// gets the result once. The sheet is returned open; `state` must outlive it.
ModalSheet* openSignInConfirmationDialog(QWidget* host, SignInConfirmationDialogState& state,
                                         std::function<void(bool confirmed)> onFinished);

// Opens the dialog over `host`'s window and waits: true after a successful re-authentication, false
// on Cancel or when `host` is null or the window goes away.
QCoro::Task<bool> showSignInConfirmationDialog(QWidget* host, SignInConfirmationDependencies dependencies);

}  // namespace zelvo
