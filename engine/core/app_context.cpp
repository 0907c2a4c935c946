/*
 * Holds the one process-wide context and fills a context with the services that plugins published.
 * assemble() only returns its result; current() throws until install() has put a context in the
 * slot.
 */
#include "engine/core/app_context.h"

#include "engine/core/errors.h"
#include "engine/host/plugin_registry.h"
#include "engine/platform/directories.h"
#include "engine/platform/file_dialogs.h"
#include "engine/platform/in_app_purchases.h"
#include "engine/platform/platform_service.h"
#include "engine/platform/plugin_keys.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/push_messaging.h"
#include "engine/platform/screens.h"
#include "engine/platform/secure_store.h"
#include "engine/platform/system_tray.h"
#include "engine/platform/time_zone.h"
#include "engine/platform/url_opener.h"
#include "engine/platform/window_manager.h"

namespace zelvo {
namespace {
std::shared_ptr<AppContext>& slot() {
    static std::shared_ptr<AppContext> context;
    return context;
}

// T comes from the field, so the type asked of the registry matches the pointer that stores it. A
// field already set is not looked up.
template <class T>
void take(std::shared_ptr<T>& into, const PluginRegistry& registry, const char* key) {
    if (!into) into = registry.service<T>(key);
}
}  // namespace

std::shared_ptr<AppContext> AppContext::assemble(std::shared_ptr<AppContext> base, const PluginRegistry& registry,
                                                 std::shared_ptr<BinaryMessenger> appMessenger) {
    namespace keys = plugin_keys;
    // A given base is filled in place, so its other holders see the services too.
    auto context = base ? std::move(base) : std::make_shared<AppContext>();
    // Replaces the base's messenger, unlike the services below, which keep what is set.
    context->messenger = std::move(appMessenger);
    take(context->windowManager, registry, keys::kWindowManager);
    take(context->preferences, registry, keys::kPreferenceStore);
    take(context->secureStore, registry, keys::kSecureStore);
    take(context->urlOpener, registry, keys::kUrlOpener);
    take(context->fileDialogs, registry, keys::kFileDialogs);
    take(context->directories, registry, keys::kDirectories);
    take(context->screens, registry, keys::kScreens);
    take(context->timeZone, registry, keys::kTimeZone);
    take(context->systemTray, registry, keys::kSystemTray);
    take(context->analytics, registry, keys::kAnalytics);
    take(context->cloudCore, registry, keys::kCloudCore);
    take(context->pushMessaging, registry, keys::kPushMessaging);
    // Same key as the line above, but asked for as the type of this field.
    take(context->push, registry, keys::kPushMessaging);
    take(context->googleSignIn, registry, keys::kGoogleSignIn);
    take(context->appleSignIn, registry, keys::kAppleSignIn);
    take(context->storePurchase, registry, keys::kStorePurchase);
    take(context->inAppPurchases, registry, keys::kStorePurchase);
    take(context->webView, registry, keys::kWebView);
    return context;
}

// The reference lasts only while something owns the context, so do not keep it across install() or
// uninstall().
AppContext& AppContext::current() {
    if (!slot()) throw StateError("no AppContext installed");
    return *slot();
}

bool AppContext::isInstalled() { return slot() != nullptr; }

// Installing null has the effect of uninstall().
void AppContext::install(std::shared_ptr<AppContext> context) { slot() = std::move(context); }

// Drops only the slot's share; other holders keep the context alive.
void AppContext::uninstall() { slot().reset(); }

}  // namespace zelvo
