// Timers on the main thread. Every delayed or periodic step of the app goes through a Scheduler, so
// tests can use the virtual one and run hours of timers in no real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <QCoro/QCoroTask>

namespace zelvo {

using TimerId = std::uint64_t;

class Scheduler {
public:
    using Duration = std::chrono::milliseconds;
    virtual ~Scheduler() = default;

    // Runs `callback` once on the main thread after `delay`. Returns an id for cancel().
    virtual TimerId schedule(Duration delay, std::function<void()> callback) = 0;
    // Runs `callback` every `interval` until cancelled.
    virtual TimerId schedulePeriodic(Duration interval, std::function<void()> callback) = 0;
    // Cancels a timer; an unknown or finished id is ignored.
    virtual void cancel(TimerId id) = 0;
    // Resumes the awaiting coroutine after `delay`.
    virtual QCoro::Task<> sleep(Duration delay) = 0;
};

}  // namespace zelvo
