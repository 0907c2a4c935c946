/*
 * Turns the connection state into the menu sent over the channel, and channel ids back into
 * actions. The texts are picked first by desktopTrayMenuLabels, buildDesktopTrayMenu places them
 * in entries with their enabled flags, and serializeDesktopTrayMenu turns those into maps. Ids are
 * written and looked up through the same switch, so both directions agree. Nothing is kept between
 * calls: a new language, state or location shows only when the chain is run again.
 */
#include "app/shell/tray/desktop_tray_menu.h"

#include "app/shell/l10n/app_localizations.h"
#include "contracts/tray_channel_contract.h"

namespace zelvo {
namespace {

namespace entry_key = contracts::tray_channel::entry;

// The variants are given in one fixed order at each call below: English, Russian, Chinese, Arabic.
// The result is UTF-8.
std::string text(const AppLocalizations& texts, const LocalizedText& variants) {
    return pick(texts, variants).toStdString();
}

}  // namespace

// These strings are the ids on the channel, so changing one changes what the program has to send
// back.
std::string_view desktopTrayActionName(DesktopTrayMenuAction action) {
    switch (action) {
        case DesktopTrayMenuAction::showWindow: return "showWindow";
        case DesktopTrayMenuAction::hideWindow: return "hideWindow";
        case DesktopTrayMenuAction::connect: return "connect";
        case DesktopTrayMenuAction::disconnect: return "disconnect";
        case DesktopTrayMenuAction::reconnect: return "reconnect";
        case DesktopTrayMenuAction::diagnostics: return "diagnostics";
        case DesktopTrayMenuAction::profile: return "profile";
        case DesktopTrayMenuAction::topUp: return "topUp";
        case DesktopTrayMenuAction::accountSecurity: return "accountSecurity";
        case DesktopTrayMenuAction::settings: return "settings";
        case DesktopTrayMenuAction::support: return "support";
        case DesktopTrayMenuAction::quit: return "quit";
    }
    return "";
}

// Searches kAllDesktopTrayMenuActions, so an action left out of that array would still get an id
// when sent but would not be recognised when it came back. An empty name matches none of the
// listed actions.
std::optional<DesktopTrayMenuAction> desktopTrayActionNamed(std::string_view name) {
    for (DesktopTrayMenuAction action : kAllDesktopTrayMenuActions)
        if (desktopTrayActionName(action) == name) return action;
    return std::nullopt;
}

EncodableMap DesktopTrayMenuEntry::toChannelMap() const {
    EncodableMap map;
    if (type == DesktopTrayMenuEntryType::separator) {
        map.set(entry_key::kType, entry_key::kTypeSeparator);
        return map;
    }
    // The channel type follows from the action, not from the entry's own type: Settings is built
    // as Type::label but goes out as kTypeAction, while the status line, having no action, goes
    // out as kTypeLabel.
    map.set(entry_key::kType, action ? entry_key::kTypeAction : entry_key::kTypeLabel);
    map.set(entry_key::kTitle, title);
    map.set(entry_key::kEnabled, enabled);
    if (action) {
        map.set(entry_key::kAction, std::string(desktopTrayActionName(*action)));
        map.set(entry_key::kToolTip, title);
    }
    return map;
}

// In English, disconnected and without a location, the first two lines read "Status: Disconnected"
// and "Location: not selected". A location that is present but empty is used as it is and leaves
// only the prefix.
DesktopTrayMenuLabels desktopTrayMenuLabels(AppLanguage language, bool connected,
                                            const std::optional<std::string>& location) {
    const AppLocalizations& t = lookupAppLocalizations(language);
    const std::string state = connected ? text(t, {"Connected", "Подключено", "已连接", "متصل"})
                                        : text(t, {"Disconnected", "Отключено", "未连接", "غير متصل"});
    const std::string where = location ? *location : text(t, {"not selected", "не выбран", "未选择", "غير محدد"});
    // Filled by position: the order must be that of the fields in DesktopTrayMenuLabels. All are
    // strings, so two swapped lines would still compile.
    return {
        text(t, {"Status: ", "Статус: ", "状态：", "الحالة: "}) + state,
        text(t, {"Location: ", "Локация: ", "服务器：", "الخادم: "}) + where,
        text(t, {"Show window", "Показать окно", "显示窗口", "إظهار النافذة"}),
        text(t, {"Connect", "Подключить", "连接", "اتصال"}),
        text(t, {"Disconnect", "Отключить", "断开连接", "قطع الاتصال"}),
        text(t, {"Reconnect", "Переподключить", "重新连接", "إعادة الاتصال"}),
        text(t, {"Settings", "Настройки", "设置", "الإعدادات"}),
        text(t, {"Exit", "Выход", "退出", "خروج"}),
    };
}

std::vector<DesktopTrayMenuEntry> buildDesktopTrayMenu(const DesktopTrayMenuLabels& labels,
                                                       DesktopTrayMenuState state) {
    using Type = DesktopTrayMenuEntryType;
    using Action = DesktopTrayMenuAction;
    // Connect takes the opposite of this flag, Disconnect and Reconnect the flag itself; when
    // connected, Connect is greyed and the other two can be chosen.
    const bool on = state.connected;
    return {
        {labels.statusLine, Type::label, std::nullopt, false},
        {labels.locationLine, Type::label, std::nullopt, false},
        DesktopTrayMenuEntry::separator(),
        {labels.showWindow, Type::label, Action::showWindow, true},
        {labels.connect, Type::label, Action::connect, !on},
        {labels.disconnect, Type::label, Action::disconnect, on},
        {labels.reconnect, Type::label, Action::reconnect, on},
        DesktopTrayMenuEntry::separator(),
        {labels.settings, Type::label, Action::settings, true},
        DesktopTrayMenuEntry::separator(),
        {labels.exit, Type::label, Action::quit, true},
    };
}

EncodableList serializeDesktopTrayMenu(const std::vector<DesktopTrayMenuEntry>& entries) {
    EncodableList list;
    list.reserve(entries.size());
    for (const DesktopTrayMenuEntry& entry : entries) list.emplace_back(entry.toChannelMap());
    return list;
}

}  // namespace zelvo
