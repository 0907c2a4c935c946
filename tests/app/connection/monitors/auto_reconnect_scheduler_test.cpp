// The reconnect scheduler on one-shot timers of a virtual scheduler, with the screen's side played by
// a recorder of flags and calls.
#include <gtest/gtest.h>

#include "app/connection/monitors/auto_reconnect_scheduler.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

// The home screen as the scheduler sees it.
struct Screen {
    // The defaults describe a screen on which a reconnect is allowed, so a case has to change only
    // the flag it is about.
    bool hasLocation = true, busy = false, connected = false, userStopped = false, shown = true;
    // Separate from the setting inside the request: that one is looked at when scheduling, this
    // one is read again when the timer fires.
    bool storedSetting = true;
    std::chrono::milliseconds readDelay{0};  // how long reading the stored setting takes
    std::vector<std::string> asked;          // the checks in the order they were made
    std::vector<std::string> logs;
    std::vector<QString> notes;
    int connects = 0;
    std::function<void()> onConnect;  // e.g. the automatic connect failing and asking again
};

class AutoReconnectTest : public ::testing::Test {
protected:
    // The callbacks read the fixture's screen when they are called, not when the request is built,
    // so a change made during the wait is seen when the timer fires.
    AutoReconnectRequest request(bool setting = true, std::string reason = "status-disconnect") {
        AutoReconnectRequest r;
        r.settingEnabled = setting;
        r.reason = std::move(reason);
        // Makes a check for one flag. The name is recorded before the flag is read, so the list
        // shows the order of the checks and the one at which the scheduler stopped.
        auto check = [this](const char* name, bool Screen::*flag) {
            return [this, name, flag] {
                screen.asked.push_back(name);
                return screen.*flag;
            };
        };
        r.hasLocation = check("hasLocation", &Screen::hasLocation);
        r.busy = check("busy", &Screen::busy);
        r.connected = check("connected", &Screen::connected);
        r.userStopped = check("userStopped", &Screen::userStopped);
        r.isShown = check("isShown", &Screen::shown);
        // With no delay this finishes without suspending, so a connect can follow within the same
        // advance. With a delay, the stored setting is read after the sleep and shows its value at
        // that moment.
        r.readSetting = [this]() -> QCoro::Task<bool> {
            if (screen.readDelay.count() > 0) {
                auto sleeping = scheduler->sleep(screen.readDelay);
                co_await std::move(sleeping);
            }
            co_return screen.storedSetting;
        };
        r.log = [this](const std::string& line) { screen.logs.push_back(line); };
        r.connect = [this]() -> QCoro::Task<> {
            ++screen.connects;
            // Runs inside the connect, after it was counted, so a request made here reaches the
            // scheduler while the attempt is still in progress.
            if (screen.onConnect) screen.onConnect();
            co_return;
        };
        r.showWaiting = [this](std::chrono::seconds d) { screen.notes.push_back(QString("Restoring VPN in %1 sec.").arg(d.count())); };
        r.showGaveUp = [this] { screen.notes.push_back("Could not restore the connection"); };
        return r;
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::vector<std::chrono::milliseconds> delays;  // asked of the timer factory
    // Each delay is noted before a real timer is made on the virtual scheduler. The size of delays
    // therefore tells whether a request got as far as a timer at all.
    std::unique_ptr<AutoReconnectScheduler> reconnect = std::make_unique<AutoReconnectScheduler>(
        [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            delays.push_back(delay);
            return AutoReconnectScheduler::timerFactoryOn(scheduler)(delay, std::move(fire));
        });
    Screen screen;
};

TEST_F(AutoReconnectTest, ChecksInOrderAndStopsAtTheFirstThatFails) {
    struct Case {
        const char* name;
        bool setting;
        void (*change)(Screen&);
        std::vector<std::string> asked;
    };
    const std::vector<std::string> all = {"userStopped", "busy", "connected", "hasLocation"};
    // A setting that is off ends the request before any check is made. The location is asked about
    // last, so that case lists all four checks, and when busy and connected are both true only
    // busy is reached.
    const Case cases[] = {
        {"setting off", false, [](Screen&) {}, {}},
        {"user stopped", true, [](Screen& s) { s.userStopped = true; }, {"userStopped"}},
        {"busy", true, [](Screen& s) { s.busy = true; }, {"userStopped", "busy"}},
        {"connected", true, [](Screen& s) { s.connected = true; }, {"userStopped", "busy", "connected"}},
        {"no location", true, [](Screen& s) { s.hasLocation = false; }, all},
        {"busy and connected", true, [](Screen& s) { s.busy = s.connected = true; }, {"userStopped", "busy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen = Screen{};
        c.change(screen);
        // A refused request gives no value, shows no note, writes no log line and is not counted.
        // That is also why one scheduler can serve all the cases without a reset in between.
        EXPECT_EQ(reconnect->schedule(request(c.setting)), std::nullopt);
        EXPECT_EQ(screen.asked, c.asked);
        EXPECT_TRUE(screen.notes.empty());
        EXPECT_TRUE(screen.logs.empty());
        EXPECT_EQ(reconnect->attempts(), 0);
        EXPECT_FALSE(reconnect->isPending());
    }
    screen = Screen{};
    EXPECT_TRUE(reconnect->schedule(request()));
    EXPECT_EQ(screen.asked, all);
    EXPECT_TRUE(reconnect->isPending());
}

TEST_F(AutoReconnectTest, SixAttemptsWaitTwoFourSixTenTenTenThenTheSeventhGivesUp) {
    // Each automatic connect fails and asks again, as the connect sequence does.
    screen.onConnect = [this] { reconnect->schedule(request(true, "auto-reconnect-failed")); };
    ASSERT_TRUE(reconnect->schedule(request()));
    // Two seconds more for each attempt up to the third, then a flat ten: 2, 4, 6, 10, 10, 10.
    const int waits[] = {2, 4, 6, 10, 10, 10};
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto wait = std::chrono::seconds(waits[attempt - 1]);
        EXPECT_EQ(reconnect->delayFor(attempt), wait);
        // From the second turn on, the note and the log line come from the request made inside the
        // previous connect, which has already run by now. Only the first carries the original
        // reason.
        EXPECT_EQ(screen.notes.back(), QString("Restoring VPN in %1 sec.").arg(waits[attempt - 1]));
        EXPECT_EQ(screen.logs.back(), "Auto reconnect scheduled: reason=" +
                                          std::string(attempt == 1 ? "status-disconnect" : "auto-reconnect-failed") +
                                          ", attempt=" + std::to_string(attempt) + ", delay=" +
                                          std::to_string(waits[attempt - 1]) + "s");
        // Stops one millisecond short to show that nothing fires early: for attempt 3, no connect
        // at 5999 ms and one at 6000 ms.
        scheduler->advance(wait - 1ms);
        EXPECT_EQ(screen.connects, attempt - 1);
        scheduler->advance(1ms);
        EXPECT_EQ(screen.connects, attempt);
    }
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{2s, 4s, 6s, 10s, 10s, 10s}));
    // The sixth connect failed and asked a seventh time: given up, no timer, and the count stays.
    EXPECT_EQ(screen.notes.back(), "Could not restore the connection");
    // Giving up shows a note but writes no log line, so the start of attempt 6 is still the last
    // one. The request that was given up is counted all the same, hence 7.
    EXPECT_EQ(screen.logs.back(), "Auto reconnect attempt 6 started");
    EXPECT_EQ(reconnect->attempts(), 7);
    EXPECT_FALSE(reconnect->isPending());
    EXPECT_EQ(scheduler->pendingTimers(), 0u);

