/*
 * Maps connection and traffic values to the texts and colours the home widgets show; the functions
 * keep no state. visiblePhaseOf() first reduces three flags to one phase, and the pill, status
 * line and gradient are each chosen from that phase, so they agree. Most switches break on their
 * last case and return its result below, which also gives a value outside the enum a defined
 * answer.
 */
#include "app/connection/home/ui/home_presentation.h"

#include <cmath>
#include <cstdio>

namespace zelvo {

// The order of the tests decides when flags overlap. Disconnecting wins even while `connected` is
// still true, and a busy connection that is already up counts as connected, not connecting.
VisiblePhase visiblePhaseOf(bool connected, bool busy, bool disconnecting) {
    if (disconnecting) return VisiblePhase::disconnecting;
    if (busy && !connected) return VisiblePhase::connecting;
    if (connected) return VisiblePhase::connected;
    return VisiblePhase::disconnected;
}

QString formatTrafficGb(std::int64_t bytes) {
    // The low-traffic threshold doubles as the unit here, so changing that constant would also
    // change every number shown. Zero and negative balances become 0.
    const double gib = bytes > 0 ? static_cast<double>(bytes) / static_cast<double>(kLowTrafficBytes) : 0.0;
    int decimals;
    // Larger amounts get fewer decimals: 150.4 gives "150", 12.5 gives "12.5", 12 gives "12", 3
    // gives "3.0" and 0.25 gives "0.25". Exact zero returns early, or it would read "0.00".
    if (gib >= 100)
        decimals = 0;
    else if (gib >= 10)
        decimals = gib == std::floor(gib) ? 0 : 1;
    else if (gib == 0)
        return QStringLiteral("0");
    else if (gib < 1)
        decimals = 2;
    else
        decimals = 1;
    // Fixed point with a full stop whatever the locale.
    return QString::number(gib, 'f', decimals);
}

// 3725 seconds give "01:02:05". Hours do not wrap into days, and two digits are only the minimum
// width, so 360000 seconds give "100:00:00". Negative input counts as zero.
QString formatSessionTime(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int64_t hours = seconds / 3600;
    const int minutes = static_cast<int>((seconds / 60) % 60);
    const int rest = static_cast<int>(seconds % 60);
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

// An exceeded quota on either the location or the plan outranks a positive balance. A balance
// exactly at the threshold is still low.
TrafficBadgeKind trafficBadgeKindOf(const TrafficPlanState& plan, bool selectedQuotaExceeded) {
    if (selectedQuotaExceeded || plan.quotaLimitExceeded || plan.trafficBalanceBytes <= 0) return TrafficBadgeKind::ended;
    if (plan.trafficBalanceBytes <= kLowTrafficBytes) return TrafficBadgeKind::low;
    return TrafficBadgeKind::balance;
}

ChipLook trafficBadgeLook(const TrafficPlanState& plan, bool selectedQuotaExceeded, const AppLocalizations& texts) {
    switch (trafficBadgeKindOf(plan, selectedQuotaExceeded)) {
        case TrafficBadgeKind::ended:
            return {pick(texts, {"Traffic ended", "Трафик кончился", "GB 已用完", "انتهت GB"}), homecolours::kRed};
        case TrafficBadgeKind::low:
            return {pick(texts, {"Low GB", "Мало GB", "GB 不足", "GB منخفضة"}), homecolours::kAmber};
        case TrafficBadgeKind::balance:
            break;
    }
    // Reached only with a balance above the threshold, so the number stands for more than one
    // unit.
    return {formatTrafficGb(plan.trafficBalanceBytes) + QStringLiteral(" GB"), homecolours::kGreen};
}

ChipLook statusPillLook(VisiblePhase phase, const AppLocalizations& texts) {
    switch (phase) {
        case VisiblePhase::disconnecting:
            return {pick(texts, {"Disconnecting...", "Отключение...", "正在断开...", "جارٍ قطع الاتصال..."}), homecolours::kRed};
        case VisiblePhase::connecting:
            return {pick(texts, {"Connecting...", "Подключение...", "正在连接...", "جار الاتصال..."}), homecolours::kAmber};
        case VisiblePhase::connected:
            return {pick(texts, {"Protected", "Защищено", "已保护", "محمي"}), homecolours::kGreen};
        case VisiblePhase::disconnected:
            break;
    }
    return {pick(texts, {"Not connected", "Не подключено", "未连接", "غير متصل"}), homecolours::kWhite};
}

// The mode adds at most one badge and the connectability test another, in that order, so a gaming
// location over its quota shows both. An empty result makes RouteBadges hide itself.
std::vector<ChipLook> routeBadgeLooks(const ServerEntry& entry, const AppLocalizations& texts) {
    std::vector<ChipLook> badges;
    if (entry.mode == "ZELVO_5G") badges.push_back({QStringLiteral("Zelvo 5G"), homecolours::kBlue});
    if (entry.mode == "GAMING") badges.push_back({pick(texts, {"Gaming", "Игровой", "游戏", "ألعاب"}), homecolours::kViolet});
    if (entry.quotaLimitExceeded || !entry.connectable)
        badges.push_back(
            {pick(texts, {"Not connectable", "Недоступно", "不可连接", "غير قابل للاتصال"}), homecolours::kRed});
    return badges;
}

ChipLook latencyPillLook(std::optional<int> latencyMs) {
    if (!latencyMs) return {QStringLiteral("..."), homecolours::kLatencyUnknown};
    const int ms = *latencyMs;
    // The upper limits are exclusive: 49 is good, 50 fair, 100 slow and 150 bad. The reference is
    // sound because each branch names a colour that lives as long as the program.
    const QColor& colour = ms < 50    ? homecolours::kLatencyGood
                           : ms < 100 ? homecolours::kLatencyFair
                           : ms < 150 ? homecolours::kLatencySlow
                                      : homecolours::kLatencyBad;
    return {QString::number(ms) + QStringLiteral(" ms"), colour};
}

// The selection matters only when disconnected; the other phases return before it is looked at.
QString homeStatusText(VisiblePhase phase, bool hasSelection, const AppLocalizations& texts) {
    switch (phase) {
        case VisiblePhase::disconnecting:
            return pick(texts, {"Disconnecting...", "Отключение...", "正在断开...", "جارٍ قطع الاتصال..."});
        case VisiblePhase::connecting:
            return pick(texts, {"Connecting...", "Подключение...", "正在连接...", "جار الاتصال..."});
        case VisiblePhase::connected:
            return pick(texts, {"Connected", "Подключено", "已连接", "متصل"});
        case VisiblePhase::disconnected:
            break;
    }
    if (!hasSelection) return pick(texts, {"Choose location", "Выберите локацию", "选择服务器", "اختر خادما"});
    return pick(texts, {"Tap to connect", "Нажмите для подключения", "点击连接", "اضغط للاتصال"});
}

// Returns a reference to one of the fixed gradients, so the caller may keep it.
const homecolours::Gradient& cardGradientOf(VisiblePhase phase) {
    switch (phase) {
        case VisiblePhase::disconnecting:
            return homecolours::kDisconnectingGradient;
        case VisiblePhase::connecting:
            return homecolours::kConnectingGradient;
        case VisiblePhase::connected:
            return homecolours::kConnectedGradient;
        case VisiblePhase::disconnected:
            break;
    }
    return homecolours::kDisconnectedGradient;
}

bool showsStatusNote(const StatusNote& note) {
    using Kind = StatusNote::Kind;
    // Lists the kinds to leave out, so a kind added later is shown unless it is named here.
    return note.kind != Kind::none && note.kind != Kind::connected && note.kind != Kind::disconnected;
}

}  // namespace zelvo
