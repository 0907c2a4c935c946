// Runs a task on virtual time: moves the scheduler on in small steps until the task ends.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

#include <QCoro/QCoroTask>
#include <QTest>

#include "engine/async/virtual_scheduler.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {

struct DriveResult {
    bool finished = false;
    std::exception_ptr error;           // the task's failure, null on success
    std::chrono::milliseconds elapsed{};  // virtual time it took
};

// Advances `scheduler` in `step`s (delivering posted events after each) until `task` ends or `limit`
// of virtual time has passed.
inline DriveResult driveInVirtualTime(VirtualScheduler& scheduler, QCoro::Task<> task,
                                      std::chrono::milliseconds limit = std::chrono::seconds(120),
                                      std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
    DriveResult result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            result.error = std::current_exception();
        }
        result.finished = true;
    };
    auto wrapper = runner();
    const auto start = scheduler.clock()->monotonicNow();
    drainEvents();
    while (!result.finished && scheduler.clock()->monotonicNow() - start < limit) {
        scheduler.advance(step);
        drainEvents();
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.clock()->monotonicNow() - start);
    return result;
}

// Moves `scheduler` on in `step`s, delivering events and letting the event loop run briefly after each,
// until `done` holds or `limit` of real time has passed. Returns whether `done` holds.
inline bool advanceUntil(VirtualScheduler& scheduler, const std::function<bool()>& done,
                         std::chrono::milliseconds limit, std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        drainEvents();
        if (done()) return true;
        scheduler.advance(step);
        QTest::qWait(2);
    }
    return done();
}

}  // namespace zelvo::testing