    screen.notes.clear();
    // A request after giving up still returns a value and shows the note again, but no timer is
    // made and delays stays at six.
    EXPECT_TRUE(reconnect->schedule(request()));
    EXPECT_EQ(screen.notes, std::vector<QString>{"Could not restore the connection"});
    EXPECT_EQ(delays.size(), 6u);

    // After a reset the count starts again at 2 s.
    reconnect->reset();
    EXPECT_TRUE(reconnect->schedule(request()));
    EXPECT_EQ(delays.back(), 2s);
}

TEST_F(AutoReconnectTest, ARequestWhileOneIsPendingIsIgnoredAndNotCounted) {
    ASSERT_TRUE(reconnect->schedule(request()));
    // The new reason makes no difference: the first wait goes on unchanged, without a second timer
    // or a longer delay.
    EXPECT_EQ(reconnect->schedule(request(true, "xray-crash")), std::nullopt);
    EXPECT_EQ(reconnect->attempts(), 1);
    EXPECT_EQ(delays.size(), 1u);
    scheduler->advance(2s);
    EXPECT_EQ(screen.connects, 1);
    // The fired timer is kept but no longer pending, so the next request counts.
    EXPECT_FALSE(reconnect->isPending());
    EXPECT_TRUE(reconnect->schedule(request()));
    EXPECT_EQ(reconnect->attempts(), 2);
}

