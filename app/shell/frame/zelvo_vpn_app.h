// The root view App runs: the app frame in the chosen language (dark, right to left for Arabic,
// titled per language) with the root navigator, whose home is the version-policy gate over the
// sign-in gate. Its state wires the main window and the status-bar menu.
//
// The pair follows the screen pattern of app/shell/ui/screen_view.h: the state gets every service it
// uses through its constructor (ZelvoVpnAppDependencies, filled by app_main) and guards its
// coroutines with an AliveGuard.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/shell/l10n/app_locale.h"
#include "app/shell/tray/desktop_tray_actions.h"
#include "engine/async/alive_guard.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/scheduler.h"
#include "engine/async/subscription.h"
#include "engine/platform/window_manager.h"

namespace zelvo {

class AnalyticsRouteObserver;
class AppearanceController;
class DesktopTrayController;
class EngineMessenger;
class LaunchAtStartup;
class Navigator;
class ZelvoVpnApp;

// The generated application title: "Зелво VPN" in Russian, "Zelvo VPN" otherwise.
QString applicationTitleFor(AppLanguage language);

// What the root frame works with; the start-up (app_main) fills it.
struct ZelvoVpnAppDependencies {
    AppearanceController& appearance;
    std::shared_ptr<WindowManager> windowManager;
    std::shared_ptr<Scheduler> scheduler;
    // The VPN connection states: every event re-sends the status-bar menu.
    BroadcastStream<bool>& connectionStates;
    // Set up for this program once the window is shown.
    LaunchAtStartup& launchAtStartup;
    // The sign-in gate under the version gate; none shows the signed-out page alone.
    std::function<QWidget*()> buildSignInGate = {};
    // The status-bar menu: its channel and what its actions work on (none: the app context's
    // messenger, no connection, Connect never allowed).
    DesktopTrayWiring tray = {};
    // The page a page action of the menu opens (profile, settings, ...); none only shows the window.
    std::function<QWidget*(DesktopTrayMenuAction)> buildTrayPage = {};
    // The version gate over a child it builds; none shows the child without a policy.
    std::function<QWidget*(std::function<QWidget*()> buildChild)> buildVersionGate = {};
    // Watch the root navigator for as long as the view lives (the analytics screen views).
    std::vector<std::shared_ptr<AnalyticsRouteObserver>> navigatorObservers = {};
};

class ZelvoVpnAppState : public WindowListener {
public:
    ZelvoVpnAppState(ZelvoVpnApp& view, const ZelvoVpnAppDependencies& dependencies);
    ~ZelvoVpnAppState() override;  // disposes: window listener, tray controller, language listener
    ZelvoVpnAppState(const ZelvoVpnAppState&) = delete;
    ZelvoVpnAppState& operator=(const ZelvoVpnAppState&) = delete;

    void initState();
    // Listener, prevent-close, the forced show and the launch-at-login set-up; each step guarded.
    QCoro::Task<> initWindow();
    // Starts the status-bar menu with the texts, the connected flag and the handlers of trayActions.
    QCoro::Task<> initTray();
    QCoro::Task<> refreshTrayMenu();
    // Asks the menu's native side to show the window; the window manager when the menu is not running.
    QCoro::Task<> showWindowFromTray();
    // Shows the window on the sign-in page: over the gate, every page is closed.
    QCoro::Task<> showSignInFromTray();
    // Shows the window and opens `page` over the current one; completes when it is closed. Dropped
    // (with a log line) while there is no navigator yet. With `reuseTop`, a page of the same kind
    // (class) already on top is what the window shows: `page` is dropped and nothing is pushed, so
    // a menu entry chosen again never stacks a second copy of its page.
    QCoro::Task<> openPageFromTray(QWidget* page, bool reuseTop = false);
    // Closing the window hides it while prevent-close is on.
    void onWindowClose();
    void onWindowEvent(WindowEvent event) override;

    AppearanceController& appearance;
    QPointer<Navigator> navigatorKey;
    std::unique_ptr<DesktopTrayController> trayController;
    // What the menu's entries do; it also keeps the quitting and sending-diagnostics flags.
    std::unique_ptr<DesktopTrayActions> trayActions;

private:
    ZelvoVpnApp& view_;
    BroadcastStream<bool>& connectionStates_;
    LaunchAtStartup& launchAtStartup_;
    std::shared_ptr<WindowManager> windowManager_;
    std::shared_ptr<Scheduler> scheduler_;
    DesktopTrayWiring trayWiring_;
    std::function<QWidget*(DesktopTrayMenuAction)> buildTrayPage_;
    // The channel's messenger when neither the wiring nor the app context gives one.
    std::unique_ptr<EngineMessenger> standaloneMessenger_;
    std::optional<TimerId> trayTimer_;
    Subscription languageSubscription_;
    Subscription connectionSubscription_;
    bool listening_ = false;
    // Coroutines of the state check it after each wait. Declared last, so it dies first.
    AliveGuard alive_;
};

class ZelvoVpnApp : public QWidget {
    Q_OBJECT
public:
    explicit ZelvoVpnApp(const ZelvoVpnAppDependencies& dependencies, QWidget* parent = nullptr);
    ~ZelvoVpnApp() override;

    ZelvoVpnAppState& state() { return *state_; }
    Navigator* navigator() const { return navigator_; }
    // The language of the frame as built last.
    AppLanguage language() const { return language_; }

protected:
    bool event(QEvent* event) override;

private:
    // Builds the frame for the language in effect: texts object, direction, title; every view under
    // it retranslates at once.
    void build();
    void applyTitle();

    AppearanceController& appearance_;
    Navigator* navigator_ = nullptr;
    std::vector<std::shared_ptr<AnalyticsRouteObserver>> navigatorObservers_;
    AppLanguage language_ = AppLanguage::en;
    Subscription languageSubscription_;
    std::unique_ptr<ZelvoVpnAppState> state_;
};

}  // namespace zelvo
