#include "app/shell/frame/zelvo_vpn_app.h"

#include <typeinfo>

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>


#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/tray/desktop_tray_controller.h"
#include "app/shell/services/analytics_service.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/frame/sign_in_gate_placeholder.h"
#include "app/shell/frame/version_policy_gate.h"
#include "app/shell/frame/window_policy.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/ui/navigator.h"
#include "engine/ui/pending_result.h"
#include "engine/ui/text_direction.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "ZelvoVpnApp";

void warn(const std::string& message, const std::exception_ptr& error) {
    Log::write({kTag, LogLevel::Warning, message, describe(error).textForm, {}});
}

// The menu's page actions whose page opens a sheet on arrival: chosen again, they open it again.
bool opensWithASheet(DesktopTrayMenuAction action) {
    return action == DesktopTrayMenuAction::topUp || action == DesktopTrayMenuAction::accountSecurity;
}

}  // namespace

QString applicationTitleFor(AppLanguage language) {
    return pick(lookupAppLocalizations(language), {"Zelvo VPN", "Зелво VPN", "Zelvo VPN", "Zelvo VPN"});
}

// --- state ---

ZelvoVpnAppState::ZelvoVpnAppState(ZelvoVpnApp& view, const ZelvoVpnAppDependencies& dependencies)
    : appearance(dependencies.appearance), view_(view), connectionStates_(dependencies.connectionStates),
      launchAtStartup_(dependencies.launchAtStartup), windowManager_(dependencies.windowManager),
      scheduler_(dependencies.scheduler), trayWiring_(dependencies.tray), buildTrayPage_(dependencies.buildTrayPage) {}

ZelvoVpnAppState::~ZelvoVpnAppState() {
    if (listening_ && windowManager_) windowManager_->removeListener(this);
    if (trayTimer_ && scheduler_) scheduler_->cancel(*trayTimer_);
    if (trayController) {
        // The destroy step may outlive this state: it owns the controller until it ends.
        std::shared_ptr<DesktopTrayController> controller(std::move(trayController));
        spawn([controller] { return controller->destroy(); }, "DesktopTrayController.destroy");
    }
    languageSubscription_.cancel();
}

void ZelvoVpnAppState::initState() {
    try {
        Log::info(kTag, "🎯 ZelvoVpnApp initState started");
        Log::info(kTag, "✅ Settings already preloaded");
        std::shared_ptr<BinaryMessenger> messenger = trayWiring_.messenger;
        if (!messenger && AppContext::isInstalled()) messenger = AppContext::current().messenger;
        if (!messenger) {
            standaloneMessenger_ = std::make_unique<EngineMessenger>();
            messenger = standaloneMessenger_->appSide();
        }
        trayController = std::make_unique<DesktopTrayController>(messenger, trayWiring_.icon);
        trayActions = std::make_unique<DesktopTrayActions>(DesktopTrayActions::Dependencies{
            [this] { return trayController.get(); }, trayWiring_, windowManager_, scheduler_,
            [this] { return showSignInFromTray(); },
            [this](DesktopTrayMenuAction action) -> QCoro::Task<> {
                QWidget* page = buildTrayPage_ ? buildTrayPage_(action) : nullptr;
                if (page) {
                    auto opening = openPageFromTray(page, !opensWithASheet(action));
                    co_await std::move(opening);
                } else {
                    auto showing = showWindowFromTray();
                    co_await std::move(showing);
                }
            }});
        spawn([this] { return initWindow(); }, "ZelvoVpnAppState.initWindow");
        Log::info(kTag, "✅ Window initialization started");
        if (!scheduler_) throw StateError("no scheduler for the status-bar start");
        trayTimer_ = scheduler_->schedule(std::chrono::seconds(1), [this] {
            trayTimer_.reset();
            Log::info(kTag, "🔔 Starting system tray initialization...");
            spawn([this] { return initTray(); }, "ZelvoVpnAppState.initTray");
        });
        // Every connection-state event re-sends the menu, also when the value did not change. The
        // subscription lives as long as the process.
        connectionSubscription_ = connectionStates_.listen([this](const bool&) {
            spawn([this] { return refreshTrayMenu(); }, "ZelvoVpnAppState.refreshTrayMenu");
        });
        languageSubscription_ = appearance.locale().subscribe([this](const std::optional<AppLanguage>&) {
            spawn([this] { return refreshTrayMenu(); }, "ZelvoVpnAppState.refreshTrayMenu");
        });
        Log::info(kTag, "✅ Connection status listener started");
        Log::info(kTag, "✅ ZelvoVpnApp initState completed");
    } catch (...) {
        Log::failure(kTag, "🚨 Error in initState:", std::current_exception(), "ZelvoVpnAppState::initState");
    }
}

