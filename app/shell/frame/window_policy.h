// The fixed 530 x 810 main window: the options applied when the window is ready, the policy that
// keeps it fixed, and the first show.
#pragma once

#include <QCoro/QCoroTask>

#include "engine/platform/window_manager.h"

namespace zelvo {

class Scheduler;

inline constexpr WindowSize kMainWindowSize{530.0, 810.0};

// Title-bar normal with its buttons, 530 x 810, centred, min = max = 530 x 810, not full screen,
// transparent background, shown in the taskbar, titled "Zelvo VPN".
WindowOptions initialWindowOptions();

// Out of full screen, unmaximised, 530 x 810, min and max 530 x 810, not resizable, not maximisable.
// The first failing step ends it with a warning line; never throws.
QCoro::Task<> applyWindowPolicy(WindowManager& windowManager);

// The ready callback: applies the policy, shows and focuses the window, keeps it in the taskbar and
// raises it with a 100 ms always-on-top pulse. A failure of the window calls propagates.
QCoro::Task<> onWindowReadyToShow(WindowManager& windowManager, Scheduler& scheduler);

}  // namespace zelvo
