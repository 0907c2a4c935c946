// The raw connection status of a system VPN configuration. Values outside 0..5 can come from the
// system and must be tolerated.
#pragma once

namespace zelvo::system {

using VpnStatus = int;

namespace vpn_status {
inline constexpr VpnStatus invalid = 0;
inline constexpr VpnStatus disconnected = 1;
inline constexpr VpnStatus connecting = 2;
inline constexpr VpnStatus connected = 3;
inline constexpr VpnStatus reasserting = 4;
inline constexpr VpnStatus disconnecting = 5;
}  // namespace vpn_status

}  // namespace zelvo::system
