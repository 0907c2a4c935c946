/*
 * Stands in for the real window by logging each overridden call through record() and then updating
 * plain state fields, which the getters read back. The log entry comes before the state change, so
 * a call told to fail is still logged but leaves the window as it was. requestClose() plays the
 * outside world instead: it skips the log and goes to the listeners.
 */
#include "testing/system_fakes/recording_window_manager.h"

#include <QString>

#include "engine/core/errors.h"

namespace zelvo {
namespace {
std::string flag(bool on) { return on ? "true" : "false"; }
// QString::number writes whole sides without decimals, so 800 by 600 becomes "800x600".
std::string sizeText(WindowSize s) {
    return QString::number(s.width).toStdString() + "x" + QString::number(s.height).toStdString();
}
}  // namespace

void RecordingWindowManager::record(const std::string& call, const std::string& argument) const {
    // An empty argument drops the parentheses, so setTitle("") is logged as plain "setTitle".
    // Failures match the bare name: failOn("setSize") hits every size.
    calls_.push_back(argument.empty() ? call : call + "(" + argument + ")");
    if (failing_.count(call)) throw PlatformError("window_manager_error", call + " failed");
}

QCoro::Task<> RecordingWindowManager::waitUntilNativeReady() {
    // The logged name differs from the method's, so failOn() needs "waitUntilReadyToShow". A throw
    // here is kept in the task and reaches whoever awaits it.
    record("waitUntilReadyToShow");
    co_return;
}

void RecordingWindowManager::ensureInitialized() { record("ensureInitialized"); }

void RecordingWindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) {
    // Hidden without buttons reads "setTitleBarStyle(hidden, buttons false)"; the style is kept
    // only in the log.
    record("setTitleBarStyle", std::string(style == TitleBarStyle::normal ? "normal" : "hidden") + ", buttons " +
                                   flag(windowButtonsVisible));
}

void RecordingWindowManager::setFullScreen(bool on) {
    record("setFullScreen", flag(on));
    fullScreen = on;
}

void RecordingWindowManager::unmaximize() {
    record("unmaximize");
    maximized = false;
}

void RecordingWindowManager::restore() {
    record("restore");
    minimized = false;
}

void RecordingWindowManager::setSize(WindowSize s) {
    record("setSize", sizeText(s));
    size = s;
}

void RecordingWindowManager::center() { record("center"); }

void RecordingWindowManager::setMinimumSize(WindowSize s) {
    record("setMinimumSize", sizeText(s));
    minimumSize = s;
}

void RecordingWindowManager::setMaximumSize(WindowSize s) {
    record("setMaximumSize", sizeText(s));
    maximumSize = s;
}

void RecordingWindowManager::setResizable(bool on) {
    record("setResizable", flag(on));
    resizable = on;
}

void RecordingWindowManager::setMaximizable(bool on) {
    record("setMaximizable", flag(on));
    maximizable = on;
}

void RecordingWindowManager::setBackgroundColor(WindowColor c) {
    // Alpha comes first in the text, and no field holds the colour.
    record("setBackgroundColor", std::to_string(c.alpha) + "," + std::to_string(c.red) + "," +
                                     std::to_string(c.green) + "," + std::to_string(c.blue));
}

void RecordingWindowManager::setSkipTaskbar(bool on) {
    record("setSkipTaskbar", flag(on));
    skipTaskbar = on;
}

void RecordingWindowManager::setTitle(const std::string& t) {
    record("setTitle", t);
    title = t;
}

void RecordingWindowManager::setAlwaysOnTop(bool on) {
    record("setAlwaysOnTop", flag(on));
    alwaysOnTop = on;
}

void RecordingWindowManager::show() {
    record("show");
    // Showing also ends the minimized state, but leaves maximized and full screen alone.
    minimized = false;
    visible = true;
}

void RecordingWindowManager::hide() {
    record("hide");
    visible = false;
}

void RecordingWindowManager::focus() {
    record("focus");
    focused = true;
}

void RecordingWindowManager::setPreventClose(bool on) {
    record("setPreventClose", flag(on));
    preventClose_ = on;
}

bool RecordingWindowManager::isPreventClose() const {
    // Unlike the other state queries, this one is logged and can be made to fail, which is why
    // record() is const and the log mutable.
    record("isPreventClose");
    return preventClose_;
}

void RecordingWindowManager::destroy() {
    record("destroy");
    preventClose_ = false;
    visible = false;
    destroyed = true;
}

void RecordingWindowManager::requestClose() {
    notifyListeners(WindowEvent::close);
    // Read after the listeners are notified, so a listener that changes prevent-close during that
    // call decides the outcome. The window is only hidden; destroyed stays false.
    if (!preventClose_) visible = false;
}

}  // namespace zelvo
