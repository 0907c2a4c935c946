#include "engine/async/virtual_scheduler.h"

#include <stdexcept>

#include <QCoreApplication>

#include "engine/async/main_thread.h"
#include "engine/async/shared_future.h"
#include "engine/core/errors.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo {

VirtualScheduler::VirtualScheduler(std::shared_ptr<VirtualClock> clock) : clock_(std::move(clock)) {
    if (!clock_) throw std::invalid_argument("VirtualScheduler needs a clock");
}

TimerId VirtualScheduler::schedule(Duration delay, std::function<void()> callback) {
    return add(std::max(delay, Duration::zero()), Duration::zero(), std::move(callback));
}

TimerId VirtualScheduler::schedulePeriodic(Duration interval, std::function<void()> callback) {
    // A zero interval would fire forever within one advance().
    if (interval <= Duration::zero()) throw std::invalid_argument("a periodic timer needs a positive interval");
    return add(interval, interval, std::move(callback));
}

TimerId VirtualScheduler::add(Duration delay, Duration interval, std::function<void()> callback) {
    const TimerId id = nextId_++;
    const Due due{clock_->monotonicNow() + delay, nextOrder_++};
    timers_.emplace(id, Timer{due, interval, std::make_shared<std::function<void()>>(std::move(callback))});
    queue_.emplace(due, id);
    return id;
}

void VirtualScheduler::cancel(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    queue_.erase(it->second.due);
    timers_.erase(it);
}

QCoro::Task<> VirtualScheduler::sleep(Duration delay) {
    Completer<void> woken;
    schedule(delay, [woken]() mutable { woken.setValue(); });
    return woken.future().wait();
}

void VirtualScheduler::advance(Duration by) {
    if (by < Duration::zero()) throw std::invalid_argument("VirtualScheduler cannot go back in time");
    if (advancing_) throw StateError("VirtualScheduler::advance called from a timer callback");
    advancing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{advancing_};

    const auto target = clock_->monotonicNow() + by;
    deliverPostedEvents();
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        const auto [due, id] = *queue_.begin();
        queue_.erase(queue_.begin());
        // The clock may have been moved past this timer directly; it never goes back.
        if (due.first > clock_->monotonicNow()) clock_->advance(due.first - clock_->monotonicNow());

        auto& timer = timers_.at(id);
        const auto callback = timer.callback;  // kept alive even if the callback cancels its timer
        if (timer.interval > Duration::zero()) {
            // Re-armed before the call, so the callback can cancel it; counted from the due time, so
            // a periodic timer does not drift.
            timer.due = Due{due.first + timer.interval, nextOrder_++};
            queue_.emplace(timer.due, id);
        } else {
            timers_.erase(id);
        }
        try {
            (*callback)();
        } catch (...) {
            reportUncaughtError(std::current_exception(), "timer");
        }
        deliverPostedEvents();
    }
    if (target > clock_->monotonicNow()) clock_->advance(target - clock_->monotonicNow());
}

void VirtualScheduler::deliverPostedEvents() {
    if (!QCoreApplication::instance()) return;
    // One pass does not deliver what is posted during it; repeat while our queued calls remain. The
    // bound stops a delivery that re-posts itself forever from hanging the test.
    for (int pass = 0; pass < 1000; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (detail::pendingMainThreadCalls() == 0) break;
    }
}

}  // namespace zelvo
