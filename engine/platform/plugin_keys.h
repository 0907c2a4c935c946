// The keys under which the program registers its sixteen platform plugins, and under which App's
// context finds their services.
#pragma once

namespace zelvo::plugin_keys {

// PluginRegistry compares keys as exact strings, so registration and lookup must use the same
// constant: a service asked for under an unregistered key comes back null, not as an error. Values
// must also stay distinct, because a second plugin with the same key would get the first one's
// registrar, and publishing the same type there would replace the first service.
inline constexpr const char* kFileDialogs = "FileDialogsPlugin";
inline constexpr const char* kAnalytics = "AnalyticsPlugin";
inline constexpr const char* kCloudCore = "CloudCorePlugin";
inline constexpr const char* kPushMessaging = "PushMessagingPlugin";
inline constexpr const char* kSecureStore = "SecureStorePlugin";
inline constexpr const char* kTimeZone = "TimeZonePlugin";
inline constexpr const char* kGoogleSignIn = "GoogleSignInPlugin";
inline constexpr const char* kStorePurchase = "StorePurchasePlugin";
inline constexpr const char* kDirectories = "DirectoriesPlugin";
inline constexpr const char* kScreens = "ScreensPlugin";
inline constexpr const char* kPreferenceStore = "PreferenceStorePlugin";
inline constexpr const char* kAppleSignIn = "AppleSignInPlugin";
inline constexpr const char* kSystemTray = "SystemTrayPlugin";
inline constexpr const char* kUrlOpener = "UrlOpenerPlugin";
inline constexpr const char* kWebView = "WebViewPlugin";
inline constexpr const char* kWindowManager = "WindowManagerPlugin";

}  // namespace zelvo::plugin_keys
