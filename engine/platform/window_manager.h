// The desktop window manager: every operation App applies to its one main window. The program gives
// App an implementation on its real window; tests use a recording one. Operations run on the main
// thread and fail by throwing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace zelvo {

struct WindowSize {
    double width = 0;
    double height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowColor {
    int alpha = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const WindowColor&) const = default;
};

enum class TitleBarStyle { normal, hidden };

// Options applied once the native window is ready; an option left empty is not applied.
struct WindowOptions {
    std::optional<TitleBarStyle> titleBarStyle;
    bool windowButtonsVisible = true;
    std::optional<WindowSize> size;
    bool center = false;
    std::optional<WindowSize> minimumSize;
    std::optional<WindowSize> maximumSize;
    std::optional<bool> fullScreen;
    std::optional<WindowColor> backgroundColor;
    std::optional<bool> skipTaskbar;
    std::optional<std::string> title;
    std::optional<bool> alwaysOnTop;
};

enum class WindowEvent {
    close, focus, blur, maximize, unmaximize, minimize, restore, resize, resized, move, moved,
    enterFullScreen, leaveFullScreen, docked, undocked
};

class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowEvent(WindowEvent event) = 0;
};

class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Binds to the window; StateError when there is none.
    virtual void ensureInitialized() = 0;

    // Waits until the native window is ready, applies `options` in a fixed order (title-bar style;
    // out of full screen, maximised and minimised; size; centre; minimum then maximum size; full
    // screen; background; skip-taskbar; title; always-on-top), then starts `onReady` without waiting
    // for it: a failure of `onReady` goes to the uncaught-error handler.
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> onReady);

    virtual void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isMaximized() const = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    virtual void setSize(WindowSize size) = 0;
    // Centres on the visible area of the screen under the mouse pointer, else the primary screen.
    virtual void center() = 0;
    virtual void setMinimumSize(WindowSize size) = 0;
    virtual void setMaximumSize(WindowSize size) = 0;
    virtual void setResizable(bool on) = 0;
    virtual void setMaximizable(bool on) = 0;
    virtual void setBackgroundColor(WindowColor color) = 0;
    virtual void setSkipTaskbar(bool on) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual bool isVisible() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    // With prevent-close on, a close request only reaches the listeners; the window stays.
    virtual void setPreventClose(bool on) = 0;
    virtual bool isPreventClose() const = 0;
    // Turns prevent-close off, closes the window for good and ends the application.
    virtual void destroy() = 0;

    // Listeners are not owned; remove one before it dies.
    void addListener(WindowListener* listener);
    void removeListener(WindowListener* listener);

protected:
    // Completes once the native window exists and can take the calls above.
    virtual QCoro::Task<> waitUntilNativeReady() = 0;
    void notifyListeners(WindowEvent event);

private:
    std::vector<WindowListener*> listeners_;
};

}  // namespace zelvo
