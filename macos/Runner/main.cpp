// The Zelvo VPN program: starts the application, lets AppDelegate build the window that runs App,
// and runs until told to quit (closing the window does not end it).
#include <QApplication>

#include "engine/core/logger.h"
#include "macos/Runner/app_delegate.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zelvo::AppDelegate delegate;
    try {
        delegate.launch();
    } catch (...) {
        zelvo::Log::failure("main", "🚨 Start-up failed:", std::current_exception());
        return 1;
    }
    return app.exec();
}
