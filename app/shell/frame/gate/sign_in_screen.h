// The sign-in gate: everything between launch and the signed-in app, chosen by the account store's
// status:
//   loading, checkingSubscription   the progress page
//   unauthenticated                 the sign-in page
//   noSubscription, authorized      the hand-off splash once, then the app shell
//
// The state restores the stored session at start (a stored session that cannot be read leaves the
// sign-in page with the store's message), keeps the account fresh while it is authorized (every
// 30 s, and 1.5 s after the app comes back to the front) and stops the VPN on every change into
// `unauthenticated`.
//
// The app shell lives as long as the account stays signed in: a refresh that passes through
// `checkingSubscription` shows the progress page over it and brings it back afterwards, without a second
// hand-off, so what the shell has open (and the coroutines awaiting it) carries on.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "app/account/auth_gate_status.h"
#include "app/shell/frame/gate/post_auth_handoff.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"
#include "engine/async/subscription.h"

class QStackedLayout;

namespace zelvo {

class AccountStore;
class ClientVersionPolicyService;
class SignInScreen;

struct SignInScreenDependencies {
    AccountStore& accountStore;
    // Asked before the restore and by ensureFeatureAllowed; none lets every feature through.
    ClientVersionPolicyService* versionPolicy = nullptr;
    std::shared_ptr<Scheduler> scheduler;
    // Stops the VPN as a user stop (no reconnection follows). Its errors are swallowed by the gate.
    std::function<QCoro::Task<>()> stopVpn;
    // The signed-out page and the signed-in home; the gate owns what they return. The page is built
    // before the gate's state: it reaches the gate's messages and feature checks later, through `gate`.
    std::function<QWidget*(SignInScreen& gate)> buildSignInPage;
    std::function<QWidget*()> buildAppShell;
    // Whether a session stored now outlives this process (false once the secure store fell back to
    // memory); none counts as kept.
    std::function<bool()> sessionKept;
};

class SignInScreenState {
public:
    static constexpr std::chrono::seconds kPeriodicRefresh{30};
    static constexpr std::chrono::milliseconds kResumeRefreshDelay{1500};
    static constexpr std::chrono::milliseconds kMessageDuration{4000};

    SignInScreenState(SignInScreen& view, const SignInScreenDependencies& dependencies);
    ~SignInScreenState();  // disposes: timers, status listener, lifecycle observer
    SignInScreenState(const SignInScreenState&) = delete;
    SignInScreenState& operator=(const SignInScreenState&) = delete;

    // Listens to the status and the application state, and starts the restore.
    void initState();
    QCoro::Task<> restoreSession();
    void onAuthStatusChanged();
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    QCoro::Task<> stopVpnAfterSignOut();
    // Shows `text` for 4 s at the bottom of the gate; while another message shows, it waits its turn.
    void showMessage(const QString& text, bool error = false);
    // Whether the build may use `featureKey`; a refusal shows the policy's message (or the standard one)
    // and answers false.
    QCoro::Task<bool> ensureFeatureAllowed(std::string featureKey);

    bool periodicRefreshRunning() const { return periodicRefreshTimer_.has_value(); }
    bool resumeRefreshPending() const { return resumeRefreshTimer_.has_value(); }

private:
    void showNextMessage();
    // Says once, at the first status change after the secure store fell back to memory, that the
    // session ends with the program.
    void tellWhenSessionIsNotKept();

    SignInScreen& view_;
    AccountStore& store_;
    ClientVersionPolicyService* versionPolicy_;
    std::shared_ptr<Scheduler> scheduler_;
    std::function<QCoro::Task<>()> stopVpn_;
    std::function<bool()> sessionKept_;
    bool toldSessionNotKept_ = false;
    std::optional<TimerId> resumeRefreshTimer_;
    std::optional<TimerId> periodicRefreshTimer_;
    // The status the last onAuthStatusChanged saw: the VPN stops on a change into `unauthenticated` only.
    std::optional<AuthGateStatus> handledStatus_;
    std::deque<QString> queuedMessages_;
    // Runs out with the message shown now; none while no message shows.
    std::optional<TimerId> messageTimer_;
    Subscription statusSubscription_;
    QMetaObject::Connection lifecycleConnection_;
    AliveGuard alive_;
};

class SignInScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignInScreen(SignInScreenDependencies dependencies, QWidget* parent = nullptr);
    ~SignInScreen() override;

    SignInScreenState& state() { return *state_; }
    // The page in front: the sign-in page, the progress page, the hand-off or the app shell.
    QWidget* currentPage() const;
    QWidget* signInPage() const { return signInPage_; }
    QWidget* progressPage() const { return progressPage_; }
    PostAuthHandoffScreen* handoff() const { return handoff_; }
    QWidget* appShell() const { return appShell_; }

private:
    QWidget* buildSignInPage();
    // Shows the page for `status`; runs on every status change.
    void build(AuthGateStatus status);
    void showAppShell();

    SignInScreenDependencies dependencies_;
    QStackedLayout* stack_;
    QWidget* signInPage_;
    QWidget* progressPage_;
    QPointer<PostAuthHandoffScreen> handoff_;
    QPointer<QWidget> appShell_;
    Subscription statusSubscription_;
    std::unique_ptr<SignInScreenState> state_;
};

// The constant page of the waits: a circular progress indicator in the middle.
class GateProgressPage : public QWidget {
    Q_OBJECT
public:
    explicit GateProgressPage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelvo
