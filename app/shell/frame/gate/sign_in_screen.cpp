/*
 * Shows the page that fits the account store's sign-in status and runs the work that goes with it.
 * SignInScreen keeps the pages in a stack and switches them in build(): sign-in, progress, then
 * the hand-off, which gives way to the app shell. SignInScreenState restores the session,
 * refreshes it on timers, stops the VPN after a sign-out and queues messages. Both subscribe to
 * the same status, the view before the state, and the view destroys the state while it is still
 * whole itself.
 */
#include "app/shell/frame/gate/sign_in_screen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStackedLayout>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/policy/client_version_refusal.h"
#include "app/account/store/account_store.h"
#include "app/shell/frame/gate/post_auth_handoff.h"
#include "app/shell/frame/sign_in_gate_placeholder.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/logger.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "SignInScreen";

QString sessionNotKeptText(const AppLocalizations& texts) {
    return pick(texts, {"The system keyring is not available, so your sign-in will not be kept after Zelvo VPN closes.",
                        "Системное хранилище ключей недоступно, поэтому вход не сохранится после закрытия Zelvo VPN.",
                        "系统密钥环不可用，关闭 Zelvo VPN 后将不会保留登录状态。",
                        "حلقة مفاتيح النظام غير متاحة، لذلك لن يُحفظ تسجيل الدخول بعد إغلاق Zelvo VPN."});
}

}  // namespace

// --- state ---

SignInScreenState::SignInScreenState(SignInScreen& view, const SignInScreenDependencies& dependencies)
    : view_(view), store_(dependencies.accountStore), versionPolicy_(dependencies.versionPolicy),
      scheduler_(dependencies.scheduler), stopVpn_(dependencies.stopVpn), sessionKept_(dependencies.sessionKept) {}

// The timers and the status subscription capture `this`, so each must be cancelled here. The
// lifecycle connection has the view as its context object, and the view outlives the state, so Qt
// would not drop it at this point.
SignInScreenState::~SignInScreenState() {
    if (resumeRefreshTimer_) scheduler_->cancel(*resumeRefreshTimer_);
    if (periodicRefreshTimer_) scheduler_->cancel(*periodicRefreshTimer_);
    if (messageTimer_) scheduler_->cancel(*messageTimer_);
    statusSubscription_.cancel();
    QObject::disconnect(lifecycleConnection_);
}

void SignInScreenState::initState() {
    // The cast yields null when the application object is not a GUI one; the resume refresh is
    // then simply absent.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycleConnection_ = QObject::connect(app, &QGuiApplication::applicationStateChanged, &view_,
                                                alive_.guard([this](Qt::ApplicationState state) {
                                                    didChangeAppLifecycleState(state);
                                                }));
    // Subscribed before the restore starts, so status changes made during it are heard.
    statusSubscription_ = store_.status().subscribe([this](AuthGateStatus) { onAuthStatusChanged(); });
    spawn([this] { return restoreSession(); }, "SignInScreenState.restoreSession");
}

QCoro::Task<> SignInScreenState::restoreSession() {
    // Taken before the first wait. The state may be destroyed during any co_await, so `alive` is
    // tested after each one before a member is touched.
    const auto alive = alive_.token();
    if (versionPolicy_) {
        auto refreshing = versionPolicy_->refresh(true);
        co_await std::move(refreshing);
        if (!alive) co_return;
    }
    auto restoring = store_.restoreSession();
    co_await std::move(restoring);
    if (!alive) co_return;
    // Called directly as well, so the final status is handled even if the restore ended without
    // reporting a change.
    onAuthStatusChanged();
    if (store_.status().value() != AuthGateStatus::unauthenticated) co_return;
    // The store's error text is shown only when the restore ended signed out; a null or empty text
    // shows nothing.
    if (const auto& text = store_.sessionErrorText(); text && !text->isEmpty()) showMessage(*text, true);
}

void SignInScreenState::tellWhenSessionIsNotKept() {
    // Runs at every status report but speaks once in the life of this state. Without a
    // sessionKept_ callback nothing is known, so nothing is said.
    if (toldSessionNotKept_ || !sessionKept_ || sessionKept_()) return;
    toldSessionNotKept_ = true;
    showMessage(sessionNotKeptText(AppLocalizations::of(&view_)));
}