QCoro::Task<> ZelvoVpnAppState::initWindow() {
    if (!windowManager_) {
        Log::warning(kTag, "⚠️ Could not force-show desktop window: no window manager");
        co_return;
    }
    // The window manager is held here and the state's life checked after each wait: the state may
    // be gone when a wait ends.
    const std::shared_ptr<WindowManager> held = windowManager_;
    const std::shared_ptr<Scheduler> scheduler = scheduler_;
    const auto alive = alive_.token();
    WindowManager& wm = *held;
    wm.addListener(this);
    listening_ = true;
    try {
        wm.setPreventClose(true);
    } catch (...) {
        warn("⚠️ Could not enable prevent-close behavior:", std::current_exception());
    }
    auto show = settle([&]() -> QCoro::Task<> {
        co_await applyWindowPolicy(wm);
        if (!alive) co_return;
        wm.setSkipTaskbar(false);
        if (wm.isMinimized()) wm.restore();
        wm.show();
        wm.focus();
        wm.setAlwaysOnTop(true);
        co_await scheduler->sleep(std::chrono::milliseconds(200));
        wm.setAlwaysOnTop(false);
    });
    const auto shown = co_await std::move(show);
    if (!shown.ok()) warn("⚠️ Could not force-show desktop window:", shown.error());
    if (!alive) co_return;
    // Launch at login: only the set-up here; the settings screen later asks and changes it.
    try {
        launchAtStartup_.setup(QCoreApplication::applicationName().toStdString(),
                               QCoreApplication::applicationFilePath().toStdString());
    } catch (...) {
        warn("⚠️ Launch-at-startup setup failed:", std::current_exception());
    }
}

QCoro::Task<> ZelvoVpnAppState::initTray() {
    if (!trayController || !trayActions) co_return;
    auto starting = trayController->initialize(trayActions->labelBuilder(), trayActions->connectedGetter(),
                                               trayActions->handlers());
    co_await std::move(starting);
}

QCoro::Task<> ZelvoVpnAppState::showWindowFromTray() {
    if (trayController && trayController->isInitialized()) {
        auto showing = trayController->showWindow();
        co_await std::move(showing);
    } else if (windowManager_) {
        // Without a running menu there is no native side to ask: the window manager shows it.
        windowManager_->show();
        windowManager_->focus();
    }
}

QCoro::Task<> ZelvoVpnAppState::showSignInFromTray() {
    const auto alive = alive_.token();
    auto showing = showWindowFromTray();
    co_await std::move(showing);
    if (!alive) co_return;
    if (QPointer<Navigator> navigator = navigatorKey)
        while (navigator->pop()) {
        }
}

QCoro::Task<> ZelvoVpnAppState::refreshTrayMenu() {
    if (trayController) co_await trayController->refreshMenu();
}

