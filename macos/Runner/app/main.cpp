// The Zelvo VPN program: starts the application, lets AppDelegate build the window that runs App,
// and runs until told to quit (closing the window does not end it). A second launch only asks the
// running program to show its window.
#include <QApplication>

#include "engine/core/logger.h"
#include "macos/Runner/app/app_delegate.h"
#include "macos/Runner/app/single_instance.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zelvo::SingleInstance instance;
    if (instance.askRunningInstanceToReopen()) {
        zelvo::Log::info("main", "Zelvo VPN is already running: asked it to show its window");
        return 0;
    }
    zelvo::AppDelegate delegate;
    instance.listen([&delegate] { delegate.applicationShouldHandleReopen(true); });
    try {
        delegate.launch();
    } catch (...) {
        zelvo::Log::failure("main", "🚨 Start-up failed:", std::current_exception());
        return 1;
    }
    return app.exec();
}
