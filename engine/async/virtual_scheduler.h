// Timers in virtual time, for tests: nothing fires until advance() is called, and hours of timers
// run in no real time.
//
// advance(d) moves the clock to each due timer in turn (earliest first; equal times in the order they
// were scheduled), sets the clock to that timer's time and runs it. Timers scheduled by callbacks
// fire within the same advance when they fall due inside it; periodic timers repeat. Coroutines
// sleeping on this scheduler resume inline, in the same order.
//
// Before the first timer and after each one, advance() delivers the Qt events already posted on this
// thread (QCoreApplication::sendPostedEvents), including chains of queued calls that post again. So a
// stream event added by a timer callback reaches its listeners before the next timer fires, as it
// would on the real event loop.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

#include "engine/async/scheduler.h"
#include "engine/async/virtual_clock.h"

namespace zelvo {

class VirtualScheduler : public Scheduler {
public:
    explicit VirtualScheduler(std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>());
    VirtualScheduler(const VirtualScheduler&) = delete;
    VirtualScheduler& operator=(const VirtualScheduler&) = delete;

    TimerId schedule(Duration delay, std::function<void()> callback) override;
    TimerId schedulePeriodic(Duration interval, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    QCoro::Task<> sleep(Duration delay) override;

    // Moves time forward by `by`, firing what falls due on the way (see above). Calling it from a
    // timer callback is a StateError.
    void advance(Duration by);
    // Timers scheduled and neither fired (one-shot) nor cancelled.
    std::size_t pendingTimers() const { return timers_.size(); }

    const std::shared_ptr<VirtualClock>& clock() const { return clock_; }

private:
    using Due = std::pair<std::chrono::steady_clock::time_point, std::uint64_t>;  // time, then order
    struct Timer {
        Due due;
        Duration interval;  // zero for a one-shot timer
        std::shared_ptr<std::function<void()>> callback;
    };

    TimerId add(Duration delay, Duration interval, std::function<void()> callback);
    void deliverPostedEvents();

    std::shared_ptr<VirtualClock> clock_;
    std::map<TimerId, Timer> timers_;
    std::map<Due, TimerId> queue_;
    TimerId nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
    bool advancing_ = false;
};

}  // namespace zelvo
