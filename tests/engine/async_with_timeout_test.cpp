/*
 * Checks that withTimeout() gives whichever comes first, the outcome of the work or a TimeoutError
 * at the limit. The work is not cancelled at the limit: it runs to its end and its late result is
 * dropped, with a late failure going to the log. The virtual-time tests step exactly to the limit
 * and past it, and the last two repeat the main cases with QtScheduler and a running event loop.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "engine/async/qt_scheduler.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/async/with_timeout.h"
#include "engine/core/logger.h"
#include "tests/engine/async_test_helpers.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;
using testing::captureInto;

// Work that takes `duration` on `scheduler`, then answers or fails; `finished` shows it ran to its end.
QCoro::Task<int> slowWork(Scheduler& scheduler, std::chrono::milliseconds duration, bool fail, bool& finished) {
    // The scheduler and finished are references used across this wait, so a test must let the
    // sleep end before they go out of scope, even when the time-out came long before.
    co_await scheduler.sleep(duration);
    // Set before the throw, so a failing run also counts as having reached its end.
    finished = true;
    if (fail) throw GrpcError(14, "unreachable");
    co_return 42;
}

class WithTimeoutVirtualTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    testing::UncaughtCapture uncaught;
};

TEST_F(WithTimeoutVirtualTest, WorkWithinTheLimitGivesItsOutcomeAndStopsTheTimer) {
    struct Case {
        const char* name;
        bool fail;
        const char* expectedError;
    };
    for (const Case& c : {Case{"value", false, ""},
                          Case{"failure", true, "gRPC Error (code: 14, codeName: UNAVAILABLE, message: unreachable)"}}) {
        SCOPED_TRACE(c.name);
        bool finished = false;
        Outcome<int> outcome;
        // The call runs up to its first wait at once, so the 3s sleep and the 5s limit start at
        // the same virtual time.
        captureInto(withTimeout(slowWork(scheduler, 3s, c.fail, finished), 5s, scheduler, "status"), outcome);

        scheduler.advance(3s);

        ASSERT_TRUE(outcome.done);
        if (c.fail) {
            EXPECT_EQ(outcome.errorText(), c.expectedError);
        } else {
            EXPECT_EQ(outcome.value, 42);
        }
        // Two seconds of the limit are left here, so its timer would still be pending had the
        // finished work not stopped it.
        EXPECT_EQ(scheduler.pendingTimers(), 0u);
    }
    EXPECT_TRUE(uncaught.reports.empty());
}

TEST_F(WithTimeoutVirtualTest, TheLimitStopsTheWaitButTheWorkGoesOnAndItsLateResultIsDropped) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "late failure" : "late value");
        LogCapture log;
        bool finished = false;
        Outcome<int> outcome;
        captureInto(withTimeout(slowWork(scheduler, 10s, fail, finished), 5s, scheduler, "status"), outcome);

        // One millisecond short of the limit the wait must still be open; the next step lands on
        // it exactly.
        scheduler.advance(4999ms);
        EXPECT_FALSE(outcome.done);
        scheduler.advance(1ms);

        ASSERT_TRUE(outcome.done);
        EXPECT_FALSE(outcome.value.has_value());
        EXPECT_EQ(outcome.errorText(), "TimeoutException after 0:00:05.000000: status");
        ASSERT_NE(errorAs<TimeoutError>(outcome.error), nullptr);
        EXPECT_EQ(errorAs<TimeoutError>(outcome.error)->duration(), 5s);
        EXPECT_FALSE(finished);

        // Brings the total to 10s, so the work ends now, five seconds after the wait was given up.
        scheduler.advance(5s);

        EXPECT_TRUE(finished);  // never cancelled
        EXPECT_FALSE(outcome.value.has_value());
        EXPECT_TRUE(uncaught.reports.empty());
        // A late failure is logged and a late value is not, so the expected answer is the flag
        // itself. In neither case does the uncaught-error handler hear of it.
        EXPECT_EQ(log.contains("Late failure after time-out dropped (GrpcError, status)"), fail);
    }
}

TEST_F(WithTimeoutVirtualTest, VoidWorkAndAFinishedTaskNeedNoTime) {
    Outcome<void> outcome;
    captureInto(withTimeout([]() -> QCoro::Task<> { co_return; }(), 1s, scheduler), outcome);
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.value.has_value());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    Outcome<void> slow;
    // No name is passed, so the error text below ends after the duration, without the colon and
    // name seen above.
    captureInto(withTimeout(scheduler.sleep(2s), 1s, scheduler), slow);
    scheduler.advance(1s);
    ASSERT_TRUE(slow.done);
    EXPECT_EQ(slow.errorText(), "TimeoutException after 0:00:01.000000");
    scheduler.advance(1s);  // lets the sleep end, so no coroutine is left suspended
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(WithTimeoutRealTest, TheLimitStopsTheWaitWhileTheWorkGoesOn) {
    QtScheduler scheduler;
    bool finished = false;
    // Starts as true, so the check below can pass only if the waiter really stored false.
    bool finishedAtTimeout = true;
    QElapsedTimer elapsed;
    elapsed.start();
    Outcome<int> outcome;
    // Reading finished in the test body could come too late, as the loop might run past 60ms
    // before spinUntil() returns. This coroutine reads it the moment the wait ends.
    [](QCoro::Task<int> wait, Outcome<int>& outcome, const bool& finished, bool& finishedAtTimeout) -> QCoro::Task<> {
        co_await captureInto(std::move(wait), outcome);
        finishedAtTimeout = finished;  // read when the waiter resumes, however late the loop runs
    }(withTimeout(slowWork(scheduler, 60ms, false, finished), 20ms, scheduler, "ping"), outcome, finished,
      finishedAtTimeout);

    ASSERT_TRUE(testing::spinUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.errorText(), "TimeoutException after 0:00:00.020000: ping");
    EXPECT_GE(elapsed.elapsed(), 19);
    EXPECT_FALSE(finishedAtTimeout);
    // Also keeps finished and the scheduler alive until the work has made its last use of them.
    EXPECT_TRUE(testing::spinUntil([&] { return finished; }));
    EXPECT_FALSE(outcome.value.has_value());
}

TEST(WithTimeoutRealTest, WorkWithinTheLimitWins) {
    QtScheduler scheduler;
    bool finished = false;
    // The work needs 20ms of a 60ms limit, so its value is returned and no TimeoutError is thrown.
    EXPECT_EQ(testing::runTask(withTimeout(slowWork(scheduler, 20ms, false, finished), 60ms, scheduler)), 42);
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace zelvo
