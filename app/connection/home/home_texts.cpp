/*
 * Holds the home screen's messages as constant records of four strings and gives each one out
 * through a small function. A caller passes its texts object, pick() chooses the string for that
 * object's language, and the caller gets a finished QString. Most functions do nothing more; the
 * conflict report is joined from a head, the caller's lines and a tail, and the restore countdown
 * has a number filled in. The file keeps no state, so a text fetched before a language change
 * stays in the old language until it is asked for again.
 */
#include "app/connection/home/home_texts.h"

namespace zelvo::home_texts {

namespace {

// The strings stand in the order English, Russian, Chinese, Arabic, here and in every record
// below. They are told apart by position alone, so two swapped strings would still compile and
// show up in the wrong language.
constexpr LocalizedText kLocationsLoading{"Locations are loading.", "Список локаций загружается.", "位置正在加载。",
                                          "جارٍ تحميل المواقع."};
// The product name stays in Latin letters in all four strings.
constexpr LocalizedText kTrafficEnded{"Zelvo 5G traffic ended. Buy a package or enable auto top-up.",
                                      "Трафик Zelvo 5G закончился. Купите пакет или включите автопополнение.",
                                      "Zelvo 5G 流量已用完。购买流量包或开启自动补充。",
                                      "انتهت بيانات Zelvo 5G. اشتر باقة أو فعّل التعبئة التلقائية."};
// Names the cause only; what to do about it is told in kConflictIntro.
constexpr LocalizedText kAnotherVpn{"Another VPN app is blocking the connection.",
                                    "Другое VPN-приложение мешает подключению.", "另一个 VPN 正在阻止连接。",
                                    "هناك VPN آخر يمنع الاتصال."};
constexpr LocalizedText kNetworkUnavailable{"Network is unavailable. Check your connection and try again.",
                                            "Сеть недоступна. Проверьте подключение и попробуйте ещё раз.",
                                            "网络不可用。请检查连接后重试。",
                                            "الشبكة غير متاحة. تحقق من الاتصال وحاول مرة أخرى."};
constexpr LocalizedText kCouldNotConnect{"Could not connect. Try again.", "Не удалось подключиться. Попробуйте ещё раз.",
                                         "无法连接。请重试。", "تعذر الاتصال. حاول مرة أخرى."};
constexpr LocalizedText kCouldNotDisconnect{"Could not turn off the VPN. Try again.",
                                            "Не удалось отключить VPN. Попробуйте ещё раз.", "无法断开 VPN。请重试。",
                                            "تعذر إيقاف VPN. حاول مرة أخرى."};
constexpr LocalizedText kCouldNotLoad{"Could not load locations. Try again later.",
                                      "Не получилось загрузить локации. Попробуйте позже.", "无法加载服务器。请稍后重试。",
                                      "تعذر تحميل الخوادم. حاول لاحقا."};
// Tells of the stop and of the repair in one message, and its closing dots mark the repair as
// still under way in all four languages.
constexpr LocalizedText kCrash{"VPN connection stopped unexpectedly. Restoring internet access...",
                               "VPN-соединение прервано неожиданно. Интернет восстанавливается...",
                               "VPN 连接意外中断。正在恢复网络...",
                               "انقطع اتصال VPN بشكل غير متوقع. جار استعادة الإنترنت..."};
constexpr LocalizedText kConflictTitle{"Turn off another VPN", "Отключите другой VPN", "关闭其他 VPN", "أوقف VPN آخر"};
// The button only acknowledges the message. The Russian and Chinese words say "understood" rather
// than a literal OK.
constexpr LocalizedText kOk{"OK", "Понятно", "知道了", "حسنا"};
// Names only what the dialog has: the details and its one button.
constexpr LocalizedText kConflictIntro{
    "Close the other VPN app and try again.\n\nThe details below list the routes and DNS servers of the other VPN "
    "that block the connection.\n\n",
    "Закройте другое VPN-приложение и попробуйте снова.\n\nНиже перечислены маршруты и DNS-серверы другого VPN, "
    "которые мешают подключению.\n\n",
    "关闭其他 VPN 应用后重试。\n\n下面列出了其他 VPN 阻止连接的路由和 DNS 服务器。\n\n",
    "أغلق تطبيق VPN الآخر وحاول مرة أخرى.\n\nتذكر التفاصيل أدناه مسارات VPN الآخر وخوادم أسماء النطاقات التي تمنع الاتصال.\n\n"};
// Ends with two line feeds, so the first conflict line starts after one blank line.
constexpr LocalizedText kReportHead{
    "An active VPN or system route conflicts with Zelvo VPN:\n\n",
    "Обнаружен активный VPN или системный маршрут, который конфликтует с Zelvo VPN:\n\n",
    "检测到与 Zelvo VPN 冲突的活动 VPN 或系统路由：\n\n",
    "تم اكتشاف VPN نشط أو مسار نظام يتعارض مع Zelvo VPN:\n\n"};
// Starts with two line feeds because the joined conflict lines carry none after the last one.
constexpr LocalizedText kReportTail{"\n\nFix the conflicting route or turn off the VPN that owns it.",
                                    "\n\nИсправьте конфликтующий маршрут или отключите VPN, который им владеет.",
                                    "\n\n请修复冲突的路由，或关闭占用它的 VPN。",
                                    "\n\nأصلح المسار المتعارض أو أوقف VPN الذي يملكه."};
// Each string needs its %1, since that is where restoringIn() puts the seconds; the place differs
// by language.
constexpr LocalizedText kRestoringIn{"Restoring VPN in %1 sec.", "Восстанавливаем VPN через %1 сек.",
                                     "将在 %1 秒后恢复 VPN。", "ستتم استعادة VPN خلال %1 ثانية."};
// Written like a heading, with no closing full stop in any language.
constexpr LocalizedText kCouldNotRestore{"Could not restore the connection", "Не получилось восстановить подключение",
                                         "无法恢复连接", "تعذرت استعادة الاتصال"};
constexpr LocalizedText kDisconnectToChangeAppRules{"Disconnect to change app rules.",
                                                    "Отключитесь, чтобы изменить правила для приложений.",
                                                    "请断开 VPN 后再更改应用路由模式。",
                                                    "افصل VPN لتغيير وضع توجيه التطبيقات."};

}  // namespace

QString locationsLoading(const AppLocalizations& texts) { return pick(texts, kLocationsLoading); }
QString trafficEnded(const AppLocalizations& texts) { return pick(texts, kTrafficEnded); }
QString anotherVpnBlocking(const AppLocalizations& texts) { return pick(texts, kAnotherVpn); }
QString networkUnavailable(const AppLocalizations& texts) { return pick(texts, kNetworkUnavailable); }
QString couldNotConnect(const AppLocalizations& texts) { return pick(texts, kCouldNotConnect); }
QString couldNotDisconnect(const AppLocalizations& texts) { return pick(texts, kCouldNotDisconnect); }
QString couldNotLoadLocations(const AppLocalizations& texts) { return pick(texts, kCouldNotLoad); }
QString crashNotice(const AppLocalizations& texts) { return pick(texts, kCrash); }
QString conflictTitle(const AppLocalizations& texts) { return pick(texts, kConflictTitle); }
QString conflictOk(const AppLocalizations& texts) { return pick(texts, kOk); }
QString conflictIntro(const AppLocalizations& texts) { return pick(texts, kConflictIntro); }
// The lines are used as given, neither translated nor escaped. For the lines "a" and "b" the
// result is the head, "a", a line feed, "b" and the tail. An empty list still gives head and tail,
// with four line feeds between them.
QString conflictReport(const AppLocalizations& texts, const QStringList& conflicts) {
    return pick(texts, kReportHead) + conflicts.join('\n') + pick(texts, kReportTail);
}
// The type settles the unit: a finer duration such as milliseconds does not convert by itself, so
// a caller has to round it to whole seconds first.
QString restoringIn(const AppLocalizations& texts, std::chrono::seconds delay) {
    // arg() replaces %1 with the plain count, so 5 seconds gives "Restoring VPN in 5 sec." in
    // English.
    return pick(texts, kRestoringIn).arg(delay.count());
}
QString couldNotRestore(const AppLocalizations& texts) { return pick(texts, kCouldNotRestore); }
QString disconnectToChangeAppRules(const AppLocalizations& texts) { return pick(texts, kDisconnectToChangeAppRules); }

}  // namespace zelvo::home_texts
