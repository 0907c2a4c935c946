// The platform seams of one running app: time, timers, the channel messenger, the stores, the API
// endpoint, processes and links. The program builds one from its plugins and installs it before App
// starts; tests build their own with fakes and install it for the length of a test.
#pragma once

#include <memory>

#include "engine/core/settings.h"

namespace zelvo {

class Clock;
class Scheduler;
class BinaryMessenger;
class PreferenceStore;
class SecureStore;
class ProcessRunner;
class UrlOpener;
class WindowManager;

struct AppContext {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<BinaryMessenger> messenger;  // App's side of the channels
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<ProcessRunner> processRunner;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<WindowManager> windowManager;  // the program's main window
    RuntimeSettings settings;  // API host, port, trust roots and the other hosts
    BuildSettings build = BuildSettings::current();

    // The installed context; StateError when none is installed.
    static AppContext& current();
    static bool isInstalled();
    // Installs `context` process-wide, replacing any earlier one.
    static void install(std::shared_ptr<AppContext> context);
    static void uninstall();
};

}  // namespace zelvo
