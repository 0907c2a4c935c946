// Automatic reconnection after a tunnel ended without the user asking, or after an automatic connect
// failed: waits 2, 4, 6, 10, 10 and 10 s for attempts 1 to 6 and then gives up, until a reset or a
// cancel starts the count again.
//
// The scheduler knows nothing of the screen that uses it: each request brings its checks and actions
// as callbacks, and the pending timer keeps them until it fires. Because the situation may change
// during the wait, firing checks everything again and reads the setting from storage once more.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"

namespace zelvo {

// One one-shot timer. Active from creation until it fires or is cancelled.
class ReconnectTimerHandle {
public:
    virtual ~ReconnectTimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

using ReconnectTimerFactory =
    std::function<std::unique_ptr<ReconnectTimerHandle>(std::chrono::milliseconds delay, std::function<void()> fire)>;

// Given by schedule() when it counted an attempt (a wait started, or the give-up note was shown).
struct ScheduledReconnect {};

// What one request brings: the setting's value as the caller read it, and the callbacks.
struct AutoReconnectRequest {
    bool settingEnabled = false;
    std::string reason;  // for the log only
    std::function<bool()> hasLocation;
    std::function<bool()> busy;
    std::function<bool()> connected;
    std::function<bool()> userStopped;
    std::function<bool()> isShown;
    std::function<QCoro::Task<bool>()> readSetting;
    std::function<void(const std::string&)> log;
    std::function<QCoro::Task<>()> connect;
    // The notes: waiting `delay` before the next attempt, or given up.
    std::function<void(std::chrono::seconds delay)> showWaiting;
    std::function<void()> showGaveUp;
};

class AutoReconnectScheduler {
public:
    static constexpr int kMaxAttempts = 6;

    // One-shot timers of `scheduler`, which must outlive every handle.
    static ReconnectTimerFactory timerFactoryOn(std::shared_ptr<Scheduler> scheduler);

    explicit AutoReconnectScheduler(ReconnectTimerFactory timerFactory);
    // Cancels a pending timer.
    ~AutoReconnectScheduler();
    AutoReconnectScheduler(const AutoReconnectScheduler&) = delete;
    AutoReconnectScheduler& operator=(const AutoReconnectScheduler&) = delete;

    // Nothing (none) unless the setting is on, the user did not stop the VPN, nothing is busy, the VPN
    // is not connected and a location is chosen (checked in this order) and no timer is pending.
    // Otherwise counts an attempt and either gives up (more than 6: the give-up note, no timer) or
    // shows the waiting note and starts the timer.
    std::optional<ScheduledReconnect> schedule(AutoReconnectRequest request);

    // 2 s × attempt below 4, else 10 s.
    static std::chrono::seconds delayFor(int attempt);

    // A timer exists and has neither fired nor been cancelled.
    bool isPending() const;
    // The count starts again; a pending timer stays.
    void reset();
    // Cancels and forgets a pending timer; the count starts again.
    void cancel();

    int attempts() const { return attempts_; }
    int maxAttempts() const { return kMaxAttempts; }

private:
    QCoro::Task<> fire(std::shared_ptr<const AutoReconnectRequest> request);

    ReconnectTimerFactory timerFactory_;
    std::unique_ptr<ReconnectTimerHandle> pendingTimer_;
    int attempts_ = 0;
    AliveGuard alive_;
};

}  // namespace zelvo
