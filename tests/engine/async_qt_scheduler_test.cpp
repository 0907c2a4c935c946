/*
 * Checks QtScheduler against real time: one-shot, periodic and cancelled timers, a sleeping
 * coroutine, and the scheduler's destruction. The event loop has to run for timers to fire, so the
 * tests spin it until a marker is set or a task ends. Measured times are checked from below only,
 * since a busy machine may fire late.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "engine/async/qt_scheduler.h"
#include "engine/async/system_clock.h"
#include "tests/engine/async_test_helpers.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

TEST(QtSchedulerTest, TimersFireAfterTheirDelayAndCancelledOnesNever) {
    testing::UncaughtCapture uncaught;
    QtScheduler scheduler;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 oneShotAt = -1;
    int periodic = 0, cancelled = 0;
    bool marker = false;
    scheduler.schedule(30ms, [&] { oneShotAt = elapsed.elapsed(); });
    scheduler.cancel(scheduler.schedule(10ms, [&] { ++cancelled; }));
    scheduler.schedule(20ms, [] { throw StateError("timer broke"); });
    // Declared first because the callback cancels its own timer through this variable, which holds
    // the id by the time the loop runs the callback.
    TimerId every = 0;
    every = scheduler.schedulePeriodic(5ms, [&] {
        if (++periodic < 3) return;
        scheduler.cancel(every);
        // Gives a cancelled periodic timer the time for more firings it must not have.
        scheduler.schedule(20ms, [&] { marker = true; });
    });

    // Waits for all three signs, as their order is not fixed. By 30ms the cancelled 10ms timer
    // would have fired too.
    ASSERT_TRUE(testing::spinUntil([&] { return marker && oneShotAt >= 0 && !uncaught.reports.empty(); }));

    EXPECT_GE(oneShotAt, 29);  // precise timers: not early by more than rounding
    EXPECT_EQ(periodic, 3);
    EXPECT_EQ(cancelled, 0);
    ASSERT_EQ(uncaught.reports.size(), 1u);
    EXPECT_EQ(uncaught.reports[0].textForm, "Bad state: timer broke");
    EXPECT_EQ(uncaught.reports[0].context, "timer");
}

TEST(QtSchedulerTest, SleepResumesAfterTheDelay) {
    QtScheduler scheduler;
    SystemClock clock;
    const auto before = clock.monotonicNow();
    testing::runTask(scheduler.sleep(20ms));
    EXPECT_GE(clock.monotonicNow() - before, 19ms);
}

TEST(QtSchedulerTest, DestroyingTheSchedulerStopsItsTimers) {
    bool fired = false, marker = false;
    QtScheduler other;
    // Belongs to a second scheduler that stays alive. Its 30ms timer ends the wait well after the
    // 10ms one would have set fired.
    other.schedule(30ms, [&] { marker = true; });
    {
        QtScheduler scheduler;
        scheduler.schedule(10ms, [&] { fired = true; });
    }
    ASSERT_TRUE(testing::spinUntil([&] { return marker; }));
    EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace zelvo
