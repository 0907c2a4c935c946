#include "engine/async/system_clock.h"

#include <ctime>

namespace zelvo {

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::monotonicNow() const { return std::chrono::steady_clock::now(); }

SinceBootClock::time_point SystemClock::sinceBootNow() const {
#ifdef CLOCK_BOOTTIME
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0)
        return SinceBootClock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
#endif
    // No such clock here: the steady clock, which may stop during a sleep.
    return SinceBootClock::time_point(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace zelvo
