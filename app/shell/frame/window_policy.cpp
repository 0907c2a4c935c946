/*
 * Describes the main window and brings it to the screen. The same size constant feeds both the
 * initial options and the later policy, so the two cannot drift apart. On the ready callback the
 * policy is applied first, and the window is then restored if minimised, shown and focused.
 */
#include "app/shell/frame/window_policy.h"

#include "engine/async/scheduler.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {
constexpr const char* kTag = "ZelvoVpnApp";
}

WindowOptions initialWindowOptions() {
    WindowOptions options;
    options.titleBarStyle = TitleBarStyle::normal;
    options.windowButtonsVisible = true;
    options.size = kMainWindowSize;
    options.center = true;
    options.minimumSize = kMainWindowSize;
    options.maximumSize = kMainWindowSize;
    options.fullScreen = false;
    options.backgroundColor = WindowColor{0, 0, 0, 0};
    options.skipTaskbar = false;
    options.title = "Zelvo VPN";
    return options;
}

QCoro::Task<> applyWindowPolicy(WindowManager& windowManager) {
    try {
        // Full screen and maximised states are left before the size is set, so the fixed size
        // applies to a normal window.
        windowManager.setFullScreen(false);
        windowManager.unmaximize();
        windowManager.setSize(kMainWindowSize);
        windowManager.setMinimumSize(kMainWindowSize);
        windowManager.setMaximumSize(kMainWindowSize);
        windowManager.setResizable(false);
        windowManager.setMaximizable(false);
    } catch (...) {
        Log::write({kTag, LogLevel::Warning, "⚠️ Could not apply the fixed window policy:",
                    describe(std::current_exception()).textForm, {}});
    }
    co_return;
}

QCoro::Task<> onWindowReadyToShow(WindowManager& windowManager, Scheduler& scheduler) {
    Log::info(kTag, "🪟 Window ready, showing...");
    // Errors inside the policy are caught there, so a window that could not be fixed in size is
    // still shown.
    co_await applyWindowPolicy(windowManager);
    if (windowManager.isMinimized()) windowManager.restore();
    windowManager.show();
    windowManager.focus();
    windowManager.setSkipTaskbar(false);
    windowManager.setAlwaysOnTop(true);
    // The coroutine is suspended here holding references, so the window manager and the scheduler
    // must outlive the wait.
    co_await scheduler.sleep(std::chrono::milliseconds(100));
    windowManager.setAlwaysOnTop(false);
    Log::info(kTag, "✅ Window shown successfully");
}

}  // namespace zelvo
