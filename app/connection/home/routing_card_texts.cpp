/*
 * Supplies the wording of the routing card and its notices in four languages. Each function writes
 * its strings beside the call, and pick() takes the one that fits the texts object passed in.
 * Texts with a number go through counted(), which puts the digits in front of the chosen string.
 * Nothing is stored between calls, so the card asks for its texts again when the language changes,
 * and for those that depend on the settings at each refresh.
 */
#include "app/connection/home/routing_card_texts.h"

#include "app/shell/l10n/app_localizations.h"

namespace zelvo::routing_texts {
namespace {

// A count followed by its text (the text starts with its own blank where the language has one).
QString counted(const AppLocalizations& texts, std::size_t count, const LocalizedText& text) {
    // The number is written in plain digits without group separators, the same way in every
    // language, and the chosen string is added unchanged. A count of 3 with " domains" gives "3
    // domains"; without the leading blank it would read "3domains".
    return QString::number(count) + pick(texts, text);
}

}  // namespace

// The braced strings become a temporary LocalizedText in the order English, Russian, Chinese,
// Arabic. It lives until the return value has been built, so nothing here may keep a reference to
// it.
QString cardTitle(const AppLocalizations& t) { return pick(t, {"Apps and websites", "Приложения и сайты", "应用和网站", "التطبيقات والمواقع"}); }
QString cardSubtitle(const AppLocalizations& t) {
    return pick(t, {"Choose services and routing exceptions", "Настройте сервисы и исключения маршрутизации", "设置服务和路由例外",
                    "اضبط الخدمات واستثناءات التوجيه"});
}
// Used twice by the card: as the title of the first section and as the heading of the region panel
// inside it.
QString openDirectly(const AppLocalizations& t) { return pick(t, {"Open directly", "Открывать напрямую", "直接打开", "فتح مباشر"}); }
QString configure(const AppLocalizations& t) { return pick(t, {"Configure", "Настроить", "配置", "إعداد"}); }
// Takes the place of the "Configure" label while connected, so the disabled button itself gives
// the reason.
QString changesAfterDisconnecting(const AppLocalizations& t) {
    return pick(t, {"Changes are available after disconnecting", "Изменения доступны после отключения", "断开连接后可更改",
                    "التغييرات متاحة بعد قطع الاتصال"});
}
// Stands where the list of chosen country codes would be, as long as none is chosen.
QString chooseRegion(const AppLocalizations& t) {
    return pick(t, {"Choose a region so local services open faster.", "Выберите регион, чтобы локальные сервисы открывались быстрее.",
                    "选择地区，让本地服务打开得更快。", "اختر منطقة حتى تفتح الخدمات المحلية بسرعة أكبر."});
}
// Only the beginning of a line: the caller adds the codes right after it. Each string therefore
// brings its own separator, a colon and a blank, or in Chinese a full-width colon that needs no
// blank.
QString directPrefix(const AppLocalizations& t) { return pick(t, {"Direct: ", "Напрямую: ", "直连：", "مباشر: "}); }
// The strings start with a blank because counted() adds none.
QString domainsCount(const AppLocalizations& t, std::size_t n) { return counted(t, n, {" domains", " доменов", " 个域名", " نطاقات"}); }
QString ipRulesCount(const AppLocalizations& t, std::size_t n) {
    return counted(t, n, {" IP rules", " IP-правил", " 条 IP 规则", " قواعد IP"});
}
QString localServicesProtected(const AppLocalizations& t) {
    return pick(t, {"Local services are protected", "Локальные сервисы защищены", "本地服务已受保护", "الخدمات المحلية محمية"});
}
// Title of the whole section; perAppRouting() names the switch within it.
QString vpnByApp(const AppLocalizations& t) { return pick(t, {"VPN by app", "VPN по приложениям", "按应用使用 VPN", "VPN حسب التطبيق"}); }
QString perAppRouting(const AppLocalizations& t) {
    return pick(t, {"Per-app routing", "Маршрутизация по приложениям", "按应用路由", "توجيه حسب التطبيق"});
}
// The promise that the apps stay saved matches the card, which goes on showing the chosen apps
// while the mode is off.
QString perAppOff(const AppLocalizations& t) {
    return pick(t, {"Off. Selected apps stay saved and can be enabled later.",
                    "Выключено. Выбранные приложения сохранятся, их можно включить позже.", "已关闭。已选应用会保留，可稍后再启用。",
                    "متوقف. ستبقى التطبيقات المحددة محفوظة ويمكن تفعيلها لاحقاً."});
}
// Speaks of the next connection because the card locks these settings while connected.
QString perAppOn(const AppLocalizations& t) {
    return pick(t, {"App rules will be applied on the next VPN connection.", "Правила применятся при следующем подключении VPN.",
                    "应用规则将在下次 VPN 连接时生效。", "سيتم تطبيق قواعد التطبيقات عند اتصال VPN التالي."});
}
// Label of a mode option, which is drawn on a single line and cut with an ellipsis when too
// narrow, so a translation should stay short.
QString everythingExceptSelected(const AppLocalizations& t) {
    return pick(t, {"Everything except selected", "Всё кроме выбранных", "除所选外全部", "كل شيء عدا المحدد"});
}
QString onlySelected(const AppLocalizations& t) { return pick(t, {"Only selected", "Только выбранные", "仅所选", "المحدد فقط"}); }
// The two hints match the two modes: here the added apps are the ones that use the VPN, in
// hintBypass() the ones that stay out of it.
QString hintVpnOnly(const AppLocalizations& t) {
    return pick(t, {"Add apps that should work through VPN.", "Добавьте приложения, которые должны работать через VPN.",
                    "添加需要通过 VPN 工作的应用。", "أضف التطبيقات التي يجب أن تعمل عبر VPN."});
}
QString hintBypass(const AppLocalizations& t) {
    return pick(t, {"Add apps that should use the regular connection.",
                    "Добавьте приложения, которые должны использовать обычное подключение.", "添加需要使用常规连接的应用。",
                    "أضف التطبيقات التي يجب أن تستخدم الاتصال المعتاد."});
}
QString chooseApps(const AppLocalizations& t) { return pick(t, {"Choose apps", "Выбрать приложения", "选择应用", "اختيار التطبيقات"}); }
// This wording and that of appsOutsideVpn() have opposite meanings for the same count, so the
// caller must choose by the mode.
QString appsThroughVpn(const AppLocalizations& t, std::size_t n) {
    return counted(t, n, {" apps through VPN", " прилож. через VPN", " 个应用走 VPN", " تطبيقات عبر VPN"});
}
QString appsOutsideVpn(const AppLocalizations& t, std::size_t n) {
    return counted(t, n, {" apps outside VPN", " прилож. вне VPN", " 个应用不走 VPN", " تطبيقات خارج VPN"});
}
// A complete phrase with its own "Mode:" lead, unlike onlySelected(), which is a bare option
// label.
QString modeOnlySelected(const AppLocalizations& t) {
    return pick(t, {"Mode: only selected", "Режим: только выбранные", "模式：仅所选应用走 VPN", "الوضع: المحدد فقط"});
}
QString modeEverythingExcept(const AppLocalizations& t) {
    return pick(t, {"Mode: everything except selected", "Режим: всё кроме выбранных", "模式：除所选应用外全部走 VPN",
                    "الوضع: كل شيء عدا المحدد"});
}
QString offListKept(const AppLocalizations& t) {
    return pick(t, {"Off. Saved app list is kept.", "Выключено. Список приложений сохранён.", "已关闭。已选应用列表会保留。",
                    "متوقف. تبقى قائمة التطبيقات محفوظة."});
}
// For a list that could not be read, hence the advice on permissions; noAppsFound() words the case
// in which there is nothing to choose from.
QString couldNotLoadApps(const AppLocalizations& t) {
    return pick(t, {"Could not load the app list. Check system permissions.",
                    "Не удалось получить список приложений. Проверьте разрешения системы.", "无法获取应用列表。请检查系统权限。",
                    "تعذر تحميل قائمة التطبيقات. تحقق من أذونات النظام."});
}
QString noAppsFound(const AppLocalizations& t) {
    return pick(t, {"Could not find installed apps to choose from.", "Не удалось найти установленные приложения для выбора.",
                    "未找到可选择的已安装应用。", "تعذر العثور على تطبيقات مثبتة للاختيار."});
}
QString couldNotSaveRouting(const AppLocalizations& t) {
    return pick(t, {"Could not save the routing settings. Try again.",
                    "Не удалось сохранить настройки маршрутизации. Попробуйте ещё раз.", "无法保存路由设置。请重试。",
                    "تعذر حفظ إعدادات التوجيه. حاول مرة أخرى."});
}

}  // namespace zelvo::routing_texts
