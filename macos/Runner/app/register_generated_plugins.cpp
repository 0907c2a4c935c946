/*
 * Holds the table of platform plugins and runs through it to register each one. A row pairs a key
 * with a function that creates a service and publishes it under an interface type. Simple rows get
 * that function from standIn or plain; rows that need the window, a wrapped store, a file path or
 * two services spell out their own. The table is built once and shared, but the services are
 * created anew each time registerGeneratedPlugins runs.
 */
#include "macos/Runner/app/register_generated_plugins.h"

#include <functional>

#include "engine/host/plugin_registry.h"
#include "plugins/desktop_url_opener.h"
#include "plugins/directories_plugin.h"
#include "plugins/file_dialogs_plugin.h"
#include "plugins/in_app_purchases_stand_in.h"
#include "plugins/keychain_secure_store.h"
#include "plugins/local_cloud_core_plugin.h"
#include "plugins/memory_fallback_secure_store.h"
#include "plugins/push_messaging_stand_in.h"
#include "plugins/qsettings_preference_store.h"
#include "plugins/qt_window_manager.h"
#include "plugins/recording_analytics_plugin.h"
#include "plugins/screens_plugin.h"
#include "plugins/stand_in_plugin.h"
#include "plugins/system_tray_plugin.h"
#include "plugins/time_zone_plugin.h"

namespace zelvo {
namespace {

using Register = std::function<void(PluginRegistrar&, QWidget* window)>;

// The returned function keeps the pointer, not a copy of the text, so kind must live as long as
// the table; the string literals passed below do.
Register standIn(const char* kind) {
    return [kind](PluginRegistrar& registrar, QWidget*) { registrar.publish<PlatformService>(std::make_shared<StandInPlugin>(kind)); };
}

// Interface is the type the service is published under, Plugin the class that is created, which
// must be default-constructible. For example, plain<TimeZone, TimeZonePlugin>() gives a function
// that makes a TimeZonePlugin and publishes it as TimeZone. Nothing is created until that function
// runs.
template <class Interface, class Plugin>
Register plain() {
    return [](PluginRegistrar& registrar, QWidget*) {
        registrar.publish<Interface>(std::make_shared<Plugin>());
    };
}

// The key selects the registrar that registerWith receives, so a row that publishes two services
// puts both on the same registrar.
struct PluginEntry {
    const char* key;
    Register registerWith;
};

const std::vector<PluginEntry>& generatedPlugins() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The order of the rows is the order of registration.
    static const std::vector<PluginEntry> plugins = {
        {"FileDialogsPlugin",
         [](PluginRegistrar& r, QWidget* window) { r.publish<FileDialogs>(std::make_shared<FileDialogsPlugin>(window)); }},
        // Analytics and its cloud core keep what they are told in memory: nothing leaves the machine.
        {"AnalyticsPlugin", plain<PlatformService, RecordingAnalyticsPlugin>()},
        {"CloudCorePlugin", plain<PlatformService, LocalCloudCorePlugin>()},
        {"PushMessagingPlugin",
         [](PluginRegistrar& r, QWidget* window) {
             standIn("Push messaging")(r, window);
             r.publish<PushMessaging>(std::make_shared<PushMessagingStandIn>());
         }},
        {"SecureStorePlugin",
         [](PluginRegistrar& r, QWidget*) {
             // Without a reachable keyring the session stays in memory only, never in a plain file.
             r.publish<SecureStore>(
                 std::make_shared<MemoryFallbackSecureStore>(std::make_shared<KeychainSecureStore>()));
         }},
        {"TimeZonePlugin", plain<TimeZone, TimeZonePlugin>()},
        {"GoogleSignInPlugin", standIn("Google sign-in")},
        {"StorePurchasePlugin",
         [](PluginRegistrar& r, QWidget* window) {
             standIn("App Store purchase")(r, window);
             r.publish<InAppPurchaseService>(std::make_shared<InAppPurchasesStandIn>());
         }},
        {"DirectoriesPlugin", plain<Directories, DirectoriesPlugin>()},
        {"ScreensPlugin", plain<Screens, ScreensPlugin>()},
        {"PreferenceStorePlugin",
         [](PluginRegistrar& r, QWidget*) {
             // The default path is worked out when the row runs, not when the table is built.
             r.publish<PreferenceStore>(
                 std::make_shared<QSettingsPreferenceStore>(QSettingsPreferenceStore::defaultFilePath()));
         }},
        {"AppleSignInPlugin", standIn("Sign in with Apple")},
        {"SystemTrayPlugin", plain<SystemTray, SystemTrayPlugin>()},
        {"UrlOpenerPlugin", plain<UrlOpener, DesktopUrlOpener>()},
        {"WebViewPlugin", standIn("The web view")},
        {"WindowManagerPlugin",
         [](PluginRegistrar& r, QWidget* window) {
             // Without a window the plugin publishes nothing; App then fails its start clearly.
             if (window) r.publish<WindowManager>(std::make_shared<QtWindowManager>(window));
         }},
    };
    return plugins;
}

}  // namespace

// With a null mainWindow the rows still run in order and each key still gets its registrar; the
// window manager row then leaves its own without a service.
void registerGeneratedPlugins(PluginRegistry& registry, QWidget* mainWindow, const system::SystemServices&) {
    // No plugin reaches a system service yet; those that come (the installed-applications list) take
    // theirs from `services`, never from a choice of their own.
    for (const PluginEntry& plugin : generatedPlugins()) plugin.registerWith(registry.registrarForPlugin(plugin.key), mainWindow);
}

}  // namespace zelvo
