// The platform seams of one running app: time, timers, the channel messenger, the stores, the API
// endpoint, processes and links, and every platform plugin's service. The program assembles one from
// its plugin registry (assemble()) and installs it before App starts; tests build their own with
// fakes and install it for the length of a test.
#pragma once

#include <memory>

#include "engine/core/settings.h"

namespace zelvo {

class Clock;
class Scheduler;
class BinaryMessenger;
class PluginRegistry;
class PreferenceStore;
class SecureStore;
class ProcessRunner;
class UrlOpener;
class WindowManager;
class FileDialogs;
class Directories;
class Screens;
class TimeZone;
class SystemTray;
class PlatformService;
class PushMessaging;
class InAppPurchaseService;

struct AppContext {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<BinaryMessenger> messenger;  // App's side of the channels
    std::shared_ptr<ProcessRunner> processRunner;
    RuntimeSettings settings;  // App loads its run-time settings here at start-up
    BuildSettings build = BuildSettings::current();

    // The services of the sixteen registered plugins.
    std::shared_ptr<WindowManager> windowManager;  // the program's main window
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<Directories> directories;
    std::shared_ptr<Screens> screens;
    std::shared_ptr<TimeZone> timeZone;
    std::shared_ptr<SystemTray> systemTray;
    // Services this machine lacks: stand-ins that report "unavailable".
    std::shared_ptr<PlatformService> analytics;
    std::shared_ptr<PlatformService> cloudCore;
    std::shared_ptr<PlatformService> pushMessaging;
    std::shared_ptr<PushMessaging> push;  // the push plugin's messaging service
    std::shared_ptr<PlatformService> googleSignIn;
    std::shared_ptr<PlatformService> appleSignIn;
    std::shared_ptr<PlatformService> storePurchase;
    std::shared_ptr<InAppPurchaseService> inAppPurchases;  // the store-purchase plugin's purchase service
    std::shared_ptr<PlatformService> webView;

    // The one place a running app's context is put together: `base` (what the program chose itself:
    // time, timers, processes) with App's side of the channels and every service the plugins
    // published in `registry`, each under its plugin's key. A service `base` already holds stays.
    static std::shared_ptr<AppContext> assemble(std::shared_ptr<AppContext> base, const PluginRegistry& registry,
                                                std::shared_ptr<BinaryMessenger> appMessenger);

    // The installed context; StateError when none is installed.
    static AppContext& current();
    static bool isInstalled();
    // Installs `context` process-wide, replacing any earlier one.
    static void install(std::shared_ptr<AppContext> context);
    static void uninstall();
};

}  // namespace zelvo
