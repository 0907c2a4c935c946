// A speed in megabits per second as the home screen shows it: "..." when unknown, whole numbers from
// 10 up and one decimal below, in Mbps from 1 Mbit/s up and in Kbps below; anything under 0.001
// (negatives included) is "0 Kbps". Russian has its own units; the other languages use Mbps/Kbps.
#pragma once

#include <optional>

#include <QString>

#include "app/shell/l10n/app_locale.h"

namespace zelvo {

QString formatTrafficSpeed(std::optional<double> megabitsPerSecond, AppLanguage language);

}  // namespace zelvo
