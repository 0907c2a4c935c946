// After a VPN stop: stops once more, watches the native status until the tunnel is no longer active,
// then checks that the internet answers. It only reports; the caller logs the result.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace zelvo {

class Scheduler;

struct DisconnectCheckResult {
    bool ok = false;
    std::vector<std::string> statuses;  // in the order seen
    // "stop_failed", "vpn_still_active", "internet_probe_failed" or "internet_unreachable".
    std::optional<std::string> failureReason;
};

class MacosDisconnectVerifier {
public:
    using StopAction = std::function<QCoro::Task<>()>;
    // The raw native status text; may fail.
    using StatusQuery = std::function<QCoro::Task<std::string>()>;
    using InternetProbe = std::function<QCoro::Task<>(std::chrono::milliseconds budget)>;

    static constexpr std::chrono::milliseconds stopTimeout{5000};
    static constexpr std::chrono::milliseconds statusTimeout{2000};
    static constexpr std::chrono::milliseconds probeTimeout{3000};
    static constexpr std::chrono::milliseconds pollPause{500};
    static constexpr int maxStatusPolls = 8;

    // The scheduler must outlive run().
    MacosDisconnectVerifier(StopAction stop, StatusQuery status, InternetProbe probe, Scheduler& scheduler)
        : stop_(std::move(stop)), status_(std::move(status)), probe_(std::move(probe)), scheduler_(scheduler) {}

    // Never fails.
    QCoro::Task<DisconnectCheckResult> run();

    // "connected", "connecting", "disconnecting", "reasserting", after trimming, in any letter case.
    static bool isActiveStatus(const std::string& status);

private:
    QCoro::Task<std::string> boundedStatus();
    QCoro::Task<bool> reachable();

    StopAction stop_;
    StatusQuery status_;
    InternetProbe probe_;
    Scheduler& scheduler_;
};

}  // namespace zelvo
