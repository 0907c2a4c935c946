// The TCP reachability probe shared by diagnostics, the connection health monitor and the latency
// shown on the home screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

struct TcpProbeResult {
    std::optional<std::int64_t> latencyMs;
    bool reachable = false;

    // "<latency> ms" when reachable, else "unreachable".
    std::string toString() const;
    bool operator==(const TcpProbeResult&) const = default;
};

// Opens a TCP connection to host:port with a 5 s connect time-out, measuring the time it took, and
// closes it at once without sending anything. Every failure (refused, unreachable, time-out, name
// lookup, a port outside 1..65535) answers unreachable without latency; it never throws.
QCoro::Task<TcpProbeResult> probeTcpReachability(std::string host, int port);

}  // namespace zelvo
