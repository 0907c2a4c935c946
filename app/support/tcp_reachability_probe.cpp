#include "app/support/tcp_reachability_probe.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <chrono>

#include <QCoro/QCoroSignal>

namespace zelvo {
namespace {
constexpr std::chrono::milliseconds kConnectTimeout{5000};
}

std::string TcpProbeResult::toString() const {
    if (reachable && latencyMs) return std::to_string(*latencyMs) + " ms";
    return "unreachable";
}

QCoro::Task<TcpProbeResult> probeTcpReachability(std::string host, int port) {
    if (host.empty() || port < 1 || port > 65535) co_return TcpProbeResult{};
    try {
        QTcpSocket socket;
        QElapsedTimer stopwatch;
        stopwatch.start();
        socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
        // Wait for the state to settle rather than for `connected` alone, so a refusal answers at once.
        while (socket.state() != QAbstractSocket::ConnectedState &&
               socket.state() != QAbstractSocket::UnconnectedState) {
            const auto remaining = kConnectTimeout - std::chrono::milliseconds(stopwatch.elapsed());
            if (remaining <= std::chrono::milliseconds::zero()) break;
            if (!co_await qCoro(&socket, &QAbstractSocket::stateChanged, remaining)) break;
        }
        const bool connected = socket.state() == QAbstractSocket::ConnectedState;
        const std::int64_t elapsed = stopwatch.elapsed();
        socket.abort();
        if (!connected) co_return TcpProbeResult{};
        co_return TcpProbeResult{elapsed, true};
    } catch (...) {
        co_return TcpProbeResult{};
    }
}

}  // namespace zelvo
