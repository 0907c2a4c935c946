/*
 * Starts the native side of the program and keeps track of the window that a reopen brings back.
 * launch fills an AppContext, hands it to a new MainWindow and then lets
 * applicationDidFinishLaunching cache a window in mainAppWindow_. A reopen goes through
 * showMainWindow, which asks resolveMainWindow: the cache answers first and is filled again when
 * it is empty.
 */
#include "macos/Runner/app_delegate.h"

#include <QApplication>
#include <QWidget>

#include "engine/async/qt_scheduler.h"
#include "engine/async/system_clock.h"
#include "engine/core/app_context.h"
#include "macos/Runner/main_window.h"

namespace zelvo {
namespace {
// Qt keeps no order of top-level windows; the program's own window is the one that counts.
QWidget* firstMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(w)) return w;
    return nullptr;
}
}  // namespace

AppDelegate::AppDelegate(std::string appLibraryPath, QObject* parent)
    : QObject(parent), logger_("AppDelegate"), appLibraryPath_(std::move(appLibraryPath)) {}

// Defined here because the header only declares MainWindow, and unique_ptr needs the complete type
// to delete it.
AppDelegate::~AppDelegate() = default;

void AppDelegate::launch() {
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    auto context = std::make_shared<AppContext>();
    context->settings = RuntimeSettings::fromEnvironment();
    context->clock = std::make_shared<SystemClock>();
    context->scheduler = std::make_shared<QtScheduler>();
    window_ = std::make_unique<MainWindow>(std::move(context), appLibraryPath_);
    // Comes after the window is built, since the fallback search goes through the existing
    // top-level windows, hidden ones included.
    applicationDidFinishLaunching();
}

void AppDelegate::applicationDidFinishLaunching() {
    logger_.info("🟢 applicationDidFinishLaunching called");
    QWidget* main = QApplication::activeWindow();
    mainAppWindow_ = main ? main : firstMainWindow();
    // The VPN and tray channels are set up a second time here once they exist.
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    showMainWindow();
    return true;
}

bool AppDelegate::showMainWindow() {
    QWidget* window = resolveMainWindow();
    if (!window) {
        logger_.error("❌ Could not resolve main window for reopen");
        return false;
    }
    // Clears the minimised flag alone; the other state flags stay as they are.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

QWidget* AppDelegate::resolveMainWindow() {
    // The QPointer turns null when its widget is destroyed, so a window that is gone is looked up
    // anew.
    if (mainAppWindow_) return mainAppWindow_;
    if (QWidget* active = QApplication::activeWindow()) {
        mainAppWindow_ = active;
        return active;
    }
    mainAppWindow_ = firstMainWindow();
    return mainAppWindow_;
}

}  // namespace zelvo
