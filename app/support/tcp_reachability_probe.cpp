#include "app/support/tcp_reachability_probe.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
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
        // A precise timer: a coarse one may fire up to 5 % early and give up on a slow server too soon.
        QTimer limit;
        limit.setTimerType(Qt::PreciseTimer);
        limit.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&limit, &QTimer::timeout, &socket, [&] {
            timedOut = true;
            socket.abort();  // leaves the connecting state, which ends the wait below
        });
        QElapsedTimer stopwatch;
        stopwatch.start();
        limit.start(kConnectTimeout);
        socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
        // Wait for the state to settle rather than for `connected` alone, so a refusal answers at once.
        while (!timedOut && socket.state() != QAbstractSocket::ConnectedState &&
               socket.state() != QAbstractSocket::UnconnectedState) {
            // The limit ends the wait; the longer bound here only guards against a socket that never
            // reports its state after the abort.
            auto changed = qCoro(&socket, &QAbstractSocket::stateChanged, kConnectTimeout + std::chrono::seconds(1));
            if (!co_await std::move(changed)) break;
        }
        limit.stop();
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
