// Haptic feedback next to errors and selections. The desktop has none, so both calls do nothing.
#pragma once

#include <QCoro/QCoroTask>

namespace zelvo {

inline constexpr bool hapticsSupported = false;

// A double pulse 70 ms apart where haptics exist. Never throws.
QCoro::Task<> playErrorHaptic();
// Never throws.
QCoro::Task<> hapticSelectionClick();

}  // namespace zelvo
