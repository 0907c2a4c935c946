// The health monitor over the real TCP probe on loopback: a listening port answers, a released port
// refuses. Its 15 s timer runs in virtual time; each probe's answer comes from the real event loop.
#include <QTcpServer>
#include <gtest/gtest.h>

#include "app/connection/monitors/connection_health_monitor.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

class HealthMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QTcpServer released;
        ASSERT_TRUE(released.listen(QHostAddress::LocalHost));
        closedPort = released.serverPort();
        released.close();
        fresh();
    }

    // A new monitor on a new scheduler, with the counts at zero.
    void fresh() {
        monitor.reset();
        scheduler = std::make_shared<VirtualScheduler>();
        started = answered = degradedCalls = 0;
        ConnectionHealthMonitor::Dependencies d;
        d.scheduler = scheduler;
        d.host = "api.invalid";
        // The real probe; the test only counts its answers, so it knows when one came back.
        d.probe = [this](std::string host, int port) -> QCoro::Task<TcpProbeResult> {
            ++started;
            auto probing = probeTcpReachability(std::move(host), port);
            const TcpProbeResult result = co_await std::move(probing);
            ++answered;
            co_return result;
        };
        monitor = std::make_unique<ConnectionHealthMonitor>(std::move(d));
        monitor->setOnDegraded([this] { ++degradedCalls; });
    }

    int openPort() const { return server.serverPort(); }
    void waitForAnswers(int count) { ASSERT_TRUE(spinUntil([&] { return answered >= count; }, 6s)) << "answers: " << answered; }

    QTcpServer server;
    int closedPort = 0;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<ConnectionHealthMonitor> monitor;
    int started = 0;
    int answered = 0;
    int degradedCalls = 0;
};

TEST_F(HealthMonitorTest, DegradedAfterTwoFailuresInARowAndTheCallbackOncePerTurn) {
    struct Case {
        const char* name;
        std::vector<bool> reachable;  // one probe each, 15 s apart
        std::vector<bool> degraded;   // after each probe
        int callbacks;
    };
    const Case cases[] = {
        {"fail, fail, succeed, fail", {false, false, true, false}, {false, true, false, false}, 1},
        {"failures never two in a row", {false, true, false, true, false}, {false, false, false, false, false}, 0},
        {"a run of failures calls once", {false, false, false, false}, {false, true, true, true}, 1},
        {"degraded twice", {false, false, true, false, false}, {false, true, false, false, true}, 2},
        {"all well", {true, true}, {false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (std::size_t i = 0; i < c.reachable.size(); ++i) {
            const int port = c.reachable[i] ? openPort() : closedPort;
            monitor->start("127.0.0.1", port);  // the first starts; later ones only change the target
            if (i > 0) scheduler->advance(ConnectionHealthMonitor::kProbeInterval);
            waitForAnswers(int(i) + 1);
            drainEvents();
            EXPECT_EQ(monitor->degraded().value(), c.degraded[i]) << "after probe " << i + 1;
            ASSERT_TRUE(monitor->lastProbe().value());
            EXPECT_EQ(monitor->lastProbe().value()->reachable, c.reachable[i]);
        }
        EXPECT_EQ(degradedCalls, c.callbacks);
        EXPECT_EQ(started, int(c.reachable.size()));
    }
}

TEST_F(HealthMonitorTest, ProbesAtOnceThenEveryFifteenSecondsUntilStopped) {
    monitor->start("127.0.0.1", openPort());
    EXPECT_TRUE(monitor->running());
    EXPECT_EQ(started, 1);
    waitForAnswers(1);
    scheduler->advance(14s);
    EXPECT_EQ(started, 1);
    scheduler->advance(1s);
    EXPECT_EQ(started, 2);
    waitForAnswers(2);

    monitor->stop();
    EXPECT_FALSE(monitor->running());
    scheduler->advance(60s);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
}

TEST_F(HealthMonitorTest, StopClearsDegradedAndKeepsTheLastProbe) {
    monitor->start("127.0.0.1", closedPort);
    waitForAnswers(1);
    scheduler->advance(15s);
    waitForAnswers(2);
    ASSERT_TRUE(monitor->degraded().value());

    std::vector<bool> seen;
    auto subscription = monitor->degraded().subscribe([&](bool d) { seen.push_back(d); });
    monitor->stop();
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_EQ(monitor->consecutiveFailures(), 0);
    EXPECT_EQ(monitor->lastProbe().value(), (TcpProbeResult{std::nullopt, false}));

    // A new run starts its count from zero: one failure is tolerated again.
    monitor->start("127.0.0.1", closedPort);
    waitForAnswers(3);
    EXPECT_FALSE(monitor->degraded().value());
    EXPECT_EQ(degradedCalls, 1);
}

TEST_F(HealthMonitorTest, AnAnswerAfterStopIsDropped) {
    monitor->start("127.0.0.1", closedPort);
    monitor->stop();  // the probe is still connecting
    waitForAnswers(1);
    drainEvents();
    EXPECT_EQ(monitor->lastProbe().value(), std::nullopt);
    EXPECT_EQ(monitor->consecutiveFailures(), 0);
}

TEST_F(HealthMonitorTest, AnAnswerOfAnEarlierRunDoesNotCountInTheNextOne) {
    // Stop and start again while the first run's probe is still out: its failure belongs to a run
    // that is over, so the new run has seen one failure, not two.
    monitor->start("127.0.0.1", closedPort);
    monitor->stop();
    monitor->start("127.0.0.1", closedPort);
    waitForAnswers(2);
    drainEvents();
    EXPECT_EQ(monitor->consecutiveFailures(), 1);
    EXPECT_FALSE(monitor->degraded().value());
    EXPECT_EQ(degradedCalls, 0);
}

TEST_F(HealthMonitorTest, ADyingMonitorLeavesItsProbeHarmless) {
    monitor->start("127.0.0.1", closedPort);
    monitor.reset();
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    waitForAnswers(1);
    drainEvents();
    EXPECT_EQ(degradedCalls, 0);
}

}  // namespace
}  // namespace zelvo::testing
