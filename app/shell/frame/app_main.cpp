/*
 * Starts the app: it installs the error hooks, readies the window, loads the appearance settings
 * and analytics, then builds the top widget and gives it to the host. The screens below are nested
 * through builder functions: the app gets one for the version gate and one for the sign-in gate,
 * which in turn gets builders for its sign-in page and home screen. One tray connection and one
 * account security object are shared between those screens and the tray menu. The steps run in
 * order inside a coroutine, and a step name kept by its caller tells where a failure happened.
 */
#include "app/shell/frame/app_main.h"

#include <functional>
#include <QApplication>
#include <QString>

#include "app/account/backup/sign_in_backup_actions.h"
#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/connection/engine/xray_service.h"
#include "app/shell/frame/account_security_wiring.h"
#include "app/shell/frame/gate/sign_in_page_factory.h"
#include "app/shell/frame/home_screen_factory.h"
#include "app/shell/frame/profile_wiring.h"
#include "app/shell/frame/settings_wiring.h"
#include "app/shell/frame/gate/sign_in_screen.h"
#include "app/shell/frame/version_policy_gate.h"
#include "app/shell/services/analytics_service.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/frame/window_policy.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "app/support/diagnostic_probe_service.h"
#include "app/shell/tray/xray_tray_connection.h"
#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/core/app_context.h"
#include "engine/platform/secure_store.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/core/uncaught_errors.h"
#include "engine/platform/window_manager.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "main";

// Holds the handler that was in place before ours. It is null until the installation has returned,
// which is why the caller checks it.
QtMessageHandler& previousMessageHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void frameworkMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The toolkit's own presentation first, then our line for the errors among its messages.
    if (auto previous = previousMessageHandler()) previous(type, context, message);
    // Fatal messages can still be logged here, because Qt ends the program only after the handler
    // has returned.
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    // Qt leaves the file and function null when code is built without message context, as release
    // builds are by default; the place is then "unknown". Otherwise it reads like "view.cpp:42
    // (void paint())".
    std::string where = context.file ? std::string(context.file) + ":" + std::to_string(context.line) : "unknown";
    if (context.function) where += " (" + std::string(context.function) + ")";
    Log::write({"Framework", LogLevel::Error, "🚨 Framework error:", message.toStdString(), where});
}

}  // namespace

void installAppErrorHooks() {
    static bool installed = false;
    // Installing twice would hand back our own handler as the previous one, and it would then call
    // itself without end.
    if (!installed) {
        previousMessageHandler() = qInstallMessageHandler(frameworkMessageHandler);
        installed = true;
    }
    // Outside the check above, so each call sets this handler again, to the same effect.
    setUncaughtErrorHandler([](const std::exception_ptr& error, const std::string& context) {
        Log::failure(kTag, "🚨 Platform Error:", error, context.empty() ? "unknown" : context);
    });
}