void SignInScreenState::onAuthStatusChanged() {
    const AuthGateStatus status = store_.status().value();
    // Every status but authorized stops the periodic refresh, a passing subscription check
    // included. Repeated authorized reports keep the running timer, so they do not push the next
    // refresh back.
    if (status != AuthGateStatus::authorized) {
        if (periodicRefreshTimer_) scheduler_->cancel(*periodicRefreshTimer_);
        periodicRefreshTimer_.reset();
    } else if (!periodicRefreshTimer_) {
        periodicRefreshTimer_ = scheduler_->schedulePeriodic(kPeriodicRefresh, [this] {
            if (store_.status().value() != AuthGateStatus::authorized) return;
            spawn([this] { return store_.refreshInBackground(); }, "AccountStore.refreshInBackground");
        });
    }
    // The listener and the end of the restore may both report the same change: one stop per change.
    const bool enteredSignedOut =
        status == AuthGateStatus::unauthenticated && handledStatus_ != AuthGateStatus::unauthenticated;
    // Written only after the comparison above, which needs the status handled before this one.
    handledStatus_ = status;
    tellWhenSessionIsNotKept();
    if (enteredSignedOut) spawn([this] { return stopVpnAfterSignOut(); }, "SignInScreenState.stopVpnAfterSignOut");
}

void SignInScreenState::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || store_.status().value() != AuthGateStatus::authorized) return;
    // Each activation restarts the delay, so switching back and forth quickly ends in one refresh
    // after the last activation.
    if (resumeRefreshTimer_) scheduler_->cancel(*resumeRefreshTimer_);
    resumeRefreshTimer_ = scheduler_->schedule(kResumeRefreshDelay, [this] {
        resumeRefreshTimer_.reset();
        spawn([this] { return store_.refreshInBackground(); }, "AccountStore.refreshInBackground");
    });
}

QCoro::Task<> SignInScreenState::stopVpnAfterSignOut() {
    if (!stopVpn_) co_return;
    // The task works on its own copy and touches no member after the wait, so it needs no `alive`
    // token and can finish after the state is gone.
    std::function<QCoro::Task<>()> stop = stopVpn_;
    auto stopping = settle([stop]() -> QCoro::Task<> {
        auto task = stop();
        co_await std::move(task);
    });
    // settle() turns a failure into an outcome, so a VPN that cannot be stopped is logged and does
    // not fail the task.
    const auto stopped = co_await std::move(stopping);
    if (!stopped.ok()) Log::warning(kTag, "⚠️ Could not stop the VPN after sign-out");
}

void SignInScreenState::showMessage(const QString& text, bool error) {
    // The error haptic of touch devices has nothing to play on the desktop.
    (void)error;
    queuedMessages_.push_back(text);
    // A pending timer means a message is on show. Two messages sent together therefore appear one
    // after the other: the first at once, the second after kMessageDuration.
    if (!messageTimer_) showNextMessage();
}

void SignInScreenState::showNextMessage() {
    // Cleared before the queue is looked at: with nothing queued, the next showMessage() must find
    // no timer, or its text would wait for a call that never comes.
    messageTimer_.reset();
    if (queuedMessages_.empty()) return;
    const QString text = queuedMessages_.front();
    queuedMessages_.pop_front();
    // The bar hides itself when its time is up (its timer is older, so it runs first); the next
    // message follows it.
    SnackBar::showOn(&view_, text, *scheduler_, kMessageDuration);
    messageTimer_ = scheduler_->schedule(kMessageDuration, [this] { showNextMessage(); });
}

QCoro::Task<bool> SignInScreenState::ensureFeatureAllowed(std::string featureKey) {
    // Without a version policy every feature is allowed.
    if (!versionPolicy_) co_return true;
    const auto alive = alive_.token();
    auto checking = versionPolicy_->isFeatureAllowed(std::move(featureKey));
    const bool allowed = co_await std::move(checking);
    // The answer is returned even when the state is gone; only the refusal message, which needs
    // the view, is left out.
    if (allowed || !alive) co_return allowed;
    showMessage(clientVersionRefusalMessage(versionPolicy_->state().value(), AppLocalizations::of(&view_)), true);
    co_return false;
}

// --- view ---

SignInScreen::SignInScreen(SignInScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName("signInScreen");
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The page factory receives this screen before state_ exists, so it may keep the reference for
    // later callbacks but must not use the state while building.
    signInPage_ = buildSignInPage();
    progressPage_ = new GateProgressPage;
    stack_->addWidget(signInPage_);
    stack_->addWidget(progressPage_);
    // The view listens first, so the page is in place when the state reacts to the same change.
    statusSubscription_ = dependencies_.accountStore.status().subscribe([this](AuthGateStatus status) { build(status); });
    // Puts a page in place for the status that already holds, without waiting for a change.
    build(dependencies_.accountStore.status().value());
    // Created once the stack is ready, because initState() starts the restore, whose messages and
    // status changes need a view to act on.
    state_ = std::make_unique<SignInScreenState>(*this, dependencies_);
    state_->initState();
}

