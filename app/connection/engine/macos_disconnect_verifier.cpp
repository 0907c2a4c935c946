/*
 * Confirms that a VPN stop really took the tunnel down and left a working network. The stop call,
 * the status polls and the internet probe run in that order, and the first step that fails sets
 * failureReason and ends the run. Each native call has its own time limit, and errors are turned
 * into values on the way, so the caller gets a result and not an exception.
 */
#include "app/connection/engine/macos_disconnect_verifier.h"

#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/async/with_timeout.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {
constexpr const char* kTag = "XrayService";
}

bool MacosDisconnectVerifier::isActiveStatus(const std::string& status) {
    const std::string s = foldCase(trim(status));
    return s == "connected" || s == "connecting" || s == "disconnecting" || s == "reasserting";
}

// A failed or late query reads as "unknown", which is not an active status, so it ends the polling
// in run() as "disconnected" would.
QCoro::Task<std::string> MacosDisconnectVerifier::boundedStatus() {
    std::string status = "unknown";
    try {
        auto query = withTimeout(status_(), statusTimeout, scheduler_, "getVPNStatus");
        status = co_await std::move(query);
    } catch (...) {
        status = "unknown";
    }
    co_return status;
}

QCoro::Task<bool> MacosDisconnectVerifier::reachable() {
    auto probe = settle(probe_(probeTimeout));
    const auto probed = co_await std::move(probe);
    if (!probed.ok()) {
        Log::warning(kTag, "⚠️ macOS internet probe after VPN stop failed: " + describe(probed.error()).textForm);
        co_return false;
    }
    co_return true;
}

QCoro::Task<DisconnectCheckResult> MacosDisconnectVerifier::run() {
    DisconnectCheckResult result;
    auto stop = settle(withTimeout(stop_(), stopTimeout, scheduler_, "stopVPN"));
    const auto stopped = co_await std::move(stop);
    if (!stopped.ok()) {
        result.failureReason = "stop_failed";
        co_return result;
    }

    // At most eight queries with seven pauses of 500 ms between them: 3.5 s of waiting, plus up to
    // 2 s for each query. No pause follows the last one.
    for (int poll = 0; poll < maxStatusPolls; ++poll) {
        auto query = boundedStatus();
        result.statuses.push_back(co_await std::move(query));
        if (!isActiveStatus(result.statuses.back())) break;
        if (poll + 1 < maxStatusPolls) {
            auto pause = scheduler_.sleep(pollPause);
            co_await std::move(pause);
        }
    }
    if (isActiveStatus(result.statuses.back())) {
        result.failureReason = "vpn_still_active";
        co_return result;
    }

    // reachable() turns a probe error into false, which gives "internet_unreachable";
    // "internet_probe_failed" is left for this outer time limit.
    auto probe = settle(withTimeout(reachable(), probeTimeout, scheduler_, "internet probe"));
    const auto probed = co_await std::move(probe);
    if (!probed.ok()) {
        result.failureReason = "internet_probe_failed";
    } else if (!probed.value()) {
        result.failureReason = "internet_unreachable";
    } else {
        result.ok = true;
    }
    co_return result;
}

}  // namespace zelvo
