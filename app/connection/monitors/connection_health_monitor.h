// Watches a connected tunnel by opening a TCP connection to its proxy endpoint every 15 s. One failed
// probe is tolerated; the second in a row makes the connection degraded, and the degraded callback
// runs once each time that happens. A success clears degraded again.
//
// Probes start on the timer without waiting for the previous one (the probe's own 5 s connect limit
// keeps them apart). An answer that arrives after stop(), or after a stop and a new start(), belongs
// to a run that is over and is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/support/tcp_reachability_probe.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/async/scheduler.h"
#include "engine/core/singleton.h"

namespace zelvo {

class ConnectionHealthMonitor : public Singleton<ConnectionHealthMonitor> {
public:
    using Probe = std::function<QCoro::Task<TcpProbeResult>(std::string host, int port)>;

    struct Dependencies {
        std::shared_ptr<Scheduler> scheduler;
        Probe probe;       // probeTcpReachability by default
        std::string host;  // the target until start() names one: the API host
        int port = 443;
    };

    static constexpr std::chrono::seconds kProbeInterval{15};
    static constexpr int kFailuresUntilDegraded = 2;

    // Probes the API host through the real TCP probe on the context's scheduler.
    static std::unique_ptr<ConnectionHealthMonitor> createDefault(AppContext& context);

    explicit ConnectionHealthMonitor(Dependencies dependencies);
    ~ConnectionHealthMonitor();
    ConnectionHealthMonitor(const ConnectionHealthMonitor&) = delete;
    ConnectionHealthMonitor& operator=(const ConnectionHealthMonitor&) = delete;

    // Sets the target (also while running, for the next probe). When not running: probes at once and
    // then every 15 s.
    void start(std::string host, int port);
    // Stops probing and clears degraded; the last probe result stays.
    void stop();

    // Called each time the connection turns degraded; empty clears it.
    void setOnDegraded(std::function<void()> callback) { onDegraded_ = std::move(callback); }

    ObservableView<std::optional<TcpProbeResult>> lastProbe() const { return lastProbe_.view(); }
    ObservableView<bool> degraded() const { return degraded_.view(); }
    bool running() const { return running_; }
    int consecutiveFailures() const { return consecutiveFailures_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }

private:
    QCoro::Task<> probeOnce();
    void cancelTimer();

    Dependencies deps_;
    std::string host_;
    int port_;
    Observable<std::optional<TcpProbeResult>> lastProbe_{std::nullopt};
    Observable<bool> degraded_{false};
    std::function<void()> onDegraded_;
    std::optional<TimerId> timer_;
    bool running_ = false;
    int consecutiveFailures_ = 0;
    std::uint64_t run_ = 0;  // counts start()s that began a run, so an answer knows which run it belongs to
    AliveGuard alive_;
};

}  // namespace zelvo
