// The status-bar menu as App describes it to the program: its entries, their channel form, the texts
// in the four languages, and the actions a chosen entry may name.
//
// The menu always has the same eleven entries in the same order; only the enabled flags and the
// texts change. Action ids on the channel are the names of DesktopTrayMenuAction's values.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/shell/l10n/app_locale.h"
#include "engine/channels/encodable_value.h"

namespace zelvo {

enum class DesktopTrayMenuEntryType { label, separator };

// Only showWindow, connect, disconnect, reconnect, settings and quit are in the menu; the others are
// reached only when the program names them.
enum class DesktopTrayMenuAction {
    showWindow,
    hideWindow,
    connect,
    disconnect,
    reconnect,
    diagnostics,
    profile,
    topUp,
    accountSecurity,
    settings,
    support,
    quit,
};

inline constexpr std::array<DesktopTrayMenuAction, 12> kAllDesktopTrayMenuActions{
    DesktopTrayMenuAction::showWindow,  DesktopTrayMenuAction::hideWindow, DesktopTrayMenuAction::connect,
    DesktopTrayMenuAction::disconnect,  DesktopTrayMenuAction::reconnect,  DesktopTrayMenuAction::diagnostics,
    DesktopTrayMenuAction::profile,     DesktopTrayMenuAction::topUp,      DesktopTrayMenuAction::accountSecurity,
    DesktopTrayMenuAction::settings,    DesktopTrayMenuAction::support,    DesktopTrayMenuAction::quit,
};

// The action id on the channel: "showWindow", "topUp", ...
std::string_view desktopTrayActionName(DesktopTrayMenuAction action);
// Exact and case-sensitive; none for any other text.
std::optional<DesktopTrayMenuAction> desktopTrayActionNamed(std::string_view name);

struct DesktopTrayMenuEntry {
    std::string title;
    DesktopTrayMenuEntryType type = DesktopTrayMenuEntryType::label;
    std::optional<DesktopTrayMenuAction> action;  // none for a plain label
    bool enabled = true;

    static DesktopTrayMenuEntry separator() { return {"", DesktopTrayMenuEntryType::separator, std::nullopt, true}; }

    // separator {"type"}; label {"type", "title", "enabled"}; with an action {"type", "title",
    // "enabled", "action", "tooltip"}, the tooltip being the title again. Keys in this order.
    EncodableMap toChannelMap() const;

    bool operator==(const DesktopTrayMenuEntry&) const = default;
};

struct DesktopTrayMenuLabels {
    std::string statusLine;
    std::string locationLine;
    std::string showWindow;
    std::string connect;
    std::string disconnect;
    std::string reconnect;
    std::string settings;
    std::string exit;
};

// The texts in `language` for the connected flag; the location line names `location`, or says that
// none is selected.
DesktopTrayMenuLabels desktopTrayMenuLabels(AppLanguage language, bool connected,
                                            const std::optional<std::string>& location);

struct DesktopTrayMenuState {
    bool connected = false;
};

// The eleven entries: status, location, separator, show window, connect (while disconnected),
// disconnect and reconnect (while connected), separator, settings, separator, exit.
std::vector<DesktopTrayMenuEntry> buildDesktopTrayMenu(const DesktopTrayMenuLabels& labels,
                                                       DesktopTrayMenuState state);
// Each entry's channel map, in order.
EncodableList serializeDesktopTrayMenu(const std::vector<DesktopTrayMenuEntry>& entries);

// What the root view does for each action; an empty handler makes its action do nothing.
struct DesktopTrayActionHandlers {
    using Handler = std::function<QCoro::Task<>()>;
    Handler connect;
    Handler disconnect;
    Handler reconnect;
    Handler sendDiagnostics;
    Handler openProfile;
    Handler openProfileTopUp;
    Handler openProfileAccountSecurity;
    Handler openSettings;
    Handler openSupport;
    Handler quit;
};

}  // namespace zelvo
