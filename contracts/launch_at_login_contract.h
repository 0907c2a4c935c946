// The channel "launch_at_startup" between App and the program: whether the program starts when the
// user logs in. Both sides include this header.
#pragma once

namespace zelvo::contracts::launch_at_login {

inline constexpr char kChannel[] = "launch_at_startup";

namespace method {
inline constexpr char kIsEnabled[] = "launchAtStartupIsEnabled";
inline constexpr char kSetEnabled[] = "launchAtStartupSetEnabled";
}  // namespace method

namespace arg {
inline constexpr char kSetEnabledValue[] = "setEnabledValue";
}  // namespace arg

namespace error {
inline constexpr char kBadArgs[] = "bad_args";
inline constexpr char kLoginItemFailed[] = "login_item_failed";
}  // namespace error

}  // namespace zelvo::contracts::launch_at_login
