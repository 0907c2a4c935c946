/*
 * Runs an AppDelegate inside the test process and checks what launch, closing, reopening and a
 * failed launch leave behind. The fixture hands over a delegate that has not launched; launch()
 * must come before a test reads the window, App's messenger, the plugin registry or the installed
 * context, which the tests reach through the main window's engine view controller. Two tests swap
 * in another delegate first, one with a library path that does not exist and one with recording
 * channel set-ups. Launch changes state that belongs to the whole process, so TearDown puts it
 * back after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>

#include "engine/platform/preference_store.h"
#include "engine/platform/secure_store.h"
#include "engine/platform/url_opener.h"
#include "engine/platform/window_manager.h"
#include <QTest>

#include "engine/channels/method_channel.h"
#include "engine/core/app_context.h"
#include "engine/core/singleton.h"
#include "engine/host/plugin_registry.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "macos/Runner/app/app_delegate.h"
#include "macos/Runner/app/main_window.h"
#include "macos/Runner/app/register_generated_plugins.h"
#include "macos/Runner/tray/tray_manager.h"
#include "plugins/stand_in_plugin.h"
#include "engine/core/errors.h"
#include "engine/platform/directories.h"
#include "engine/platform/file_dialogs.h"
#include "engine/platform/in_app_purchases.h"
#include "engine/platform/platform_service.h"
#include "engine/platform/screens.h"
#include "engine/platform/system_tray.h"
#include "engine/platform/time_zone.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::spinUntil;

// Counts the quit requests that reach the application.
class QuitWatcher : public QObject {
public:
    // A filter on the application object sees an event before its receiver does, so a quit can be
    // counted and stopped in one place.
    QuitWatcher() { qApp->installEventFilter(this); }
    ~QuitWatcher() override { qApp->removeEventFilter(this); }
    int quits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter on qApp also sees events meant for other objects, so the receiver is checked
        // along with the type.
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++quits;
            return true;  // keep the test program running either way
        }
        // Other events go on to their receivers; returning true here would swallow the paint,
        // close and timer events the tests wait for.
        return false;
    }
};

// This test program links libAppFull.so: loading libApp.so beside it would register App's message types
// a second time, so the delegate loads the App library already in the process.
std::string linkedAppLibrary() { return (QCoreApplication::applicationDirPath() + "/libAppFull.so").toStdString(); }

class AppDelegateTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The delegate goes first, while the singletons and the context are still there for
        // whatever its window does on the way out.
        delegate.reset();
        Singletons::resetAll();
        AppContext::uninstall();
        // True is Qt's default. Launch turns it off for the whole process, so without this line
        // the setting would leak into the next test.
        QApplication::setQuitOnLastWindowClosed(true);
    }
    // GoogleTest makes a new fixture object per test, so no delegate is shared; it has no window
    // until launch() runs.
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>(linkedAppLibrary());
};

TEST_F(AppDelegateTest, LaunchBuildsOneFixedSizeWindowHostingAppWithoutShowingIt) {
    // Set to true beforehand so that the later EXPECT_FALSE shows launch itself turned it off,
    // whatever ran earlier.
    QApplication::setQuitOnLastWindowClosed(true);
    LogCapture log;
    delegate->launch();
    MainWindow* window = delegate->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(log.contains("🟢 applicationDidFinishLaunching called"));

    // With minimum and maximum equal to the size, 530 by 810 is the only size the window can take.
    EXPECT_EQ(window->size(), QSize(530, 810));
    EXPECT_EQ(window->minimumSize(), QSize(530, 810));
    EXPECT_EQ(window->maximumSize(), QSize(530, 810));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    QWidget* appView = window->engineViewController().appRootView();
    ASSERT_NE(appView, nullptr);
    EXPECT_TRUE(window->isAncestorOf(appView));
    EXPECT_EQ(appView->objectName(), "rootView");

    // App runs in the installed context, with its side of the channels and real time.
    ASSERT_TRUE(AppContext::isInstalled());
    // The context and the controller must hold the same messenger object, or App would talk past
    // the window that hosts it.
    EXPECT_EQ(AppContext::current().messenger, window->engineViewController().appMessenger());
    EXPECT_NE(AppContext::current().scheduler, nullptr);
    EXPECT_NE(AppContext::current().clock, nullptr);
    EXPECT_EQ(delegate->resolveMainWindow(), window);
}

TEST_F(AppDelegateTest, ClosingHidesTheWindowAndKeepsRunningAndReopenShowsTheSameWindow) {
    delegate->launch();
    // A QPointer turns null when its object is deleted, so the checks after close() can ask about
    // the window without touching freed memory.
    QPointer<MainWindow> window = delegate->mainWindow();
    ASSERT_TRUE(delegate->showMainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The test's own loop is not the application's, so a quit would never show here: what keeps the
    // program running once its last window is closed is the application's setting.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed()) << "closing the last window would end the program";
    // Without this attribute close() only hides the widget, which is what lets reopen show the
    // same object again.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose)) << "closing would delete the window";
    QuitWatcher watcher;
    window->close();
    // Either outcome ends the wait, so a deleted window fails on the next line at once and does
    // not use up the timeout.
    EXPECT_TRUE(spinUntil([&] { return window.isNull() || !window->isVisible(); }));
    ASSERT_TRUE(window) << "closing never deletes the window";
    // A quit may be posted and not sent directly; the queue is emptied so that it would be counted
    // by now.
    drainEvents();
    EXPECT_EQ(watcher.quits, 0);

    // The argument follows AppKit's hasVisibleWindows: false here, as the only window is hidden.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate->resolveMainWindow(), window.data());

    // Qt still calls a minimised window visible, so isVisible() alone could not tell that reopen
    // restored it; isMinimized() is checked as well.
    window->showMinimized();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(530, 810));
    drainEvents();
    EXPECT_EQ(watcher.quits, 0);
}

TEST_F(AppDelegateTest, ReopenWithNoWindowLogsAndStillAnswersTrue) {
    LogCapture log;
    // Nothing has launched, so there is no window to find. showMainWindow() reports that with
    // false, while the reopen answer stays true.
    EXPECT_EQ(delegate->resolveMainWindow(), nullptr);
    EXPECT_FALSE(delegate->showMainWindow());
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(log.contains("❌ Could not resolve main window for reopen"));
}

TEST_F(AppDelegateTest, LaunchFailsClearlyWithoutApp) {
    delegate = std::make_unique<AppDelegate>("/nonexistent/libApp.so");
    try {
        // Returning normally reaches ADD_FAILURE, and an exception of another type escapes the
        // catch and fails the test too.
        delegate->launch();
        ADD_FAILURE() << "launched without App";
    } catch (const StateError& e) {
        EXPECT_NE(std::string(e.message()).find("cannot load App from /nonexistent/libApp.so"), std::string::npos);
    }
    EXPECT_EQ(delegate->mainWindow(), nullptr);
}

TEST_F(AppDelegateTest, StartUpSetsTheChannelsUpInOrderAndTheVpnAndTrayAgainAtLaunch) {
    std::vector<std::string> setUps;
    NativeChannels standard = NativeChannels::standard();
    NativeChannels watched;
    // Each wrapper notes its channel and then runs the standard set-up, so the real handlers are
    // in place for the calls at the end. The wrappers refer to this test's local variables and may
    // run only while its body does.
    watched.launchAtStartup = [&](const std::shared_ptr<BinaryMessenger>& m) {
        setUps.push_back("launch_at_startup");
        standard.launchAtStartup(m);
    };
    watched.vpn = [&](const std::shared_ptr<BinaryMessenger>& m) {
        setUps.push_back("zelvo_vpn/macos");
        standard.vpn(m);
    };
    watched.tray = [&](const std::shared_ptr<BinaryMessenger>& m) {
        setUps.push_back("zelvo_vpn/tray");
        standard.tray(m);
    };
    delegate = std::make_unique<AppDelegate>(linkedAppLibrary(), watched);
    LogCapture log;
    delegate->launch();
    // Five entries: the three channels once in order, then the VPN and the tray again. Launch at
    // startup is not repeated.
    EXPECT_EQ(setUps, (std::vector<std::string>{"launch_at_startup", "zelvo_vpn/macos", "zelvo_vpn/tray",
                                                 "zelvo_vpn/macos", "zelvo_vpn/tray"}));
    EXPECT_TRUE(log.contains("Engine view controller found"));
    EXPECT_TRUE(log.contains("📌 mainWindow: "));

    // Every channel answers on App's side; the tray kept its one status item.
    auto appSide = delegate->mainWindow()->engineViewController().appMessenger();
    MethodChannel login("launch_at_startup", appSide);
    // True and false both pass: the test does not set the login item, so it asks only that a bool
    // came back.
    EXPECT_TRUE(testing::runTask(login.invokeMethod("launchAtStartupIsEnabled")).asBool().has_value());
    MethodChannel tray("zelvo_vpn/tray", appSide);
    EXPECT_EQ(testing::runTask(tray.invokeMethod("getTrayDebugState")).get("hasStatusItem")->asBool(), true);
    EXPECT_TRUE(TrayManager::shared().isSetup());
}

TEST_F(AppDelegateTest, PluginsRegisterInTableOrderAndFeedAppsContext) {
    delegate->launch();
    PluginRegistry& registry = delegate->mainWindow()->engineViewController().registry();
    const std::vector<std::string> expected = {
        "FileDialogsPlugin", "AnalyticsPlugin",     "CloudCorePlugin",    "PushMessagingPlugin",
        "SecureStorePlugin", "TimeZonePlugin",      "GoogleSignInPlugin", "StorePurchasePlugin",
        "DirectoriesPlugin", "ScreensPlugin",       "PreferenceStorePlugin", "AppleSignInPlugin",
        "SystemTrayPlugin",  "UrlOpenerPlugin",     "WebViewPlugin",      "WindowManagerPlugin"};
    // The whole list is compared, so a plugin that is added, dropped or moved in the registration
    // order must change here too.
    EXPECT_EQ(registry.registeredKeys(), expected);
    // Every plugin's service is in App's context, behind its interface.
    const AppContext& context = AppContext::current();
    // T comes from the context's pointer, so the registry is asked for that same interface. Both
    // must point to one object; the null check is separate because two null pointers would compare
    // equal.
    const auto same = [&]<class T>(const std::shared_ptr<T>& held, const char* key) {
        EXPECT_NE(held, nullptr) << key;
        EXPECT_EQ(held, registry.service<T>(key)) << key;
    };
    same(context.preferences, "PreferenceStorePlugin");
    same(context.secureStore, "SecureStorePlugin");
    same(context.urlOpener, "UrlOpenerPlugin");
    same(context.windowManager, "WindowManagerPlugin");
    same(context.fileDialogs, "FileDialogsPlugin");
    same(context.directories, "DirectoriesPlugin");
    same(context.screens, "ScreensPlugin");
    same(context.timeZone, "TimeZonePlugin");
    same(context.systemTray, "SystemTrayPlugin");
    // Analytics and its cloud core are local recorders: available, and refusing what they do not know.
    for (const auto& [service, key] : {std::pair{context.analytics, "AnalyticsPlugin"},
                                       std::pair{context.cloudCore, "CloudCorePlugin"}}) {
        same(service, key);
        // The checks inside same() let the test go on after a null, so this one stops it before
        // the pointer is used.
        ASSERT_NE(service, nullptr) << key;
        EXPECT_TRUE(service->isAvailable()) << key;
        EXPECT_THROW(testing::runTask(service->call("anything")), PlatformError) << key;
    }
    const std::vector<std::pair<std::shared_ptr<PlatformService>, const char*>> standIns = {
        {context.pushMessaging, "PushMessagingPlugin"}, {context.googleSignIn, "GoogleSignInPlugin"},
        {context.storePurchase, "StorePurchasePlugin"}, {context.appleSignIn, "AppleSignInPlugin"},
        {context.webView, "WebViewPlugin"}};
    for (const auto& [service, key] : standIns) {
        same(service, key);
        ASSERT_NE(service, nullptr) << key;
        // Unlike analytics and the cloud core, these report themselves unavailable; a call must
        // still end in an error App can catch, not in a silent success.
        EXPECT_FALSE(service->isAvailable()) << key;
        EXPECT_THROW(testing::runTask(service->call("anything")), PlatformError) << key;
    }
    // The store-purchase plugin's purchase service: a store that is never available.
    same(context.inAppPurchases, "StorePurchasePlugin");
    ASSERT_NE(context.inAppPurchases, nullptr);
    // Availability is a task on this interface, not a plain bool, so it has to be run to its end
    // to get the answer.
    EXPECT_FALSE(testing::runTask(context.inAppPurchases->isAvailable()));
    EXPECT_THROW(testing::runTask(context.inAppPurchases->restorePurchases()), PlatformError);
    EXPECT_FALSE(context.timeZone->localTimeZoneName().empty());
}

TEST_F(AppDelegateTest, WindowPolicyShrinksAndCentresOnlyAWindowThatIsTooLarge) {
    QWidget large;
    // Too large both ways, 800 against 530 and 900 against 810, and near the corner, so both the
    // resize and the move show.
    large.setGeometry(5, 5, 800, 900);
    MainWindow::applyZelvoWindowPolicy(large);
    EXPECT_EQ(large.size(), QSize(530, 810));
    EXPECT_EQ(large.minimumSize(), QSize(530, 810));
    EXPECT_EQ(large.maximumSize(), QSize(530, 810));
    // The available area leaves out panels and docks, so this centre can differ from that of the
    // full screen.
    EXPECT_EQ(large.frameGeometry().center(), large.screen()->availableGeometry().center());

    QWidget fitting;
    // Exactly the allowed size is not too large: the window must stay at (40, 30) and not jump to
    // the centre, though its maximise button still goes.
    fitting.setGeometry(40, 30, 530, 810);
    MainWindow::applyZelvoWindowPolicy(fitting);
    EXPECT_EQ(fitting.geometry(), QRect(40, 30, 530, 810));
    EXPECT_FALSE(fitting.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

}  // namespace
}  // namespace zelvo