QCoro::Task<> ZelvoVpnAppState::openPageFromTray(QWidget* page, bool reuseTop) {
    const auto alive = alive_.token();
    auto showing = showWindowFromTray();
    co_await std::move(showing);
    if (!alive) {
        delete page;
        co_return;
    }
    QPointer<Navigator> navigator = navigatorKey;
    if (!navigator) {
        Log::warning(kTag, "⚠️ Tray navigation requested before navigator is ready");
        delete page;
        co_return;
    }
    // The page asked for is already the one shown: showing the window was all there was to do.
    if (reuseTop && navigator->canPop() && typeid(*navigator->currentPage()) == typeid(*page)) {
        delete page;
        co_return;
    }
    QPointer<QWidget> pushed = page;
    navigator->push(page);
    // Closed once the stack is below the page again (a page pushed over it keeps it open), or once the
    // page is gone. Several pages popped at once (the sign-in page shown from the menu) end the wait
    // once: each change is checked as it happens, and the wait resumes from the event loop.
    const int depth = navigator->depth();
    PendingResult<bool> closed;
    const QMetaObject::Connection changes = QObject::connect(
        navigator.data(), &Navigator::currentPageChanged, navigator.data(), [closed, pushed, navigator, depth] {
            if (!pushed || !navigator || navigator->depth() < depth) closed.complete(true);
        });
    const QMetaObject::Connection gone = QObject::connect(page, &QObject::destroyed, [closed] { closed.complete(true); });
    co_await closed;
    QObject::disconnect(changes);
    QObject::disconnect(gone);
}

void ZelvoVpnAppState::onWindowClose() {
    if (!windowManager_) return;
    try {
        if (windowManager_->isPreventClose()) windowManager_->hide();
    } catch (...) {
        warn("⚠️ Window close handling failed:", std::current_exception());
    }
}

void ZelvoVpnAppState::onWindowEvent(WindowEvent event) {
    if (event == WindowEvent::close) onWindowClose();
}

// --- view ---

ZelvoVpnApp::ZelvoVpnApp(const ZelvoVpnAppDependencies& dependencies, QWidget* parent)
    : QWidget(parent), appearance_(dependencies.appearance),
      state_(std::make_unique<ZelvoVpnAppState>(*this, dependencies)) {
    setObjectName("zelvoVpnApp");
    applyAppTheme(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::function<QWidget*()> buildGate = dependencies.buildSignInGate;
    if (!buildGate) buildGate = [] { return new SignInGatePlaceholder; };
    QWidget* home = dependencies.buildVersionGate ? dependencies.buildVersionGate(buildGate)
                                                  : new VersionPolicyGate(VersionPolicyGate::ChildBuilder(buildGate));
    navigator_ = new Navigator(home, this);
    navigator_->setObjectName("rootNavigator");
    navigatorObservers_ = dependencies.navigatorObservers;
    for (const auto& observer : navigatorObservers_)
        if (observer) observer->attach(*navigator_);
    layout->addWidget(navigator_);
    state_->navigatorKey = navigator_;
    state_->initState();
    build();
    // Only the language is listened to: the theme is always dark.
    languageSubscription_ = appearance_.locale().subscribe([this](const std::optional<AppLanguage>&) { build(); });
}

ZelvoVpnApp::~ZelvoVpnApp() {
    languageSubscription_.cancel();
    state_.reset();
}

void ZelvoVpnApp::build() {
    language_ = appearance_.effectiveLanguage();
    AppLocalizations::provide(this, language_);
    applyLayoutDirection(this, language_ == AppLanguage::ar);
    applyTitle();
    // Every view under the frame retranslates now, not on its next repaint.
    QEvent change(QEvent::LanguageChange);
    for (QWidget* w : findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
}

void ZelvoVpnApp::applyTitle() {
    const QString title = applicationTitleFor(language_);
    setWindowTitle(title);
    if (QWidget* top = window(); top != this) top->setWindowTitle(title);
}

bool ZelvoVpnApp::event(QEvent* event) {
    // Hosted in the program's window later than built: the window takes the frame's title then.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) applyTitle();
    return QWidget::event(event);
}

}  // namespace zelvo
