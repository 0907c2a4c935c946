#include "engine/async/virtual_clock.h"

#include <stdexcept>

namespace zelvo {

std::chrono::system_clock::time_point VirtualClock::defaultStart() {
    return std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
}

// The monotonic clock starts a day in, like a machine that has been up a while, so that a
// default-constructed time point ("never") reads as long ago rather than as just now.
VirtualClock::VirtualClock(std::chrono::system_clock::time_point start)
    : wall_(start), monotonic_(std::chrono::hours(24)), sinceBoot_(std::chrono::hours(24)) {}

void VirtualClock::advance(std::chrono::nanoseconds by) {
    sleepMachine(by);
    monotonic_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

void VirtualClock::sleepMachine(std::chrono::nanoseconds by) {
    if (by.count() < 0) throw std::invalid_argument("VirtualClock cannot go back in time");
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    sinceBoot_ += by;
}

}  // namespace zelvo
