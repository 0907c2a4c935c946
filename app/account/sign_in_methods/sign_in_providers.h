// The provider buttons of the sign-in page (Telegram, Apple, Google) and what they do.
//
// SignInProviders learns once per page whether Apple and Google sign-in are available on this machine
// (stand-ins say no, so only Telegram is offered here), decides the offer with the version policy, and
// runs the three actions: Telegram opens the Telegram sign-in page; Apple and Google ask the provider
// for a proof of identity and sign in with it through the account store. A cancelled Apple or Google
// dialog shows nothing; every other failure shows a message after the device-limit step, if one is
// pending. The page's `busy` blocks them all while one runs.
#pragma once

#include <QList>
#include <QObject>
#include <QPushButton>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/sign_in_methods/sign_in_methods.h"
#include "engine/async/alive_guard.h"
#include "engine/async/subscription.h"

class QLabel;

namespace zelvo {

class AccountStore;
class GoogleSignIn;
class PlatformService;

struct SignInProvidersDependencies {
    AccountStore& accountStore;
    // Whether the page's flow is account creation, whether an action runs, and setting that.
    std::function<SignInFlow()> flow = {};
    std::function<bool()> busy = {};
    std::function<void(bool)> setBusy = {};
    // Asked at once: whether the build has the feature switched off. Empty: nothing is.
    std::function<bool(const std::string& featureKey)> isFeatureDisabled = {};
    // Asked before an action: true when the build may use the feature (a refusal showed its message).
    std::function<QCoro::Task<bool>(std::string featureKey)> ensureFeatureAllowed = {};
    std::function<QCoro::Task<bool>()> resolvePendingDeviceLimit = {};
    std::function<void(const QString& text, bool error)> showMessage = {};
    // Opens the Telegram sign-in page: its result, false when closed without one.
    std::function<QCoro::Task<bool>(bool registration)> openTelegram = {};
    // Availability; null counts as unavailable.
    std::shared_ptr<PlatformService> applePlugin = nullptr;
    GoogleSignIn* google = nullptr;
    // The texts of the messages.
    std::function<const AppLocalizations&()> texts = {};
};

class SignInProviders : public QObject {
    Q_OBJECT
public:
    explicit SignInProviders(SignInProvidersDependencies dependencies, QObject* parent = nullptr);

    // Starts the Apple and Google checks without waiting; `changed` follows when either says yes.
    void checkAvailability();
    bool appleAvailable() const { return appleAvailable_; }
    bool googleAvailable() const { return googleAvailable_; }
    std::vector<SignInProvider> offered() const;

    QCoro::Task<> signIn(SignInProvider provider);
    QCoro::Task<> signInWithTelegram();
    QCoro::Task<> signInWithApple();
    QCoro::Task<> signInWithGoogle();

    // The buttons of the offer for the current flow, enabled unless busy; each runs its action.
    QList<QWidget*> buildButtons();
    // What the buttons depend on (the offer, the flow, busy): they are rebuilt only when it changes.
    QString buttonsKey() const;
    // Keeps a subscription for as long as this object lives.
    void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

signals:
    void changed();

private:
    QCoro::Task<> signInWithIdentity(SignInProvider provider);
    QCoro::Task<> checkApple();
    QCoro::Task<> checkGoogle();
    QCoro::Task<> reportFailure(SignInProvider provider);

    SignInProvidersDependencies dependencies_;
    bool appleAvailable_ = false;
    bool googleAvailable_ = false;
    std::vector<Subscription> subscriptions_;
    AliveGuard alive_;
};

// A provider button: an icon tile, the title above the subtitle, in the provider's colours. Its texts
// follow the language of the frame above it.
class SignInProviderButton : public QPushButton {
    Q_OBJECT
public:
    SignInProviderButton(SignInProvider provider, SignInFlow flow, QWidget* parent = nullptr);
    SignInProvider provider() const { return provider_; }
    QString title() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    SignInProvider provider_;
    SignInFlow flow_;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace zelvo
