// The root view and App's start-up on a recording window manager, with real settings and widgets.
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/shell/services/analytics_service.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/frame/app_main.h"
#include "app/shell/frame/app_settings.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/tray/desktop_tray_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/ui/dialogs.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/local_cloud_core_plugin.h"
#include "plugins/qsettings_preference_store.h"
#include "plugins/qt_process_runner.h"
#include "plugins/recording_analytics_plugin.h"
#include "testing/system_fakes/recording_window_manager.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

// Runs ZelvoVpnApp inside a plain host widget, and once through appMain, over a process-wide
// AppContext the fixture installs. A test pushes input in through the appearance controller, the
// connection stream, the window manager or the app's state, then reads back labels, window state,
// logged lines and menu counts. Timed steps move with the virtual scheduler, while queued work
// needs drainEvents or runTask. The context must be installed before an app is built and has to
// outlive it, so the tests destroy their app before TearDown.
class RootViewTest : public ::testing::Test {
protected:
    // The order matters at the end: the settings store is made over the same prefs_ as the
    // context, and the appearance controller takes that store's instance, so the store has to be
    // set before it.
    void SetUp() override {
        prefs_ = std::make_shared<QSettingsPreferenceStore>(dir_.filePath("preferences.ini"));
        auto context = std::make_shared<AppContext>();
        context->preferences = prefs_;
        context->scheduler = scheduler_;
        context->windowManager = wm_;
        context->messenger = messenger_.appSide();
        context->clock = scheduler_->clock();
        context->processRunner = std::make_shared<QtProcessRunner>();
        // The sign-in gate restores the session from here (nothing stored: signed out).
        context->secureStore = std::make_shared<InMemorySecureStore>();
        context->settings = RuntimeSettings(appSettingDefinitions());
        // Analytics over the program's local stand-ins.
        context->analytics = analytics_;
        context->cloudCore = std::make_shared<LocalCloudCorePlugin>();
        AppContext::install(context);
        SettingsStore::setInstanceForTesting(std::make_unique<SettingsStore>(prefs_));
        // The lambda replaces the system's locale list. German has no translation in these tests'
        // expectations, so de-DE shows the fall back to English.
        AppearanceController::setInstanceForTesting(
            std::make_unique<AppearanceController>(SettingsStore::instance(), [] { return std::vector<std::string>{"de-DE"}; }));
    }
    // The singletons go before the context they were set up beside. The error handler is
    // process-wide too, so it is emptied to keep one test's handler out of the next.
    void TearDown() override {
        Singletons::resetAll();
        AppContext::uninstall();
        setUncaughtErrorHandler({});
    }
    // Gives each app the fixture's own window manager, scheduler and stream, so what a test does
    // to those members reaches the app it built.
    ZelvoVpnAppDependencies dependencies() {
        ZelvoVpnAppDependencies deps{AppearanceController::instance(), wm_, scheduler_, connectionStates_,
                                     LaunchAtStartup::instance()};
        deps.tray.icon.folder = dir_.path();  // the menu's icon goes to this test's folder
        return deps;
    }
    // Looks the label up by object name on each call, so it reads the text as it is now. The label
    // must already exist below root, since findChild gives null otherwise.
    QString signedOutMessage(QWidget* root) {
        return root->findChild<QLabel*>("signedOutMessage")->text();
    }

    // Declared first and so destroyed last: the preferences file and the tray icon lie in this
    // folder.
    QTemporaryDir dir_;
    std::shared_ptr<QSettingsPreferenceStore> prefs_;
    std::shared_ptr<VirtualScheduler> scheduler_ = std::make_shared<VirtualScheduler>();
    std::shared_ptr<RecordingWindowManager> wm_ = std::make_shared<RecordingWindowManager>();
    std::shared_ptr<RecordingAnalyticsPlugin> analytics_ = std::make_shared<RecordingAnalyticsPlugin>();
    EngineMessenger messenger_;
    // Belongs to the fixture and outlives an app deleted in the test body, which lets a test send
    // events after the app is gone.
    BroadcastStream<bool> connectionStates_;
};

