// The Zelvo VPN program: starts the application, lets AppDelegate build the window that runs App,
// and runs until told to quit (closing the window does not end it). A second launch only asks the
// running program to show its window; when that program does not answer, the launch says so and ends.
// A start-up that fails says why and ends with exit code 1.
#include <optional>
#include <string>

#include <QApplication>
#include <QPointer>

#include "engine/core/app_context.h"
#include "engine/core/logger.h"
#include "engine/core/singleton.h"
#include "macos/Runner/app/app_delegate.h"
#include "macos/Runner/app/single_instance.h"
#include "macos/Runner/app/start_up_notice.h"
#include "macos/system/services/system_services.h"

namespace {

// The process-wide services hold Qt objects (the tray's icon, sockets, timers): they go while the
// application object is still there, never in the exit handlers that run after it.
void releaseProcessWideServices() {
    zelvo::Singletons::resetAll();
    zelvo::AppContext::uninstall();
    zelvo::system::SystemServices::uninstall();
}

int runProgram() {
    zelvo::SingleInstance instance;
    switch (instance.askRunningInstanceToReopen()) {
        case zelvo::SingleInstance::Running::reopened:
            zelvo::Log::info("main", "Zelvo VPN is already running: asked it to show its window");
            return 0;
        case zelvo::SingleInstance::Running::notAnswering:
            zelvo::Log::warning("main", "Zelvo VPN is already running but does not answer: not starting a second one");
            zelvo::tellTheUser(zelvo::runningProgramDoesNotAnswerText(zelvo::systemLanguage()));
            return 1;
        case zelvo::SingleInstance::Running::none:
            break;
    }
    std::optional<std::string> failure;
    {
        zelvo::StartUpFailureWatch watch;
        zelvo::AppDelegate delegate;
        // A later launch may knock while a failed start-up is still saying so: the delegate is gone then.
        instance.listen([delegate = QPointer<zelvo::AppDelegate>(&delegate)] {
            if (delegate) delegate->applicationShouldHandleReopen(true);
        });
        try {
            delegate.launch();
        } catch (...) {
            // A refusal of App's is in the log already, with its reason; the loader's word that no
            // root view came back would only say it again.
            if (!watch.appRefused()) zelvo::Log::failure("main", "🚨 Start-up failed:", std::current_exception());
            failure = watch.reasonFor(std::current_exception());
        }
        if (!failure) return QApplication::exec();
    }
    // Nothing of the half-started program (its tray icon) stays beside the message.
    releaseProcessWideServices();
    zelvo::tellTheUser(zelvo::startUpFailedText(zelvo::systemLanguage()), QString::fromStdString(*failure));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int code = runProgram();
    releaseProcessWideServices();
    return code;
}
