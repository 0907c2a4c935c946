/*
 * Checks the delegate's window life cycle with real Qt widgets: launch builds the window and
 * installs App's context, closing only hides it, and reopening brings back the same object. The
 * delegate is made with its default App library, except in the failure test, which names a path
 * that does not exist. Tests that need a window call launch() first, and TearDown undoes the
 * process-wide state that launch leaves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "macos/Runner/app_delegate.h"
#include "macos/Runner/main_window.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::spinUntil;

// Counts the quit requests that reach the application.
class QuitWatcher : public QObject {
public:
    QuitWatcher() { qApp->installEventFilter(this); }
    ~QuitWatcher() override { qApp->removeEventFilter(this); }
    int quits = 0;

protected:
    // Returning true ends an event's delivery, so a quit is counted but never acted on; the rest
    // pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++quits;
            return true;  // keep the test program running either way
        }
        return false;
    }
};

class AppDelegateTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Destroyed before the context is uninstalled, so the window and the App view in it go
        // while the context still exists.
        delegate.reset();
        AppContext::uninstall();
        QApplication::setQuitOnLastWindowClosed(true);
    }
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
};

TEST_F(AppDelegateTest, LaunchBuildsOneFixedSizeWindowHostingAppWithoutShowingIt) {
    // Starts from the opposite value, so the check after launch cannot pass on a setting left by
    // an earlier test.
    QApplication::setQuitOnLastWindowClosed(true);
    LogCapture log;
    delegate->launch();
    MainWindow* window = delegate->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(log.contains("🟢 applicationDidFinishLaunching called"));

    EXPECT_EQ(window->size(), QSize(530, 810));
    EXPECT_EQ(window->minimumSize(), QSize(530, 810));
    EXPECT_EQ(window->maximumSize(), QSize(530, 810));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // The controller hands out App's root widget; being a descendant of the window is what makes
    // it appear inside it.
    QWidget* appView = window->engineViewController().appRootView();
    ASSERT_NE(appView, nullptr);
    EXPECT_TRUE(window->isAncestorOf(appView));
    EXPECT_EQ(appView->objectName(), "rootView");

    // App runs in the installed context, with its side of the channels and real time.
    ASSERT_TRUE(AppContext::isInstalled());
    EXPECT_EQ(AppContext::current().messenger, window->engineViewController().appMessenger());
    EXPECT_NE(AppContext::current().scheduler, nullptr);
    EXPECT_NE(AppContext::current().clock, nullptr);
    EXPECT_EQ(delegate->resolveMainWindow(), window);
}

TEST_F(AppDelegateTest, ClosingHidesTheWindowAndKeepsRunningAndReopenShowsTheSameWindow) {
    delegate->launch();
    QPointer<MainWindow> window = delegate->mainWindow();
    ASSERT_TRUE(delegate->showMainWindow());
    // Showing a window is asynchronous, so the test waits until it is really on screen before
    // closing it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    QuitWatcher watcher;
    window->close();
    // The null test comes first because the window may be gone, and isVisible() must not be called
    // on it then.
    EXPECT_TRUE(spinUntil([&] { return window.isNull() || !window->isVisible(); }));
    ASSERT_TRUE(window) << "closing never deletes the window";
    drainEvents();
    EXPECT_EQ(watcher.quits, 0);

    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate->resolveMainWindow(), window.data());

    // The second reopen starts from a minimised window, which Qt still counts as visible, hence
    // the true passed to it and the isMinimized() check.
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
    EXPECT_EQ(delegate->resolveMainWindow(), nullptr);
    EXPECT_FALSE(delegate->showMainWindow());
    // True means the request was handled, not that a window appeared: showMainWindow() has just
    // returned false.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(log.contains("❌ Could not resolve main window for reopen"));
}

TEST_F(AppDelegateTest, LaunchFailsClearlyWithoutApp) {
    delegate = std::make_unique<AppDelegate>("/nonexistent/libApp.so");
    try {
        delegate->launch();
        ADD_FAILURE() << "launched without App";
    } catch (const StateError& e) {
        EXPECT_NE(std::string(e.message()).find("cannot load App from /nonexistent/libApp.so"), std::string::npos);
    }
    // The launch that threw must leave no half-built window for a later caller to find.
    EXPECT_EQ(delegate->mainWindow(), nullptr);
}

}  // namespace
}  // namespace zelvo
