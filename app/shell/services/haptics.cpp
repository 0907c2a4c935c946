/*
 * Completes both haptic calls at once, so awaiting them adds no delay.
 */
#include "app/shell/services/haptics.h"

namespace zelvo {

QCoro::Task<> playErrorHaptic() { co_return; }

QCoro::Task<> hapticSelectionClick() { co_return; }

}  // namespace zelvo
