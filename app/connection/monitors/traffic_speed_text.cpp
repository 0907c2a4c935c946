/*
 * Formats a speed by choosing the unit first and then rounding the value in that unit.
 */
#include "app/connection/monitors/traffic_speed_text.h"

#include <algorithm>
#include <cmath>

namespace zelvo {
namespace {

QString number(double value) {
    if (value >= 10) return QString::number(std::llround(value));
    return QString::number(value, 'f', 1);
}

}  // namespace

QString formatTrafficSpeed(std::optional<double> megabitsPerSecond, AppLanguage language) {
    // NaN and infinity count as unknown too, as they have no meaningful rounding.
    if (!megabitsPerSecond || !std::isfinite(*megabitsPerSecond)) return QStringLiteral("...");
    const bool russian = language == AppLanguage::ru;
    const QString mbps = russian ? QStringLiteral(" Мбит/с") : QStringLiteral(" Mbps");
    const QString kbps = russian ? QStringLiteral(" Кбит/с") : QStringLiteral(" Kbps");
    const double v = std::max(0.0, *megabitsPerSecond);
    if (v < 0.001) return QStringLiteral("0") + kbps;
    if (v >= 1) return number(v) + mbps;
    // number() sees the scaled value: 0.0456 becomes 45.6 and shows as "46 Kbps", while 0.005
    // shows as "5.0 Kbps".
    return number(v * 1000) + kbps;
}

}  // namespace zelvo
