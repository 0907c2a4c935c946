/*
 * Turns a request to reconnect into one delayed attempt. schedule() filters the request, counts it
 * and hands a guarded callback to the timer factory. When the timer fires, fire() runs as a
 * spawned coroutine that asks the request's callbacks again, awaits the stored setting and then
 * awaits the connect. The count carries over from one request to the next, so the delays stay long
 * until reset() or cancel() is called.
 */
#include "app/connection/monitors/auto_reconnect_scheduler.h"

#include "engine/async/spawn.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

class SchedulerTimerHandle final : public ReconnectTimerHandle {
public:
    SchedulerTimerHandle(std::shared_ptr<Scheduler> scheduler, std::chrono::milliseconds delay, std::function<void()> fire)
        : scheduler_(std::move(scheduler)), active_(std::make_shared<bool>(true)) {
        // The callback shares the flag instead of reaching it through the handle, so it still
        // works if the handle is gone. The flag drops before fire() runs, so isPending() is
        // already false for whatever the attempt calls.
        id_ = scheduler_->schedule(delay, [active = active_, fire = std::move(fire)] {
            *active = false;
            fire();
        });
    }
    void cancel() override {
        // A timer that has fired or was cancelled is left alone, so cancelling twice is harmless.
        if (!*active_) return;
        *active_ = false;
        scheduler_->cancel(id_);
    }
    bool isActive() const override { return *active_; }

private:
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<bool> active_;
    TimerId id_ = 0;
};

}  // namespace

ReconnectTimerFactory AutoReconnectScheduler::timerFactoryOn(std::shared_ptr<Scheduler> scheduler) {
    if (!scheduler) throw StateError("the reconnect timers need a scheduler");
    return [scheduler](std::chrono::milliseconds delay, std::function<void()> fire) -> std::unique_ptr<ReconnectTimerHandle> {
        return std::make_unique<SchedulerTimerHandle>(scheduler, delay, std::move(fire));
    };
}

AutoReconnectScheduler::AutoReconnectScheduler(ReconnectTimerFactory timerFactory) : timerFactory_(std::move(timerFactory)) {
    if (!timerFactory_) throw StateError("AutoReconnectScheduler needs a timer factory");
}

AutoReconnectScheduler::~AutoReconnectScheduler() { cancel(); }

std::chrono::seconds AutoReconnectScheduler::delayFor(int attempt) {
    return attempt < 4 ? std::chrono::seconds(2 * attempt) : std::chrono::seconds(10);
}

// The handle stays in pendingTimer_ after it fires, so its presence alone does not mean that a
// wait is running.
bool AutoReconnectScheduler::isPending() const { return pendingTimer_ && pendingTimer_->isActive(); }

void AutoReconnectScheduler::reset() { attempts_ = 0; }

void AutoReconnectScheduler::cancel() {
    if (pendingTimer_) pendingTimer_->cancel();
    pendingTimer_.reset();
    attempts_ = 0;
}

std::optional<ScheduledReconnect> AutoReconnectScheduler::schedule(AutoReconnectRequest request) {
    if (!request.settingEnabled) return std::nullopt;
    if (request.userStopped()) return std::nullopt;
    if (request.busy()) return std::nullopt;
    if (request.connected()) return std::nullopt;
    if (!request.hasLocation()) return std::nullopt;
    if (isPending()) return std::nullopt;

    // Refused requests return above and cost no attempt. The count keeps rising past the limit, so
    // the 7th request and those after it each show the give-up note until the count is cleared.
    ++attempts_;
    if (attempts_ > kMaxAttempts) {
        request.showGaveUp();
        return ScheduledReconnect{};
    }
    const auto delay = delayFor(attempts_);
    request.showWaiting(delay);
    request.log("Auto reconnect scheduled: reason=" + request.reason + ", attempt=" + std::to_string(attempts_) +
                ", delay=" + std::to_string(delay.count()) + "s");
    // The request is moved last because the lines above still use its callbacks and reason. Shared
    // ownership keeps the callbacks alive while fire() is suspended.
    auto shared = std::make_shared<const AutoReconnectRequest>(std::move(request));
    pendingTimer_ = timerFactory_(delay, alive_.guard([this, shared] { spawn(fire(shared), "AutoReconnectScheduler.fire"); }));
    return ScheduledReconnect{};
}

QCoro::Task<> AutoReconnectScheduler::fire(std::shared_ptr<const AutoReconnectRequest> request) {
    if (!request->isShown() || request->userStopped() || request->connected() || request->busy()) co_return;
    const auto alive = alive_.token();
    auto reading = request->readSetting();
    const bool enabled = co_await std::move(reading);
    // The scheduler may have been destroyed during the await, so the token is tested before
    // attempts_ is read.
    if (!alive || !request->isShown() || !enabled) co_return;
    request->log("Auto reconnect attempt " + std::to_string(attempts_) + " started");
    auto connecting = request->connect();
    co_await std::move(connecting);
}

}  // namespace zelvo
