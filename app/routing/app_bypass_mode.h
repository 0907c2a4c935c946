// The enumerations of per-application routing and the platform's capability record.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

// Stored and sent by the value name ("disabled", "bypassSelected", "vpnOnlySelected").
enum class AppBypassMode { disabled, bypassSelected, vpnOnlySelected };

enum class AppBypassPlatform { android, ios, macos, windows, linux };

enum class AppBypassBackend { macosTransparentProxyAppIdentity };

std::string appBypassModeName(AppBypassMode mode);
// "AppBypassMode.bypassSelected"
std::string appBypassModeDebugText(AppBypassMode mode);
// Exact and case-sensitive; anything unknown (or missing) reads as disabled.
AppBypassMode appBypassModeFromName(std::string_view name);

std::string appBypassPlatformName(AppBypassPlatform platform);
// "AppBypassPlatform.macos", the form used inside messages.
std::string appBypassPlatformText(AppBypassPlatform platform);

std::string appBypassBackendText(AppBypassBackend backend);

struct AppBypassCapabilities {
    AppBypassPlatform platform;
    AppBypassBackend backend;
    bool appBypassSupported;
    bool supportsVpnOnlySelected;
    bool supportsBypassSelected;
    bool requiresPrivilegedHelper;
    bool requiresManagedDeployment;
    std::string note;

    static const AppBypassCapabilities& macos();
};

class AppBypassSupport {
public:
    // Every mode is supported on macOS; callers still ask before they apply a mode.
    static bool supportsMode(AppBypassMode mode);
};

}  // namespace zelvo
