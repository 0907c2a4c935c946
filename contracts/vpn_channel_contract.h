// The channel "zelvo_vpn/macos" between App and the program: its name, method names and argument and
// answer keys. Both sides include this header, so a renamed key breaks the build, not the call.
#pragma once

namespace zelvo::contracts::vpn_channel {

inline constexpr char kChannel[] = "zelvo_vpn/macos";

namespace method {
inline constexpr char kStartVpn[] = "startVPN";
inline constexpr char kStopVpn[] = "stopVPN";
inline constexpr char kGetVpnStatus[] = "getVPNStatus";
inline constexpr char kGetTrafficStats[] = "getTrafficStats";
inline constexpr char kIsVpnPermissionGranted[] = "isVPNPermissionGranted";
inline constexpr char kListInstalledApps[] = "listInstalledApps";
inline constexpr char kLoadInstalledAppIcon[] = "loadInstalledAppIcon";
}  // namespace method

// startVPN's argument map.
namespace arg {
inline constexpr char kConfigJson[] = "configJson";
inline constexpr char kAppBypassPolicy[] = "appBypassPolicy";
inline constexpr char kKillSwitch[] = "killSwitch";
inline constexpr char kExcludedIpv4Routes[] = "excludedIpv4Routes";
}  // namespace arg

// The per-application policy map (appBypassPolicy).
namespace policy {
inline constexpr char kEnabled[] = "enabled";
inline constexpr char kMode[] = "mode";
inline constexpr char kApps[] = "apps";
inline constexpr char kModeBypassSelected[] = "bypassSelected";
inline constexpr char kModeVpnOnlySelected[] = "vpnOnlySelected";
}  // namespace policy

// listInstalledApps' argument and the keys of its answer's entries.
namespace installed_app {
inline constexpr char kIncludeIcons[] = "includeIcons";
inline constexpr char kId[] = "id";
inline constexpr char kName[] = "name";
inline constexpr char kDetail[] = "detail";
inline constexpr char kPath[] = "path";
inline constexpr char kSystemApp[] = "systemApp";
inline constexpr char kIconBase64[] = "iconBase64";
}  // namespace installed_app

// loadInstalledAppIcon's argument map; the answer is the icon text or null.
namespace app_icon {
inline constexpr char kPath[] = "path";
inline constexpr char kBundleId[] = "bundleId";
}  // namespace app_icon

// getTrafficStats' answer map.
namespace traffic {
inline constexpr char kReceivedBytes[] = "receivedBytes";
inline constexpr char kSentBytes[] = "sentBytes";
}  // namespace traffic

}  // namespace zelvo::contracts::vpn_channel
