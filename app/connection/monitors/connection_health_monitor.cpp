#include "app/connection/monitors/connection_health_monitor.h"

#include "app/api/transport/api_connection.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"

namespace zelvo {

std::unique_ptr<ConnectionHealthMonitor> ConnectionHealthMonitor::createDefault(AppContext& context) {
    if (!context.scheduler) throw StateError("ConnectionHealthMonitor needs the scheduler of the app context");
    Dependencies d;
    d.scheduler = context.scheduler;
    d.probe = [](std::string host, int port) { return probeTcpReachability(std::move(host), port); };
    d.host = apiEndpoint(context.settings).host;
    return std::make_unique<ConnectionHealthMonitor>(std::move(d));
}

ConnectionHealthMonitor::ConnectionHealthMonitor(Dependencies dependencies)
    : deps_(std::move(dependencies)), host_(deps_.host), port_(deps_.port) {
    if (!deps_.scheduler) throw StateError("ConnectionHealthMonitor needs a scheduler");
    if (!deps_.probe) deps_.probe = [](std::string host, int port) { return probeTcpReachability(std::move(host), port); };
}

ConnectionHealthMonitor::~ConnectionHealthMonitor() { cancelTimer(); }

void ConnectionHealthMonitor::start(std::string host, int port) {
    host_ = std::move(host);
    port_ = port;
    if (running_) return;
    running_ = true;
    consecutiveFailures_ = 0;
    ++run_;
    spawn(probeOnce(), "ConnectionHealthMonitor.probe");
    timer_ = deps_.scheduler->schedulePeriodic(kProbeInterval, alive_.guard([this] {
        spawn(probeOnce(), "ConnectionHealthMonitor.probe");
    }));
}

void ConnectionHealthMonitor::stop() {
    cancelTimer();
    running_ = false;
    consecutiveFailures_ = 0;
    degraded_.set(false);
}

void ConnectionHealthMonitor::cancelTimer() {
    if (timer_) deps_.scheduler->cancel(*timer_);
    timer_.reset();
}

QCoro::Task<> ConnectionHealthMonitor::probeOnce() {
    if (!running_) co_return;
    const auto alive = alive_.token();
    const std::uint64_t run = run_;
    // The probe is called on a copy that this frame keeps: a probe written as a coroutine lambda reads
    // its captures from the function object while it runs, and the monitor (with its own copy) may die
    // before the answer comes.
    const Probe probe = deps_.probe;
    auto probing = probe(host_, port_);
    const TcpProbeResult result = co_await std::move(probing);
    if (!alive || !running_ || run != run_) co_return;  // stopped meanwhile: the answer is stale

    lastProbe_.set(result);
    if (result.reachable) {
        consecutiveFailures_ = 0;
        degraded_.set(false);
        co_return;
    }
    ++consecutiveFailures_;
    if (consecutiveFailures_ >= kFailuresUntilDegraded && !degraded_.value()) {
        degraded_.set(true);
        if (auto callback = onDegraded_) callback();  // a copy: the callback may replace itself
    }
}

}  // namespace zelvo
