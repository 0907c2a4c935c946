// Time as the app sees it. Code never reads the system clock directly, so tests can run on virtual time.
#pragma once

#include <chrono>

namespace zelvo {

// Monotonic time that runs on while the machine sleeps: for windows that must close during a sleep.
// Its readings are compared only with each other.
struct SinceBootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<SinceBootClock>;
    static constexpr bool is_steady = true;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time (for timestamps shown or sent).
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Monotonic time (for measuring intervals and ages).
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
    // Monotonic time that counts the machine's sleep too.
    virtual SinceBootClock::time_point sinceBootNow() const = 0;
};

}  // namespace zelvo
