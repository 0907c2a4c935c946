// The traffic monitor on App's side of the real VPN channel: the program's VpnChannel reads the
// counters of the simulated tunnel interface; other answers (texts, errors, silence) come from a
// handler the test puts on the program's side in its place. All in virtual time.
#include "app/connection/monitors/traffic_speed_text.h"
#include "app/connection/monitors/traffic_stats_monitor.h"
#include "engine/channels/method_channel.h"
#include "tests/runner/vpn/vpn_channel_fixture.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;
using system::InterfaceAddress;
using Family = InterfaceAddress::Family;

// Every test begins with a monitor wired to App's side of the channel and a subscription that
// records what it publishes. The monitor takes the fixture's own scheduler and clock, so step()
// moves both its polling and the time it measures.
class TrafficMonitorTest : public VpnChannelTest {
protected:
    void SetUp() override {
        VpnChannelTest::SetUp();
        monitor = std::make_unique<TrafficStatsMonitor>(
            TrafficStatsMonitor::Dependencies{scheduler, scheduler->clock(), messengers.appSide(), {}});
        subscription = monitor->stats().subscribe([this](const TrafficStatsSnapshot& s) { published.push_back(s); });
    }

    // The tunnel interface as the system lists it, with its byte counters.
    void setTunnelCounters(std::uint64_t received, std::uint64_t sent) {
        // Two entries share one interface name, and only the link entry carries statistics; the
        // inet entry has the address and no counters.
        interfaces->set(std::vector<InterfaceAddress>{{"utun4", Family::inet, "10.5.5.2", std::nullopt},
                                                      {"utun4", Family::link, "", system::InterfaceStatistics{received, sent}}});
    }

    // Replaces the program's handler: each call is kept for the test to answer (or not).
    void holdCalls() {
        // Registering under the same channel name displaces the handler of VpnChannel. The
        // MethodChannel here is a temporary, so the handler has to live on in the messenger after
        // this statement.
        MethodChannel(VpnChannel::kChannelName, messengers.hostSide())
            .setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
                calls.push_back(call.method);
                held.push_back(std::move(result));
            });
    }

    // Advancing lets due timers fire; draining then delivers the calls and answers they posted, so
    // a test can check the snapshot right after a step.
    void step(std::chrono::milliseconds by) {
        scheduler->advance(by);
        drainEvents();
    }

    QString speed(std::optional<double> v) const { return formatTrafficSpeed(v, AppLanguage::en); }

    std::unique_ptr<TrafficStatsMonitor> monitor;
    std::vector<TrafficStatsSnapshot> published;
    // Declared after the monitor and the vector, so it is destroyed before both, and its callback
    // writes into a vector that still exists.
    Subscription subscription;
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<MethodResult>> held;
};