TEST_F(RootViewTest, SwitchingLanguageRetitlesAndRetranslatesAtOnceAndArabicIsRightToLeft) {
    QWidget window;
    auto* app = new ZelvoVpnApp(dependencies(), &window);
    AppearanceController& appearance = AppearanceController::instance();
    EXPECT_EQ(app->language(), AppLanguage::en);  // system de-DE: English
    EXPECT_EQ(window.windowTitle(), "Zelvo VPN");
    EXPECT_EQ(signedOutMessage(app), "You are signed out.");

    runTask(appearance.setLocale("ru"));
    EXPECT_EQ(window.windowTitle(), "Зелво VPN");
    EXPECT_EQ(signedOutMessage(app), "Вы не вошли в аккаунт.");
    EXPECT_FALSE(app->isRightToLeft());

    // Arabic keeps the Latin product name in the title, unlike Russian, while the message is
    // translated.
    runTask(appearance.setLocale("ar"));
    EXPECT_EQ(window.windowTitle(), "Zelvo VPN");
    EXPECT_EQ(signedOutMessage(app), "لم تقم بتسجيل الدخول.");
    // This pointer is used again after the switch to Chinese, so the label has to be retranslated
    // in place; rebuilding the page would leave it dangling.
    auto* label = app->findChild<QLabel*>("signedOutMessage");
    EXPECT_TRUE(app->isRightToLeft());
    EXPECT_TRUE(label->isRightToLeft());

    runTask(appearance.setLocale("zh_CN"));
    EXPECT_FALSE(label->isRightToLeft());
    EXPECT_EQ(signedOutMessage(app), "您尚未登录。");
    // Each language change re-sends the status-bar menu.
    testing::drainEvents();
    // The switches to ru, ar and zh_CN make 3, so building the app adds nothing to this count.
    EXPECT_EQ(app->state().trayController->menuRefreshCount(), 3);
}

TEST_F(RootViewTest, EveryConnectionStateEventResendsTheMenuEvenWithoutAChange) {
    QWidget window;
    auto* app = new ZelvoVpnApp(dependencies(), &window);
    testing::drainEvents();
    // Taken after draining, so that refreshes queued by the construction are not counted as
    // answers to the events below.
    const int before = app->state().trayController->menuRefreshCount();
    connectionStates_.add(false);
    connectionStates_.add(false);
    testing::drainEvents();
    // Both events carry false, yet the count rises by 2: equal values in a row are not merged.
    EXPECT_EQ(app->state().trayController->menuRefreshCount(), before + 2);
    delete app;
    // A state that is gone no longer hears the stream.
    connectionStates_.add(true);
    EXPECT_NO_FATAL_FAILURE(testing::drainEvents());
}

TEST_F(RootViewTest, InitWindowPreventsCloseAndClosingHidesTheWindow) {
    // Starts minimized, so the check below proves that the start-up restores the window.
    wm_->minimized = true;
    QWidget host;
    auto* app = new ZelvoVpnApp(dependencies(), &host);
    // Virtual time has to pass here, because the start-up puts the window on top for a moment and
    // takes that back by a timer.
    scheduler_->advance(std::chrono::milliseconds(200));
    testing::drainEvents();
    EXPECT_TRUE(wm_->isPreventClose());
    EXPECT_TRUE(wm_->visible);
    EXPECT_FALSE(wm_->minimized);
    EXPECT_FALSE(wm_->alwaysOnTop);  // the pulse ended
    EXPECT_EQ(wm_->size, (WindowSize{530, 810}));
    EXPECT_FALSE(wm_->resizable);
    EXPECT_FALSE(wm_->maximizable);

    // With prevent-close on, a close request ends in hiding: the window is no longer visible but
    // not destroyed, so the program can go on in the tray.
    wm_->requestClose();
    EXPECT_FALSE(wm_->visible);
    EXPECT_FALSE(wm_->destroyed);
    delete app;
}

TEST_F(RootViewTest, FailingWindowCallsAreLoggedAndStartUpGoesOn) {
    // Two failures in separate steps: one call that stands alone and one in the middle of the
    // fixed-size policy. Each has its own log line, and neither may stop the rest.
    wm_->failOn("setPreventClose");
    wm_->failOn("setMaximumSize");
    LogCapture log;
    QWidget host;
    auto* app = new ZelvoVpnApp(dependencies(), &host);
    scheduler_->advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(log.contains("⚠️ Could not enable prevent-close behavior: PlatformException(window_manager_error"));
    EXPECT_TRUE(log.contains("⚠️ Could not apply the fixed window policy: "));
    EXPECT_FALSE(wm_->calls().empty());
    // The policy stopped at its failing step; the show went on.
    auto calls = wm_->calls();
    // Calls are recorded as text with their arguments, so a count of 0 shows that the step after
    // the failed setMaximumSize was not tried.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setResizable(false)"), 0);
    EXPECT_TRUE(wm_->visible);
    EXPECT_TRUE(log.contains("✅ ZelvoVpnApp initState completed"));
    delete app;
}

TEST_F(RootViewTest, TrayPagesOpenOverTheCurrentPageAndAreDroppedWithoutNavigator) {
    QWidget host;
    auto* app = new ZelvoVpnApp(dependencies(), &host);
    auto* page = new QWidget;
    bool closed = false;
    // The closure stays in a named variable because a coroutine lambda reaches its captures
    // through the closure object; a temporary one would be gone when the coroutine resumes after
    // the page closes.
    auto openingBody = [&]() -> QCoro::Task<> {
        co_await app->state().openPageFromTray(page);
        closed = true;
    };
    auto opening = openingBody();
    // Checked without running the event loop: the task starts at once and has pushed the page by
    // its first suspension.
    EXPECT_EQ(app->navigator()->currentPage(), page);
    app->navigator()->pop();
    EXPECT_TRUE(testing::spinUntil([&] { return closed; }));

    LogCapture log;
    // Puts the state back to how it is before a navigator exists. The call must then log and
    // return, as waiting for a page that was not opened would hang runTask.
    app->state().navigatorKey = nullptr;
    runTask(app->state().openPageFromTray(new QWidget));
    EXPECT_TRUE(log.contains("⚠️ Tray navigation requested before navigator is ready"));
    delete app;
}