TEST_F(AutoReconnectTest, ResetKeepsTheWaitCancelEndsIt) {
    struct Case {
        const char* name;
        // A pointer to the method, so both calls go through exactly the same steps.
        void (AutoReconnectScheduler::*call)();
        bool stillPending;
        int connects;
    };
    const Case cases[] = {
        {"reset", &AutoReconnectScheduler::reset, true, 1},
        {"cancel", &AutoReconnectScheduler::cancel, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen = Screen{};
        reconnect->cancel();
        ASSERT_TRUE(reconnect->schedule(request()));
        (reconnect.get()->*c.call)();
        // Both calls set the count to zero; they differ only in what happens to the timer.
        EXPECT_EQ(reconnect->attempts(), 0);
        EXPECT_EQ(reconnect->isPending(), c.stillPending);
        scheduler->advance(30s);
        EXPECT_EQ(screen.connects, c.connects);
        // Attempts are counted when scheduled, not when fired, so the connect that ran after the
        // reset leaves the count at zero.
        EXPECT_EQ(reconnect->attempts(), 0);
    }
}

TEST_F(AutoReconnectTest, FiringChecksAgainAndReadsTheStoredSetting) {
    struct Case {
        const char* name;
        void (*change)(Screen&);  // what changed during the wait
        std::vector<std::string> asked;  // checks made when the timer fired
    };
    // The order differs from scheduling: the screen comes first, connected is asked before busy,
    // and the location is not asked again. The last case asks isShown a second time because the
    // screen may have closed while the setting was being read.
    const Case cases[] = {
        {"screen closed", [](Screen& s) { s.shown = false; }, {"isShown"}},
        {"user stopped", [](Screen& s) { s.userStopped = true; }, {"isShown", "userStopped"}},
        {"connected by other means", [](Screen& s) { s.connected = true; }, {"isShown", "userStopped", "connected"}},
        {"busy", [](Screen& s) { s.busy = true; }, {"isShown", "userStopped", "connected", "busy"}},
        {"setting switched off in storage", [](Screen& s) { s.storedSetting = false; },
         {"isShown", "userStopped", "connected", "busy", "isShown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen = Screen{};
        // Also brings the count back to zero. Without that the second case would be attempt 2 with
        // a wait of 4 s, and the 2 s advance below would fire nothing.
        reconnect->cancel();
        ASSERT_TRUE(reconnect->schedule(request()));
        c.change(screen);
        // Drops the checks made while scheduling, so only those made on firing are compared.
        screen.asked.clear();
        scheduler->advance(2s);
        EXPECT_EQ(screen.asked, c.asked);
        EXPECT_EQ(screen.connects, 0);
        EXPECT_EQ(screen.logs.size(), 1u);  // only "scheduled"
    }
}

TEST_F(AutoReconnectTest, AScreenClosedWhileTheSettingIsReadConnectsNothing) {
    // The timer fires at 2 s and the setting arrives at 2.5 s. The screen closes in between, after
    // the first isShown check has passed, so only the second one can prevent the connect.
    screen.readDelay = 500ms;
    ASSERT_TRUE(reconnect->schedule(request()));
    scheduler->advance(2s);
    screen.shown = false;
    scheduler->advance(1s);
    EXPECT_EQ(screen.connects, 0);

    screen.shown = true;
    reconnect->cancel();
    ASSERT_TRUE(reconnect->schedule(request()));
    // Covers the 2 s wait and the 500 ms of reading. The cancel before it cleared the count, so
    // this is logged as attempt 1 again.
    scheduler->advance(3s);
    EXPECT_EQ(screen.connects, 1);
    EXPECT_EQ(screen.logs.back(), "Auto reconnect attempt 1 started");
}

TEST_F(AutoReconnectTest, TheEndOfTheSchedulerCancelsItsWait) {
    ASSERT_TRUE(reconnect->schedule(request()));
    // This is the reset of the unique_ptr, which destroys the scheduler, not the scheduler's own
    // reset, which would keep the wait running.
    reconnect.reset();
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    scheduler->advance(10s);
    EXPECT_EQ(screen.connects, 0);
}

}  // namespace
}  // namespace zelvo::testing
