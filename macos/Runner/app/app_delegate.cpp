/*
 * Builds the program's context and main window at launch, and brings that window back when asked.
 * launch prepares the context and installs the system services before it constructs the
 * MainWindow, because that constructor uses both. It then runs applicationDidFinishLaunching,
 * which caches the window in mainAppWindow_ and calls the VPN and tray set-ups on its engine's
 * messenger. Later reopen requests go through showMainWindow, which takes its window from
 * resolveMainWindow and so from the same cache.
 */
#include "macos/Runner/app/app_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include "engine/async/qt_scheduler.h"
#include "engine/async/system_clock.h"
#include "engine/core/app_context.h"
#include "macos/Runner/tray/tray_manager.h"
#include "plugins/qt_process_runner.h"

namespace zelvo {
namespace {

// Qt keeps no order of top-level windows: the first plain window found stands for the list's first.
QWidget* firstWindow() {
    // A MainWindow wins wherever it stands in the list. Only without one does the second pass take
    // a window whose type is exactly Qt::Window, which leaves out dialogs, popups and tool
    // windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(w)) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Window) return w;
    return nullptr;
}

std::string describe(const QWidget* window) {
    if (!window) return "nil";
    return std::string(window->metaObject()->className()) + "(" + window->objectName().toStdString() + ")";
}

MainWindow* hostOf(QWidget* window) { return qobject_cast<MainWindow*>(window); }

}  // namespace

AppDelegate::AppDelegate(std::string appLibraryPath, NativeChannels channels,
                         std::shared_ptr<system::SystemServices> services, QObject* parent)
    : QObject(parent), logger_("AppDelegate"), appLibraryPath_(std::move(appLibraryPath)),
      channels_(std::move(channels)), services_(std::move(services)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launch() {
    // Qt by default quits when the last visible window closes; false keeps the event loop running
    // so the hidden window can return.
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    auto context = std::make_shared<AppContext>();
    context->clock = std::make_shared<SystemClock>();
    context->scheduler = std::make_shared<QtScheduler>();
    context->processRunner = std::make_shared<QtProcessRunner>();
    // The one place that decides between this machine's system services and others.
    if (!services_)
        services_ = system::SystemServices::forThisMachine(context->scheduler,
                                                           QCoreApplication::applicationFilePath().toStdString());
    // Must come before the window is built: the standard launch-at-startup set-up reads the
    // installed services inside MainWindow's constructor.
    system::SystemServices::install(services_);
    window_ = std::make_unique<MainWindow>(std::move(context), services_, appLibraryPath_, channels_);
    // The tray's window operations go through this delegate.
    if (TrayManager::hasInstance()) TrayManager::shared().setApplicationDelegate(this);
    applicationDidFinishLaunching();
}

void AppDelegate::applicationDidFinishLaunching() {
    logger_.info("🟢 applicationDidFinishLaunching called");
    QWidget* main = QApplication::activeWindow();
    QWidget* first = firstWindow();
    mainAppWindow_ = main ? main : first;
    logger_.info("📌 mainWindow: " + describe(main));
    logger_.info("📌 firstWindow: " + describe(first));

    MainWindow* host = hostOf(main);
    if (!host) host = hostOf(first);
    if (!host) {
        logger_.error("❌ Engine view controller not found: channels not set up");
        return;
    }
    logger_.info("✅ Engine view controller found: setting up channels");
    const auto messenger = host->engineViewController().messenger();
    // Calling an empty std::function throws, so a channel without a set-up is skipped.
    if (channels_.vpn) channels_.vpn(messenger);
    if (channels_.tray) channels_.tray(messenger);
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
    // Clears only the minimized bit and keeps the other state flags.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

QWidget* AppDelegate::resolveMainWindow() {
    // The QPointer turns null when its window is destroyed, so a stale cache falls through to a
    // new search.
    if (mainAppWindow_) return mainAppWindow_;
    if (QWidget* active = QApplication::activeWindow()) {
        mainAppWindow_ = active;
        return active;
    }
    // Unlike firstWindow, this accepts only a MainWindow, so no plain window gets cached here.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (hostOf(w)) {
            mainAppWindow_ = w;
            return w;
        }
    }
    return nullptr;
}

}  // namespace zelvo
