// The channel "zelvo_vpn/tray" between App and the program: its name, method names, argument keys and
// the keys of a menu entry. Both sides include this header.
#pragma once

namespace zelvo::contracts::tray_channel {

inline constexpr char kChannel[] = "zelvo_vpn/tray";

// Calls from App to the program.
namespace method {
inline constexpr char kInitializeTray[] = "initializeTray";
inline constexpr char kSetMenu[] = "setMenu";
inline constexpr char kSetTrayIcon[] = "setTrayIcon";
inline constexpr char kShowWindow[] = "showWindow";
inline constexpr char kHideWindow[] = "hideWindow";
inline constexpr char kDestroyTray[] = "destroyTray";
inline constexpr char kGetTrayDebugState[] = "getTrayDebugState";
// The one call from the program to App; its argument is the chosen entry's action id.
inline constexpr char kTrayActionSelected[] = "trayActionSelected";
}  // namespace method

namespace arg {
inline constexpr char kTitle[] = "title";  // initializeTray
inline constexpr char kToolTip[] = "toolTip";  // initializeTray
inline constexpr char kIconPath[] = "iconPath";  // initializeTray, setTrayIcon
inline constexpr char kEntries[] = "entries";  // setMenu
}  // namespace arg

// One menu entry of setMenu. Note the spelling: the entry's key is "tooltip".
namespace entry {
inline constexpr char kType[] = "type";
inline constexpr char kTitle[] = "title";
inline constexpr char kEnabled[] = "enabled";
inline constexpr char kToolTip[] = "tooltip";
inline constexpr char kAction[] = "action";
inline constexpr char kTypeSeparator[] = "separator";
inline constexpr char kTypeLabel[] = "label";
inline constexpr char kTypeAction[] = "action";
}  // namespace entry

}  // namespace zelvo::contracts::tray_channel
