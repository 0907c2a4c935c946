/*
 * Applies start-up options to the window through the virtual operations and passes window events
 * to registered listeners. Both leave the native work to the implementation, which supplies
 * readiness and calls notifyListeners.
 */
#include "engine/platform/window_manager.h"

#include <algorithm>

#include "engine/async/spawn.h"

namespace zelvo {

QCoro::Task<> WindowManager::waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> onReady) {
    co_await waitUntilNativeReady();
    if (options.titleBarStyle) setTitleBarStyle(*options.titleBarStyle, options.windowButtonsVisible);
    // These three states are left before sizing, so that the size applies to a normal window.
    if (isFullScreen()) setFullScreen(false);
    if (isMaximized()) unmaximize();
    if (isMinimized()) restore();
    if (options.size) setSize(*options.size);
    // Follows setSize, so the window is centred at its new size.
    if (options.center) center();
    if (options.minimumSize) setMinimumSize(*options.minimumSize);
    if (options.maximumSize) setMaximumSize(*options.maximumSize);
    if (options.fullScreen) setFullScreen(*options.fullScreen);
    if (options.backgroundColor) setBackgroundColor(*options.backgroundColor);
    if (options.skipTaskbar) setSkipTaskbar(*options.skipTaskbar);
    if (options.title) setTitle(*options.title);
    if (options.alwaysOnTop) setAlwaysOnTop(*options.alwaysOnTop);
    if (onReady) spawn(std::move(onReady), "WindowManager.onReadyToShow");
}

void WindowManager::addListener(WindowListener* listener) {
    // Null and repeated listeners are ignored, so each is told once per event.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void WindowManager::removeListener(WindowListener* listener) { std::erase(listeners_, listener); }

void WindowManager::notifyListeners(WindowEvent event) {
    // A listener may remove itself (or another) while being told.
    const auto targets = listeners_;
    for (auto* listener : targets) {
        // Skips a listener removed earlier in this round, which may already be destroyed; one
        // added meanwhile waits for the next event.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        try {
            listener->onWindowEvent(event);
        } catch (...) {
            // One listener's exception is reported here and the rest are still told.
            reportUncaughtError(std::current_exception(), "WindowManager listener");
        }
    }
}

}  // namespace zelvo
