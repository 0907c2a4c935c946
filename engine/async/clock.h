// Time as the app sees it. Code never reads the system clock directly, so tests can run on virtual time.
#pragma once

#include <chrono>

namespace zelvo {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time (for timestamps shown or sent).
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Monotonic time (for measuring intervals and ages).
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
};

}  // namespace zelvo
