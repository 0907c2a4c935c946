// The window manager on a real (offscreen) Qt window, and the order of its ready-to-show steps.
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "plugins/qt_window_manager.h"
#include "testing/system_fakes/recording_window_manager.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

WindowOptions fixedWindowOptions() {
    WindowOptions o;
    o.titleBarStyle = TitleBarStyle::normal;
    o.size = WindowSize{530, 810};
    o.center = true;
    o.minimumSize = WindowSize{530, 810};
    o.maximumSize = WindowSize{530, 810};
    o.fullScreen = false;
    o.backgroundColor = WindowColor{0, 0, 0, 0};
    o.skipTaskbar = false;
    o.title = "Zelvo VPN";
    return o;
}

struct EventLog : WindowListener {
    std::vector<WindowEvent> events;
    void onWindowEvent(WindowEvent e) override { events.push_back(e); }
    int count(WindowEvent e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

TEST(WindowManagerTest, ReadyToShowLeavesOddStatesFirstThenAppliesOptionsInOrder) {
    RecordingWindowManager wm;
    wm.fullScreen = wm.maximized = wm.minimized = true;
    bool callbackRan = false;
    runTask(wm.waitUntilReadyToShow(fixedWindowOptions(), [&]() -> QCoro::Task<> {
        callbackRan = true;
        co_return;
    }));
    EXPECT_TRUE(callbackRan);
    EXPECT_EQ(wm.calls(), (std::vector<std::string>{
                              "waitUntilReadyToShow", "setTitleBarStyle(normal, buttons true)", "setFullScreen(false)",
                              "unmaximize", "restore", "setSize(530x810)", "center", "setMinimumSize(530x810)",
                              "setMaximumSize(530x810)", "setFullScreen(false)", "setBackgroundColor(0,0,0,0)",
                              "setSkipTaskbar(false)", "setTitle(Zelvo VPN)"}));
}

TEST(WindowManagerTest, QtWindowEndsFixedAtTheRequestedSizeWithItsTitle) {
    QWidget window;
    window.resize(1000, 1000);
    window.showMaximized();
    QtWindowManager wm(&window);
    wm.ensureInitialized();
    bool callbackRan = false;
    runTask(wm.waitUntilReadyToShow(fixedWindowOptions(), [&]() -> QCoro::Task<> {
        callbackRan = true;
        co_return;
    }));
    wm.setResizable(false);
    wm.setMaximizable(false);
    EXPECT_TRUE(callbackRan);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(530, 810));
    EXPECT_EQ(window.windowTitle(), "Zelvo VPN");
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // Resizing or maximising afterwards has no effect.
    window.resize(900, 400);
    EXPECT_EQ(window.size(), QSize(530, 810));
    wm.show();
    window.showMaximized();
    testing::drainEvents();
    EXPECT_EQ(window.size(), QSize(530, 810));
}

// Bringing the shown window to the front (on top for a moment, then not) keeps its native window: a
// new one would be mapped again, a flicker at every start.
TEST(WindowManagerTest, FlagsOfAShownWindowChangeWithoutANewNativeWindow) {
    QWidget window;
    window.resize(530, 810);
    window.show();
    testing::drainEvents();
    QtWindowManager wm(&window);
    wm.ensureInitialized();
    QPointer<QWindow> handle = window.windowHandle();
    ASSERT_TRUE(handle);
    // The native window: a widget's flags changed while shown make a new one under the same QWindow.
    const WId native = window.winId();
    int nativeWindowsMade = 0;
    struct SurfaceWatch : QObject {
        int* made;
        explicit SurfaceWatch(int* count) : made(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::PlatformSurface &&
                static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
                ++*made;
            return false;
        }
    } watch(&nativeWindowsMade);
    handle->installEventFilter(&watch);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on top" : "not on top");
        wm.setAlwaysOnTop(on);
        testing::drainEvents();
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
        EXPECT_EQ(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), on);
        EXPECT_EQ(window.windowHandle(), handle.data()) << "the native window was made again";
        EXPECT_EQ(window.winId(), native);
        EXPECT_EQ(nativeWindowsMade, 0) << "the native window was made again";
        EXPECT_TRUE(window.isVisible());
    }
    wm.setMaximizable(true);
    testing::drainEvents();
    EXPECT_EQ(window.windowHandle(), handle.data());
    EXPECT_EQ(nativeWindowsMade, 0);
    EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint));
    handle->removeEventFilter(&watch);
}

// The transparent background App asks for once the native window exists leaves that window's
// surface as it was made: a changed one makes X11 build a new native window of another depth at the
// next show after a hide, which the widget's drawing never reaches (a black window after a reopen).
TEST(WindowManagerTest, ATransparentBackgroundLeavesAnExistingNativeWindowsSurfaceAlone) {
    QWidget window;
    QtWindowManager wm(&window);
    runTask(wm.waitUntilReadyToShow(fixedWindowOptions(), []() -> QCoro::Task<> { co_return; }));
    ASSERT_TRUE(window.windowHandle());
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(window.windowHandle()->requestedFormat().hasAlpha());

    // Asked before the native window is made, the window is made with it.
    QWidget early;
    QtWindowManager earlyWm(&early);
    earlyWm.setBackgroundColor(WindowColor{0, 0, 0, 0});
    EXPECT_TRUE(early.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(WindowManagerTest, CloseIsOnlyReportedWhilePreventCloseIsOn) {
    QWidget window;
    QtWindowManager wm(&window);
    EventLog log;
    wm.addListener(&log);
    wm.show();
    ASSERT_TRUE(window.isVisible());

    wm.setPreventClose(true);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(log.count(WindowEvent::close), 1);

    wm.setPreventClose(false);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(log.count(WindowEvent::close), 2);
    wm.removeListener(&log);
}

TEST(WindowManagerTest, DestroyClosesTheWindowAndEndsTheApplication) {
    // The program keeps running when its last window closes; destroy is how it ends.
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget window;
    QtWindowManager wm(&window);
    wm.show();
    wm.setPreventClose(true);
    // Run from inside the application's loop, as the program does; a guard ends the loop otherwise.
    QTimer::singleShot(0, [&] { wm.destroy(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    guard.start(5000);
    const int code = QApplication::exec();
    guard.stop();
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
    EXPECT_EQ(code, 0) << "the application's loop did not end";
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(wm.isPreventClose());
}

TEST(WindowManagerTest, OperationsOnAVanishedWindowFailCleanly) {
    auto* window = new QWidget;
    QtWindowManager wm(window);
    delete window;
    EXPECT_THROW(wm.ensureInitialized(), StateError);
    EXPECT_THROW(wm.show(), StateError);
    EXPECT_THROW(wm.setSize({530, 810}), StateError);
}

}  // namespace
}  // namespace zelvo
