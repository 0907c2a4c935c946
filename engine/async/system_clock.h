// The machine's clocks.
#pragma once

#include "engine/async/clock.h"

namespace zelvo {

// Adds no state: each call reads the wall, steady or since-boot clock afresh, so nothing is
// cached.
class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
    SinceBootClock::time_point sinceBootNow() const override;
};

}  // namespace zelvo
