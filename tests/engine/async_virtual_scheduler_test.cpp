/*
 * Checks VirtualScheduler and its clock, where time stands still until advance() moves it. Timers,
 * sleeping coroutines and queued stream deliveries all run inside advance(), each with the clock
 * set to its own due time, so the tests can compare exact times and orders. Most tests schedule a
 * few callbacks that log a name and the virtual time, advance, and compare the log. The fixture
 * also captures uncaught errors, since a failing callback is reported and does not stop the run.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <string>
#include <vector>

#include "engine/async/broadcast_stream.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/engine/async_test_helpers.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

class VirtualSchedulerTest : public ::testing::Test {
public:
    // Milliseconds of virtual time since the test began.
    long long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.clock()->monotonicNow() - start)
            .count();
    }

protected:
    VirtualScheduler scheduler;
    // Must stay below scheduler: members are initialized in the order they are declared, and this
    // one reads the scheduler's clock.
    std::chrono::steady_clock::time_point start = scheduler.clock()->monotonicNow();
    testing::UncaughtCapture uncaught;
};

TEST_F(VirtualSchedulerTest, SixHoursOfASecondTimerRunInNoRealTime) {
    QElapsedTimer real;
    real.start();
    int firings = 0;
    bool onTime = true;
    scheduler.schedulePeriodic(1s, [&] {
        ++firings;
        // One sticky flag instead of an assertion per firing. The nth firing must happen at n *
        // 1000 ms, and a single miss keeps the flag false.
        onTime = onTime && elapsedMs() == firings * 1000LL;
    });
    const auto wallStart = scheduler.clock()->now();

    scheduler.advance(6h);

    // 21600 firings: the one due exactly at the end of the six hours is included.
    EXPECT_EQ(firings, 6 * 3600);
    EXPECT_TRUE(onTime);
    EXPECT_EQ(scheduler.clock()->now() - wallStart, 6h);
    EXPECT_EQ(elapsedMs(), 6 * 3600 * 1000LL);
    EXPECT_LT(real.elapsed(), 1000);
    // The periodic timer counts as one pending timer, waiting for its next firing.
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
}

TEST_F(VirtualSchedulerTest, TimersFireInDueOrderWithTiesInSchedulingOrder) {
    std::vector<std::string> log;
    auto record = [&](std::string name) {
        // The time is read when the callback runs, not when it is scheduled. The name is copied
        // in, as record's parameter is gone by then.
        return [&log, this, name] { log.push_back(name + "@" + std::to_string(elapsedMs())); };
    };
    scheduler.schedule(3000ms, record("a"));
    scheduler.schedule(1000ms, [&, record] {
        record("b")();
        // Falls due at 2000, tied with the periodic timer scheduled earlier; and one due right now.
        scheduler.schedule(1000ms, record("d"));
        scheduler.schedule(0ms, record("now"));
    });
    scheduler.schedule(3000ms, record("c"));
    scheduler.schedulePeriodic(2000ms, record("p"));
    scheduler.schedule(5001ms, record("beyond"));

    scheduler.advance(5s);

    // "now", scheduled at 1000 with no delay, fires before time moves on. At 2000 the periodic
    // timer goes before "d" because it was scheduled earlier, and at 3000 "a" goes before "c" for
    // the same reason. The next periodic firing would be at 6000, past the end.
    EXPECT_EQ(log, (std::vector<std::string>{"b@1000", "now@1000", "p@2000", "d@2000", "a@3000", "c@3000", "p@4000"}));
    // The clock ends at the requested 5000, not at the last firing at 4000.
    EXPECT_EQ(elapsedMs(), 5000);
    EXPECT_EQ(scheduler.pendingTimers(), 2u);  // "beyond" and the periodic one

    scheduler.advance(1ms);
    EXPECT_EQ(log.back(), "beyond@5001");
}

TEST_F(VirtualSchedulerTest, CancelledTimersDoNotFire) {
    int oneShot = 0, periodic = 0;
    const TimerId once = scheduler.schedule(1s, [&] { ++oneShot; });
    TimerId every = 0;
    every = scheduler.schedulePeriodic(1s, [&] {
        // Cancels the timer from inside its own third firing; it must not be put back in the queue
        // afterwards, which the pending count of 0 confirms.
        if (++periodic == 3) scheduler.cancel(every);
    });
    scheduler.cancel(once);
    scheduler.cancel(12345);  // unknown ids are ignored

    scheduler.advance(10s);

    EXPECT_EQ(oneShot, 0);
    EXPECT_EQ(periodic, 3);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(VirtualSchedulerTest, SleepingCoroutinesResumeInlineInDueOrderAtTheirTime) {
    std::vector<std::string> log;
    // Captures nothing: name and delay are copied into each coroutine's frame, and the references
    // point to objects that outlive the last wait.
    auto sleeper = [](VirtualScheduler& s, std::chrono::milliseconds d, std::string name,
                      std::vector<std::string>& log, const VirtualSchedulerTest& test) -> QCoro::Task<> {
        co_await s.sleep(d);
        log.push_back(name + "@" + std::to_string(test.elapsedMs()));
    };
    sleeper(scheduler, 2s, "slow", log, *this);
    sleeper(scheduler, 1s, "fast", log, *this);
    sleeper(scheduler, 1s, "fast too", log, *this);

    // The two one-second sleepers resume in the order they started. The slow one started first but
    // is due at 2000, which the next advance reaches with 1500 + 500.
    scheduler.advance(1500ms);
    EXPECT_EQ(log, (std::vector<std::string>{"fast@1000", "fast too@1000"}));
    scheduler.advance(500ms);
    EXPECT_EQ(log.back(), "slow@2000");
}

TEST_F(VirtualSchedulerTest, QueuedDeliveriesFromATimerHappenBeforeTheNextTimer) {
    BroadcastStream<int> first, second;
    std::vector<std::string> log;
    auto relay = first.listen([&](int v) {
        log.push_back("first " + std::to_string(v));
        second.add(v);  // a chain: posted while posted events are being delivered
    });
    auto sink = second.listen([&](int v) { log.push_back("second " + std::to_string(v)); });
    scheduler.schedule(1s, [&] { first.add(1); });
    scheduler.schedule(2s, [&] { log.push_back("next timer"); });

    // Both timers fall due within this one advance. After the first, posted deliveries run until
    // none are left, including the one posted by relay, and only then does the second timer fire.
    scheduler.advance(2s);

    EXPECT_EQ(log, (std::vector<std::string>{"first 1", "second 1", "next timer"}));
}

TEST_F(VirtualSchedulerTest, AFailingCallbackIsReportedAndLaterTimersStillFire) {
    bool later = false;
    scheduler.schedule(1s, [] { throw StateError("timer broke"); });
    // The refusal is a StateError thrown inside the callback, so it is reported like any other
    // failure while the outer advance goes on.
    scheduler.schedule(2s, [&] { scheduler.advance(1s); });  // advancing from inside is refused
    scheduler.schedule(3s, [&] { later = true; });

    scheduler.advance(3s);

    EXPECT_TRUE(later);
    ASSERT_EQ(uncaught.reports.size(), 2u);
    EXPECT_EQ(uncaught.reports[0].textForm, "Bad state: timer broke");
    EXPECT_EQ(uncaught.reports[0].context, "timer");
    EXPECT_EQ(uncaught.reports[1].textForm, "Bad state: VirtualScheduler::advance called from a timer callback");
    // The refused inner advance added nothing to the clock.
    EXPECT_EQ(elapsedMs(), 3000);
}

TEST_F(VirtualSchedulerTest, BadArgumentsAreRefused) {
    // A zero period would be due again at the same instant without end, so advance() could never
    // get past it.
    EXPECT_THROW(scheduler.schedulePeriodic(0ms, [] {}), std::invalid_argument);
    EXPECT_THROW(scheduler.advance(-1ms), std::invalid_argument);
    EXPECT_THROW(scheduler.clock()->advance(-1ms), std::invalid_argument);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(VirtualClockTest, StartsAtAFixedTimeAndMovesOnlyWhenAdvanced) {
    VirtualClock clock;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count(),
              1704067200);  // 2024-01-01T00:00:00Z
    const auto before = clock.monotonicNow();
    EXPECT_GT(before - std::chrono::steady_clock::time_point{}, 1h);  // a zero time point reads as long ago
    clock.advance(90s);
    EXPECT_EQ(clock.monotonicNow() - before, 90s);
    EXPECT_EQ(clock.now(), VirtualClock::defaultStart() + 90s);
}

}  // namespace
}  // namespace zelvo
