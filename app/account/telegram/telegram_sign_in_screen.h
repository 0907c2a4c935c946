// The Telegram sign-in page: the challenge's state, the button that opens the bot in Telegram, the
// free-proxy card for networks where Telegram does not connect, "Check status" and "New request", and
// how it works. A full-screen page on the navigator; it ends with true (signed in or linked), false
// (the device-limit step is pending), or no result when the user closes it.
//
//   TelegramSignInView    the widgets, drawn from TelegramSignInScreenState;
//   TelegramSignInScreen  the page that owns the state and the view;
//   openTelegramSignIn    pushes the page and waits for it.
#pragma once

#include <QString>

#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/telegram/telegram_sign_in_screen_state.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"
#include "engine/ui/page.h"

class QLabel;
class QPushButton;
class QFrame;

namespace zelvo {

class Navigator;
class TelegramButton;
class TelegramStatusChip;

class TelegramSignInView : public ScreenView {
    Q_OBJECT
public:
    explicit TelegramSignInView(TelegramSignInScreenState& state, QWidget* parent = nullptr);

signals:
    // The title bar's close button.
    void closeRequested();

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void render(const AppLocalizations& texts);

    TelegramSignInScreenState& state_;
    QLabel* title_;
    QPushButton* close_;
    QLabel* heading_;
    QLabel* instruction_;
    TelegramStatusChip* chip_;
    QLabel* botLabel_;
    QLabel* botValue_;
    QLabel* expiresLabel_;
    QLabel* expiresValue_;
    QWidget* confirmedRow_;
    QLabel* confirmedLabel_;
    QLabel* confirmedValue_;
    TelegramButton* openTelegram_;
    QLabel* proxyTitle_;
    QLabel* proxyLine_;
    std::vector<QLabel*> proxySteps_;
    TelegramButton* proxyButton_;
    TelegramButton* checkStatus_;
    TelegramButton* newRequest_;
    QFrame* infoBox_;
    QLabel* infoText_;
    QFrame* errorBox_;
    QLabel* errorText_;
    QLabel* howTitle_;
    std::vector<QLabel*> howSteps_;
    AliveGuard alive_;
};

class TelegramSignInScreen : public Page {
    Q_OBJECT
public:
    // Starts the first challenge at once.
    explicit TelegramSignInScreen(TelegramSignInDependencies dependencies, QWidget* parent = nullptr);
    ~TelegramSignInScreen() override;

    TelegramSignInScreenState& state() { return *state_; }
    TelegramSignInView& view() { return *view_; }

private:
    void close();

    TelegramSignInScreenState* state_;
    TelegramSignInView* view_;
};

// Pushes the page on `navigator` and waits: its result, or false when it is closed without one.
QCoro::Task<bool> openTelegramSignIn(Navigator& navigator, TelegramSignInDependencies dependencies);

}  // namespace zelvo