namespace {

// The sign-in gate over the process-wide account store, version policy and VPN service.
QWidget* buildSignInGate(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<HomeTrayConnection> tray,
                         std::shared_ptr<SignedInAccountSecurity> security) {
    // The gate comes in as a parameter because it does not exist yet when this builder is written,
    // and the backup actions need it.
    const auto signInPage = [scheduler](SignInScreen& gate) {
        return buildSignInPage(gate, {AccountStore::instance(), AppearanceController::instance(),
                                      &ClientVersionPolicyService::instance(), scheduler, AppContext::current().clock,
                                      signInBackupActions(&gate, RecoveryBackupTransfer::fromContext())});
    };
    // The builders capture their shared pointers by value, since the gate may call them after this
    // function has returned. A home screen built after a later sign-in thus gets the same tray and
    // security objects as the one before.
    return new SignInScreen({AccountStore::instance(), &ClientVersionPolicyService::instance(), scheduler,
                             [] { return XrayService::instance().stopNativeVpn(true); }, signInPage,
                             [scheduler, tray, security] {
                                 return buildHomeScreen(
                                     scheduler, tray,
                                     [security, scheduler](ProfileArrival arrival) {
                                         // Turns the arrival into two flags: `topUp` gives true
                                         // and false, `security` gives false and true, and any
                                         // other arrival gives false for both.
                                         return buildProfilePage(security, scheduler, arrival == ProfileArrival::topUp,
                                                                 arrival == ProfileArrival::security);
                                     },
                                     [scheduler, security] { return buildSettingsPage(scheduler, settingsPageHooks(security, scheduler)); });
                             },
                             [secure = AppContext::current().secureStore] {
                                 // Having no secure store counts as true; the answer is false only
                                 // for a store that is present and does not keep its values. The
                                 // pointer is taken when the gate is built and not looked up
                                 // again.
                                 return !secure || secure->keepsValuesAfterExit();
                             }});
}

// The version gate over the sign-in gate, with the process-wide policy and account, the browser
// for server addresses and the standard updater. "Send diagnostics" uploads a report through the one
// diagnostics service.
QWidget* buildVersionGate(std::function<QWidget*()> buildChild) {
    // There is no isInstalled() check here, so the context has to be in place before the gate is
    // built. The diagnostics service is looked up only when a report is sent.
    AppContext& context = AppContext::current();
    return new VersionPolicyGate(
        std::move(buildChild),
        VersionPolicyGateDependencies{ClientVersionPolicyService::instance(), AccountStore::instance(),
                                      externalUrlOpener(context.urlOpener),
                                      [] { return DiagnosticProbeService::instance().uploadReport(); },
                                      DesktopUpdater::standard(context), true});
}

// The start-up steps; `step` names the one under way.
QCoro::Task<> startUp(AppMainHost& host, std::string& step) {
    // `host` and `step` refer to objects in appMain(), which has to stay suspended until this
    // coroutine ends. `step` is set before the work it names, so after a failure it points at the
    // part that failed; this first check falls under the name appMain() gave it.
    if (!QApplication::instance()) throw StateError("the UI toolkit is not running");
    Log::info(kTag, "✅ UI binding initialized");
    Log::info(kTag, "🪟 Initializing window manager...");
    step = "appMain: window manager";
    // zelvo_app_main() leaves both pointers null when no context is installed, so that case ends
    // here with a clear error.
    if (!host.windowManager) throw StateError("no window manager");
    if (!host.scheduler) throw StateError("no scheduler");
    host.windowManager->ensureInitialized();
    step = "appMain: wait until ready to show";
    std::shared_ptr<WindowManager> wm = host.windowManager;
    std::shared_ptr<Scheduler> scheduler = host.scheduler;
    // Named first: g++ 12 can destroy a capturing lambda built inside a co_await expression twice.
    std::function<QCoro::Task<>()> onReady = [wm, scheduler] { return onWindowReadyToShow(*wm, *scheduler); };
    // The callback owns shared pointers to the window manager and scheduler, so it stays valid
    // however long the window manager keeps it.
    auto ready = wm->waitUntilReadyToShow(initialWindowOptions(), std::move(onReady));
    co_await std::move(ready);
    step = "appMain: appearance preload";
    // Awaited before the app widget is constructed further down, so that widget never starts ahead
    // of the preload. Nothing here catches an exception, so one thrown by this or by the analytics
    // step ends the start-up.
    co_await AppearanceController::instance().preload();
    Log::info(kTag, "✅ Settings preloaded before app run");
    step = "appMain: analytics";
    co_await AnalyticsService::instance().ensureInitialized();
    Log::info(kTag, "✅ Google Analytics initialized when supported");
    Log::info(kTag, "🎯 Starting app...");
    step = "appMain: run root view";
    // Checked before the app is built, so a missing host leaves no widget behind without an owner.
    if (!host.runApp) throw StateError("no host for the root view");
    // The menu's Connect and Disconnect go through the home screen while one is shown.
    auto tray = std::make_shared<HomeTrayConnection>(XrayService::instance());
    // The menu's account-security entry opens the screen over one controller per signed-in account.
    std::shared_ptr<SignedInAccountSecurity> security = defaultSignedInAccountSecurity(scheduler);
    // runApp takes over the new widget: the host from zelvo_app_main() passes it to the root view,
    // or deletes it if that view is already gone. `tray` and `security` each go to both the
    // sign-in gate and the menu's wiring, so the two sides act on the same objects.
    host.runApp(new ZelvoVpnApp({AppearanceController::instance(), wm, scheduler,
                                 XrayService::instance().connectionStates(), LaunchAtStartup::instance(),
                                 [scheduler, tray, security] { return buildSignInGate(scheduler, tray, security); },
                                 defaultDesktopTrayWiring(tray),
                                 // The menu's Settings and Support entries open the settings page, its
                                 // profile entries the profile page.
                                 trayPageBuilder(scheduler, security),
                                 buildVersionGate, AnalyticsService::instance().navigatorObservers()}));
}

}  // namespace

QCoro::Task<> appMain(AppMainHost host) {
    // Comes first so that errors raised during the start-up already reach the log.
    installAppErrorHooks();
    Log::info(kTag, "🚀 Starting Zelvo VPN...");
    // Where the start-up was when it failed: the stack line of the fatal log.
    std::string step = "appMain: UI binding";
    // settle() turns a thrown error into a result, which lets the failure be logged with its step
    // before it goes on. With a null window manager, for example, the logged step is "appMain:
    // window manager".
    auto run = settle(startUp(host, step));
    const auto started = co_await std::move(run);
    if (!started.ok()) {
        Log::failure(kTag, "🚨 Fatal error in main:", started.error(), step);
        // Passes the failure on to whoever runs this task; with the log line alone the start-up
        // would seem to have succeeded.
        started.rethrow();
    }
}

}  // namespace zelvo
