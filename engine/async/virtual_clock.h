// Time that moves only when a test says so. Code that reads the clock but sets no timers can be
// tested with advance() here; with timers, use VirtualScheduler::advance, which moves this clock
// through each due timer.
#pragma once

#include "engine/async/clock.h"

namespace zelvo {

class VirtualClock : public Clock {
public:
    // 2024-01-01 00:00:00 UTC: fixed, so texts with dates are the same on every run.
    static std::chrono::system_clock::time_point defaultStart();

    explicit VirtualClock(std::chrono::system_clock::time_point start = defaultStart());

    std::chrono::system_clock::time_point now() const override { return wall_; }
    std::chrono::steady_clock::time_point monotonicNow() const override { return monotonic_; }
    SinceBootClock::time_point sinceBootNow() const override { return sinceBoot_; }

    // Moves all clocks forward. Time never goes back: a negative step is std::invalid_argument.
    void advance(std::chrono::nanoseconds by);
    // The machine sleeps for `by`: the wall clock and the time since boot move on, the monotonic
    // clock (and with it every timer) stands still.
    void sleepMachine(std::chrono::nanoseconds by);

private:
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point monotonic_;
    SinceBootClock::time_point sinceBoot_;
};

}  // namespace zelvo