SignInScreen::~SignInScreen() {
    // Stops build() first, then ends the state explicitly, because it holds a reference to this
    // view and must go before the widget is torn down.
    statusSubscription_.cancel();
    state_.reset();
}

QWidget* SignInScreen::currentPage() const { return stack_->currentWidget(); }

QWidget* SignInScreen::buildSignInPage() {
    return dependencies_.buildSignInPage ? dependencies_.buildSignInPage(*this) : new SignInGatePlaceholder;
}

void SignInScreen::build(AuthGateStatus status) {
    switch (status) {
    case AuthGateStatus::unauthenticated: {
        // Signed out: the next account gets a shell (and a hand-off) of its own, and a sign-in page
        // that holds nothing the previous one typed (login, password, recovery words).
        const bool wasSignedIn = handoff_ || appShell_;
        // Whether anyone was signed in is worked out before these deletes, which clear both
        // guarded pointers; the next sign-in relies on finding them null. Deleting a null one does
        // nothing.
        delete handoff_.data();
        delete appShell_.data();
        if (wasSignedIn) {
            // Reached only after a hand-off or a shell. A sign-in attempt that went through
            // loading and failed keeps the same page, with what was typed in it.
            QWidget* previous = signInPage_;
            signInPage_ = buildSignInPage();
            stack_->addWidget(signInPage_);
            // Removing a widget from the layout neither hides nor deletes it, so both are done
            // here. Deletion waits for the event loop, in case one of the page's own handlers is
            // still running.
            stack_->removeWidget(previous);
            previous->hide();
            previous->deleteLater();
        }
        stack_->setCurrentWidget(signInPage_);
        return;
    }
    // Covering the hand-off hides it, which stops its animation; its fallback timer can then call
    // showAppShell() while the progress page is still up.
    case AuthGateStatus::loading:
    case AuthGateStatus::checkingSubscription:
        // Over the shell, if there is one: it stays alive underneath.
        stack_->setCurrentWidget(progressPage_);
        return;
    case AuthGateStatus::noSubscription:
    case AuthGateStatus::authorized:
        // An existing shell comes first, so authorized, checkingSubscription, authorized returns
        // to the same shell without a second hand-off.
        if (appShell_) {
            stack_->setCurrentWidget(appShell_);
        } else if (handoff_) {
            stack_->setCurrentWidget(handoff_);
        } else {
            auto* handoff = new PostAuthHandoffScreen(dependencies_.scheduler);
            handoff_ = handoff;
            connect(handoff, &PostAuthHandoffScreen::finished, this, &SignInScreen::showAppShell);
            stack_->addWidget(handoff);
            stack_->setCurrentWidget(handoff);
        }
        return;
    }
}

void SignInScreen::showAppShell() {
    PostAuthHandoffScreen* handoff = handoff_;
    // Forgotten at once, so build() cannot switch back to a hand-off that is about to be deleted.
    handoff_ = nullptr;
    if (!appShell_) {
        appShell_ = dependencies_.buildAppShell ? dependencies_.buildAppShell() : new QWidget;
        // A shell that brings its own object name keeps it; only an unnamed one is called
        // "appShell".
        appShell_->setObjectName(appShell_->objectName().isEmpty() ? QString("appShell") : appShell_->objectName());
        stack_->addWidget(appShell_);
    }
    // The shell shows now unless a refresh already put the progress page up.
    if (isSignedIn(dependencies_.accountStore.status().value())) stack_->setCurrentWidget(appShell_);
    // The hand-off is in its finished signal: it goes once that returns.
    if (handoff) handoff->deleteLater();
}

GateProgressPage::GateProgressPage(QWidget* parent) : QWidget(parent) { setObjectName("gateProgressPage"); }

void GateProgressPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = appColorScheme();
    constexpr double kDiameter = 40;
    constexpr double kStroke = 4;
    // The stroke is centred on this box, so the ring measures 44 across on the outside.
    const QRectF box(width() / 2.0 - kDiameter / 2, height() / 2.0 - kDiameter / 2, kDiameter, kDiameter);
    QPen pen(scheme.primary, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise: the arc
    // starts at twelve o'clock and covers three quarters of the ring, ending at nine.
    painter.drawArc(box, 90 * 16, -270 * 16);
}

}  // namespace zelvo
