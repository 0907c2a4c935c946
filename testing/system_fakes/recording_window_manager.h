// A window manager without a window: it keeps the window's state, records every call in order and
// can be told to fail a named call. For tests of the code that drives the window.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/platform/window_manager.h"

namespace zelvo {

class RecordingWindowManager : public WindowManager {
public:
    // The calls so far, e.g. "setSize(530x810)", "setAlwaysOnTop(true)", "show".
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The named call (the text before any "(") throws a PlatformError from now on.
    void failOn(const std::string& call) { failing_.insert(call); }

    // The user (or the system) asks to close the window: the listeners hear it, and the window goes
    // away unless prevent-close is on.
    void requestClose();

    // State, as a real window would have it.
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    bool visible = false;
    bool focused = false;
    bool alwaysOnTop = false;
    bool resizable = true;
    bool maximizable = true;
    bool skipTaskbar = false;
    bool destroyed = false;
    std::string title;
    WindowSize size{800, 600};
    std::optional<WindowSize> minimumSize;
    std::optional<WindowSize> maximumSize;

    void ensureInitialized() override;
    void setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) override;
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override;
    bool isMaximized() const override { return maximized; }
    void unmaximize() override;
    bool isMinimized() const override { return minimized; }
    void restore() override;
    void setSize(WindowSize size) override;
    void center() override;
    void setMinimumSize(WindowSize size) override;
    void setMaximumSize(WindowSize size) override;
    void setResizable(bool on) override;
    void setMaximizable(bool on) override;
    void setBackgroundColor(WindowColor color) override;
    void setSkipTaskbar(bool on) override;
    void setTitle(const std::string& title) override;
    void setAlwaysOnTop(bool on) override;
    bool isVisible() const override { return visible; }
    void show() override;
    void hide() override;
    void focus() override;
    void setPreventClose(bool on) override;
    bool isPreventClose() const override;
    void destroy() override;

protected:
    QCoro::Task<> waitUntilNativeReady() override;

private:
    void record(const std::string& call, const std::string& argument = {}) const;

    mutable std::vector<std::string> calls_;
    std::set<std::string> failing_;
    bool preventClose_ = false;
};

}  // namespace zelvo