TEST_F(TrafficMonitorTest, SpeedsFromCountersThatGrowAndGoBackwards) {
    struct Reading {
        const char* name;
        std::uint64_t received, sent;
        const char* download;
        const char* upload;
    };
    // Speeds are the byte difference times eight over one second: 2'250'000 - 1'000'000 =
    // 1'250'000 bytes, or 10 Mbps, and 1'500 - 500 = 1'000 bytes, or 8.0 Kbps. When received drops
    // to 100 its speed is 0 rather than negative, while sent still counts its own 500 bytes as 4.0
    // Kbps. The last row measures from the lowered value: 62'500 bytes give 500 Kbps.
    const Reading readings[] = {
        {"first reading has no speed", 1'000'000, 500, "...", "..."},
        {"1.25 MB in a second", 2'250'000, 1'500, "10 Mbps", "8.0 Kbps"},
        {"a new tunnel: received went back", 100, 2'000, "0 Kbps", "4.0 Kbps"},
        {"both grow from there", 62'600, 2'000 + 125'000, "500 Kbps", "1.0 Mbps"},
    };
    // Set before start(), because the first reading goes out at once and not after the first
    // second.
    setTunnelCounters(readings[0].received, readings[0].sent);
    monitor->start();
    // Checked before any event is delivered: start() itself publishes the active state, ahead of
    // the first counters.
    EXPECT_EQ(published.front(), TrafficStatsSnapshot::activeWithoutNumbers());
    for (std::size_t i = 0; i < std::size(readings); ++i) {
        const Reading& r = readings[i];
        SCOPED_TRACE(r.name);
        if (i > 0) {
            setTunnelCounters(r.received, r.sent);
            step(1s);
        } else {
            // The first reading needs only its messages delivered. Moving time here would bring on
            // a second reading and with it a speed.
            drainEvents();
        }
        const TrafficStatsSnapshot& s = monitor->stats().value();
        EXPECT_TRUE(s.active);
        EXPECT_EQ(s.receivedBytes, std::int64_t(r.received));
        EXPECT_EQ(s.sentBytes, std::int64_t(r.sent));
        EXPECT_EQ(speed(s.downloadMbps), r.download);
        EXPECT_EQ(speed(s.uploadMbps), r.upload);
    }
    ASSERT_TRUE(monitor->stats().value().downloadMbps);
    EXPECT_DOUBLE_EQ(*monitor->stats().value().downloadMbps, 0.5);

    monitor->reset();
    EXPECT_EQ(monitor->stats().value(), TrafficStatsSnapshot::inactive());
    // Counted after the reset, so the inactive snapshot it published is already included.
    const auto count = published.size();
    step(5s);
    EXPECT_EQ(published.size(), count);  // no more readings after a reset
}

TEST_F(TrafficMonitorTest, TheElapsedTimeIsMeasuredNotAssumed) {
    setTunnelCounters(0, 0);
    monitor->start();
    drainEvents();
    // A reading a quarter of a second after the first: 1 MB in 0.25 s is 32 Mbit/s.
    step(250ms);
    setTunnelCounters(1'000'000, 0);
    // Polled by hand, since only 250 ms have passed and the regular tick is due at one second. A
    // monitor that assumed a full second would show 8 here instead of 32.
    auto polling = monitor->poll();
    drainEvents();
    ASSERT_TRUE(monitor->stats().value().downloadMbps);
    EXPECT_DOUBLE_EQ(*monitor->stats().value().downloadMbps, 32.0);
    // And one at the very same instant has no time to divide by: no speeds, counters still shown.
    setTunnelCounters(2'000'000, 0);
    auto again = monitor->poll();
    drainEvents();
    EXPECT_EQ(monitor->stats().value().downloadMbps, std::nullopt);
    EXPECT_EQ(monitor->stats().value().receivedBytes, 2'000'000);
}

TEST_F(TrafficMonitorTest, APollWhileOneIsInFlightIsSkipped) {
    holdCalls();
    monitor->start();
    drainEvents();
    ASSERT_EQ(held.size(), 1u);
    // The first call is still unanswered, so this poll must end without sending a second one.
    auto skipped = monitor->poll();
    drainEvents();
    EXPECT_EQ(held.size(), 1u);

    // The first answer arrives within the second; the next tick reads again.
    held[0]->success(EncodableValue(EncodableMap{{"receivedBytes", EncodableValue(std::int64_t(10))}, {"sentBytes", EncodableValue(20)}}));
    drainEvents();
    EXPECT_EQ(monitor->stats().value().receivedBytes, 10);
    step(1s);
    // The answer has ended the first reading, so the tick is free to send the next call.
    EXPECT_EQ(held.size(), 2u);
}

TEST_F(TrafficMonitorTest, AnswersThatGiveNoCountersKeepTheSnapshotActiveWithoutNumbers) {
    struct Case {
        const char* name;
        std::function<void(MethodResult&)> answer;  // none: never answers
    };
    const Case cases[] = {
        {"no answer within a second", nullptr},
        {"error answer", [](MethodResult& r) { r.error("STATS_ERROR", "failed"); }},
        {"not implemented", [](MethodResult& r) { r.notImplemented(); }},
        {"empty answer", [](MethodResult& r) { r.success(); }},
        {"empty map", [](MethodResult& r) { r.success(EncodableValue(EncodableMap{})); }},
        {"not a map", [](MethodResult& r) { r.success(EncodableValue(EncodableList{EncodableValue(1)})); }},
    };
    // The handler of one round stays on the messenger, so each round sets up the real channel
    // again before it asks for counters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters first, so the failing reading follows one that had numbers.
        SetUpChannelOver(vpn);
        setTunnelCounters(1000, 1000);
        monitor->start();
        drainEvents();
        ASSERT_EQ(monitor->stats().value().receivedBytes, 1000);

        held.clear();
        MethodChannel(VpnChannel::kChannelName, messengers.hostSide())
            .setMethodCallHandler([&](const MethodCall&, std::shared_ptr<MethodResult> result) {
                // Keeping the result leaves the call open, which is how the silent case differs
                // from an empty answer.
                if (c.answer) c.answer(*result);
                else held.push_back(std::move(result));
            });
        // This tick sends the call that the handler above answers. The silent case needs one more
        // second, counted from the sending of the call.
        step(1s);
        if (!c.answer) step(1s);  // the time-out
        // The 1000 bytes of the earlier reading must be gone too: a failed reading clears the
        // numbers instead of leaving old ones on show.
        EXPECT_EQ(monitor->stats().value(), TrafficStatsSnapshot::activeWithoutNumbers());
        EXPECT_EQ(speed(monitor->stats().value().downloadMbps), "...");
        // Stops the polling, so the next round's start() begins with a fresh first reading.
        monitor->reset();
    }
}

TEST_F(TrafficMonitorTest, NoHandlerOnTheProgramSideGivesNoCounters) {
    MethodChannel(VpnChannel::kChannelName, messengers.hostSide()).setMethodCallHandler(nullptr);
    // runTask() runs the event loop but never advances the scheduler, so this result has to come
    // without any virtual time passing.
    auto reading = readNativeTrafficCounters(messengers.appSide(), scheduler);
    EXPECT_EQ(runTask(std::move(reading)), std::nullopt);
}

TEST_F(TrafficMonitorTest, CountersAsIntegersOrTexts) {
    struct Case {
        const char* name;
        EncodableMap answer;
        NativeTrafficCounters expected;
    };
    // Each field is converted by itself, and one that can't be read becomes 0 without spoiling the
    // other: "x" gives 0 beside 123. Blanks around a number are accepted, but a fraction in text,
    // a real number and a value too large for 64 bits all give 0. A map with one unusable field
    // still counts as counters {0, 0}, unlike the empty map in the test above.
    const Case cases[] = {
        {"texts", {{"receivedBytes", EncodableValue("123")}, {"sentBytes", EncodableValue("x")}}, {123, 0}},
        {"narrow and wide integers", {{"receivedBytes", EncodableValue(5)}, {"sentBytes", EncodableValue(std::int64_t(1) << 40)}},
         {5, std::int64_t(1) << 40}},
        {"text with blanks, a fraction", {{"receivedBytes", EncodableValue(" 77 ")}, {"sentBytes", EncodableValue("1.5")}}, {77, 0}},
        {"a real number and a missing key", {{"receivedBytes", EncodableValue(12.0)}}, {0, 0}},
        {"text beyond 64 bits", {{"receivedBytes", EncodableValue("99999999999999999999")}, {"sentBytes", EncodableValue("")}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodChannel(VpnChannel::kChannelName, messengers.hostSide())
            .setMethodCallHandler([&](const MethodCall&, std::shared_ptr<MethodResult> result) { result->success(EncodableValue(c.answer)); });
        auto reading = readNativeTrafficCounters(messengers.appSide(), scheduler);
        EXPECT_EQ(runTask(std::move(reading)), c.expected);
    }
}

TEST_F(TrafficMonitorTest, AReadingThatEndsAfterResetIsDropped) {
    holdCalls();
    monitor->start();
    drainEvents();
    ASSERT_EQ(held.size(), 1u);
    // The call is in flight at this point, and its answer comes only after the monitor has gone
    // inactive.
    monitor->reset();
    held[0]->success(EncodableValue(EncodableMap{{"receivedBytes", EncodableValue(1)}, {"sentBytes", EncodableValue(2)}}));
    drainEvents();
    EXPECT_EQ(monitor->stats().value(), TrafficStatsSnapshot::inactive());

    // The old reading is out of the way, so a new start reads at once.
    monitor->start();
    drainEvents();
    // One call from each start. The second is left unanswered, so the snapshot below is active but
    // has no numbers.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(monitor->stats().value(), TrafficStatsSnapshot::activeWithoutNumbers());
}

}  // namespace
}  // namespace zelvo::testing