TEST_F(RootViewTest, ATrayPageClosedWithThePagesAboveItEndsItsWaitOnce) {
    QWidget host;
    auto* app = new ZelvoVpnApp(dependencies(), &host);
    bool closed = false;
    auto openingBody = [&]() -> QCoro::Task<> {
        co_await app->state().openPageFromTray(new QWidget);
        closed = true;
    };
    auto opening = openingBody();
    // Two more pages cover the tray page, so it is not on top when it goes, and its wait must end
    // without a pop aimed at it.
    app->navigator()->push(new QWidget);
    app->navigator()->push(new QWidget);
    // Showing the sign-in page from the menu pops every page at once.
    runTask(app->state().showSignInFromTray());
    EXPECT_TRUE(testing::spinUntil([&] { return closed; }));
    // Depth 1 is the first page alone: the tray page and the two above it are gone.
    EXPECT_EQ(app->navigator()->depth(), 1);
    testing::drainEvents();
    delete app;
}

TEST_F(RootViewTest, ADialogOnTheProgramWindowLooksAndReadsLikeTheFrameThatOpenedIt) {
    // The program's window is outside the frame; a dialog sits on that window, not in the frame.
    QWidget window;
    window.resize(530, 810);
    auto* app = new ZelvoVpnApp(dependencies(), &window);
    // The host has no layout, so the frame is given the window's size by hand.
    app->setGeometry(window.rect());
    window.show();
    runTask(AppearanceController::instance().setLocale("ar"));
    QWidget* page = app->navigator()->currentPage();
    // The opener is a page inside the frame, but the sheet becomes a child of the window.
    // Language, direction and colours therefore cannot come down through its parents and have to
    // be carried over from the opener.
    auto dialog = showDialog(page, "t", "m", {"OK"});
    auto* sheet = window.findChild<ModalSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(AppLocalizations::of(sheet->content()).language(), AppLanguage::ar);
    EXPECT_TRUE(sheet->content()->isRightToLeft());
    EXPECT_EQ(sheet->panel()->palette().color(QPalette::Window), appColorScheme().surface);
    EXPECT_EQ(sheet->panel()->palette().color(QPalette::WindowText), appColorScheme().onSurface);
    // Dismissing the sheet is not a button press, so the awaited answer is empty instead of an
    // index.
    sheet->dismissRequested();
    EXPECT_EQ(runTask(std::move(dialog)), std::nullopt);
    delete app;
}

TEST_F(RootViewTest, AppMainRunsTheRootViewAfterItsSteps) {
    // Stored before the start-up, so the root view can be Russian only if the preference is read
    // before it is built.
    prefs_->setString("locale", "ru");
    LogCapture log;
    QWidget* root = nullptr;
    runTask(appMain({wm_, scheduler_, [&](QWidget* r) { root = r; }}));
    ASSERT_NE(root, nullptr);
    // The callback receives the root view and its ownership. Being a local, it is destroyed before
    // TearDown resets the singletons.
    std::unique_ptr<QWidget> owned(root);
    EXPECT_EQ(static_cast<ZelvoVpnApp*>(root)->language(), AppLanguage::ru);
    EXPECT_TRUE(AnalyticsService::instance().isInitialized());
    ASSERT_FALSE(analytics_->events().empty());
    EXPECT_EQ(analytics_->events().front().name, "app_open");
    // The title given to the window manager stays in Latin letters although the language is
    // Russian.
    EXPECT_EQ(wm_->title, "Zelvo VPN");
    EXPECT_EQ(wm_->size, (WindowSize{530, 810}));
}

TEST_F(RootViewTest, AFailingStepStopsStartUpWithoutRootView) {
    // This failure is fatal, unlike those of the window policy: appMain logs it and throws it on
    // to its caller.
    wm_->failOn("ensureInitialized");
    LogCapture log;
    bool ran = false;
    // The callback deletes the view it gets, so even a wrongly continued start-up would fail on
    // the flag without leaking.
    EXPECT_THROW(runTask(appMain({wm_, scheduler_, [&](QWidget* r) { ran = true; delete r; }})), PlatformError);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.contains("🚨 Fatal error in main: PlatformException(window_manager_error"));
    EXPECT_FALSE(log.contains("🎯 Starting app..."));
}

}  // namespace
}  // namespace zelvo
