// Timers on the Qt event loop (precise timers, so a 5 s limit is not a coarse 4.75 s). Use it on the
// main thread only. Destroying it stops its timers; a coroutine sleeping on it then never resumes.
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/async/scheduler.h"

class QObject;
class QTimer;

namespace zelvo {

class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    TimerId schedule(Duration delay, std::function<void()> callback) override;
    TimerId schedulePeriodic(Duration interval, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    QCoro::Task<> sleep(Duration delay) override;

private:
    TimerId start(Duration interval, bool periodic, std::function<void()> callback);

    std::unique_ptr<QObject> owner_;  // parent of every timer, so they go with the scheduler
    std::unordered_map<TimerId, QTimer*> timers_;
    TimerId nextId_ = 1;
};

}  // namespace zelvo
