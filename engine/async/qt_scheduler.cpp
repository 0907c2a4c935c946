/*
 * Runs callbacks from the Qt event loop, with one QTimer per scheduled call. start() files each
 * timer in timers_ under a fresh id, and a one-shot firing or cancel() takes it out. Timers are
 * children of owner_, so destroying it ends those still pending.
 */
#include "engine/async/qt_scheduler.h"

#include <stdexcept>

#include <QObject>
#include <QTimer>

#include "engine/async/shared_future.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo {

QtScheduler::QtScheduler() : owner_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

TimerId QtScheduler::schedule(Duration delay, std::function<void()> callback) {
    // A negative delay counts as zero: -5 ms becomes 0, and the callback still waits for the event
    // loop.
    return start(std::max(delay, Duration::zero()), false, std::move(callback));
}

TimerId QtScheduler::schedulePeriodic(Duration interval, std::function<void()> callback) {
    if (interval <= Duration::zero()) throw std::invalid_argument("a periodic timer needs a positive interval");
    return start(interval, true, std::move(callback));
}

TimerId QtScheduler::start(Duration interval, bool periodic, std::function<void()> callback) {
    const TimerId id = nextId_++;
    auto* timer = new QTimer(owner_.get());
    // Qt's default coarse timers may drift by 5%, or 500 ms on 10 s.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!periodic);
    timer->setInterval(interval);
    // Shared so the handler's own copy keeps the function alive if the timer is destroyed while it
    // runs.
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, periodic, shared] {
        // Forgotten before the callback runs, so a cancel(id) inside it finds nothing.
        if (!periodic) {
            timers_.erase(id);
            timer->deleteLater();
        }
        // The callback may cancel this timer or destroy the scheduler: touch neither afterwards.
        const auto callback = shared;
        try {
            (*callback)();
        } catch (...) {
            reportUncaughtError(std::current_exception(), "timer");
        }
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    // Later, not now: cancel() may be called from this very timer's callback.
    it->second->deleteLater();
    timers_.erase(it);
}

QCoro::Task<> QtScheduler::sleep(Duration delay) {
    Completer<void> woken;
    // The delay counts from this call, not from the await.
    schedule(delay, [woken]() mutable { woken.setValue(); });
    return woken.future().wait();
}

}  // namespace zelvo
