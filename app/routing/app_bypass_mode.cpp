/*
 * Translates the routing enumerations to and from text and holds the fixed capability record for
 * macOS. The mode names are what gets stored and sent, so appBypassModeName and
 * appBypassModeFromName must change together, or saved choices would read back as disabled.
 */
#include "app/routing/app_bypass_mode.h"

namespace zelvo {

std::string appBypassModeName(AppBypassMode mode) {
    switch (mode) {
        case AppBypassMode::bypassSelected: return "bypassSelected";
        case AppBypassMode::vpnOnlySelected: return "vpnOnlySelected";
        // Falls through to the final return, which also covers a value outside the enumerators.
        case AppBypassMode::disabled: break;
    }
    return "disabled";
}

std::string appBypassModeDebugText(AppBypassMode mode) { return "AppBypassMode." + appBypassModeName(mode); }

AppBypassMode appBypassModeFromName(std::string_view name) {
    if (name == "bypassSelected") return AppBypassMode::bypassSelected;
    if (name == "vpnOnlySelected") return AppBypassMode::vpnOnlySelected;
    return AppBypassMode::disabled;
}

std::string appBypassPlatformName(AppBypassPlatform platform) {
    switch (platform) {
        case AppBypassPlatform::android: return "android";
        case AppBypassPlatform::ios: return "ios";
        case AppBypassPlatform::windows: return "windows";
        case AppBypassPlatform::linux: return "linux";
        case AppBypassPlatform::macos: break;
    }
    return "macos";
}

std::string appBypassPlatformText(AppBypassPlatform platform) {
    return "AppBypassPlatform." + appBypassPlatformName(platform);
}

std::string appBypassBackendText(AppBypassBackend) { return "AppBypassBackend.macosTransparentProxyAppIdentity"; }

const AppBypassCapabilities& AppBypassCapabilities::macos() {
    // Built once, on the first call, and alive until the program ends, so callers may keep the
    // reference. The values are positional and must follow the field order in the struct: the five
    // flags are all bool, so a swapped pair would still compile.
    static const AppBypassCapabilities caps{
        AppBypassPlatform::macos,
        AppBypassBackend::macosTransparentProxyAppIdentity,
        true,
        true,
        true,
        false,
        false,
        "macOS uses packet tunnel app rules for VPN-only selected apps and transparent proxy flow identity for "
        "everything except selected apps.",
    };
    return caps;
}

bool AppBypassSupport::supportsMode(AppBypassMode) { return true; }

}  // namespace zelvo
