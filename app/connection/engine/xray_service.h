// The one place where App starts and stops the system VPN. Start and stop operations run one at a
// time in call order (a queue whose failed operation never blocks the next) under an operation
// generation: an operation whose generation is outdated when its body starts does nothing, so a stop
// cancels a start still waiting in the queue, and of quick starts only the last runs.
//
// A start checks for a conflicting VPN, prepares the tunnel configuration (checks, routing
// exceptions, DNS layout, local ports, excluded routes), calls `startVPN` on the channel
// "zelvo_vpn/macos" (35 s), requires the status "connected" within 4 s and publishes true. A failed
// start is rolled back (stopVPN, false published). A stop publishes false twice, on purpose: the
// home screen listens for both. The configuration holds server credentials and never reaches a log.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QCoro/QCoroTask>

#include "app/connection/routes/bypass_host_resolver.h"
#include "app/connection/tunnel/local_ports.h"
#include "app/connection/routes/routing_choices.h"
#include "app/connection/tunnel/server_location.h"
#include "app/connection/tunnel/tunnel_config.h"
#include "app/connection/tunnel/tunnel_settings.h"
#include "app/connection/conflict/vpn_conflict_check.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/shared_future.h"
#include "engine/channels/method_channel.h"
#include "engine/core/singleton.h"

namespace zelvo {

class Clock;
class HostResolver;
class InternetProbe;
class ProcessRunner;
class Scheduler;
class SettingsStore;

class XrayService : public Singleton<XrayService> {
public:
    struct Dependencies {
        std::shared_ptr<BinaryMessenger> messenger;  // App's side
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<Clock> clock;
        SettingsStore* settings = nullptr;  // not owned; outlives the service
        TunnelSettings tunnel;
        std::shared_ptr<HostResolver> hostResolver;
        std::shared_ptr<ProcessRunner> processes;
        std::shared_ptr<InternetProbe> internetProbe;
        FreePortPicker portPicker = pickFreeLocalPort;
    };

    using Event = std::monostate;

    static constexpr const char* kChannelName = "zelvo_vpn/macos";
    static constexpr std::chrono::milliseconds startTimeout{35000};
    static constexpr std::chrono::milliseconds stopTimeout{15000};
    // Not bounded by the native contract; bounded here so a silent native side cannot hang the status
    // sync, the connected wait or Exit.
    static constexpr std::chrono::milliseconds statusTimeout{2000};
    static constexpr std::chrono::milliseconds quitStopTimeout{15000};
    static constexpr std::chrono::milliseconds connectedWait{4000};
    static constexpr std::chrono::milliseconds connectedPoll{250};
    static constexpr std::chrono::milliseconds postStartProbeBudget{8000};

    static std::unique_ptr<XrayService> createDefault(AppContext& context);
    explicit XrayService(Dependencies dependencies);
    ~XrayService();
    XrayService(const XrayService&) = delete;
    XrayService& operator=(const XrayService&) = delete;

    // Start with a route configuration. Completes when the queued start has finished (also when it
    // was cancelled by a later operation); fails with its error.
    QCoro::Task<> startNativeVpn(TunnelConfig config);
    // Start the built-in default configuration under `location` (germany when none).
    QCoro::Task<> startBuiltInServer(std::optional<ServerLocation::Id> location = std::nullopt);
    // Stop. Never fails: a failed stop is logged, and false is published anyway.
    QCoro::Task<> stopNativeVpn(bool userInitiated = true);
    // Stop before the application exits (no verification); a stop the user asked for (markUserStop),
    // so that nobody schedules a reconnection while the program ends.
    QCoro::Task<> shutdownForQuit();
    // Sets the user-stop-requested flag and emits one event on userStops().
    void markUserStop();
    // Asks the native status; publishes the native-active flag when it changed; gives it. A status
    // that does not come within statusTimeout changes nothing and publishes nothing.
    QCoro::Task<bool> refreshNativeStatus();
    // The native status text: "unknown" for an empty or late answer, "error" for a failed one.
    QCoro::Task<std::string> queryNativeStatus();
    // Fails with VpnConflictException when another VPN captures the servers of `config` (or, without
    // one, its DNS); never for another reason.
    QCoro::Task<> checkNoConflictingVpn(std::optional<TunnelConfig> config = std::nullopt);
    QCoro::Task<> ensureNoConflictingVpn() { return checkNoConflictingVpn(); }
    // Whether the internet answers within `budget` (the IP-echo probe).
    QCoro::Task<> probeInternet(std::chrono::milliseconds budget);

    // True when the text, trimmed and lower-cased, is "connected".
    static bool isConnectedStatus(const std::string& status);

    BroadcastStream<bool>& connectionStates() { return connectionStates_; }
    BroadcastStream<Event>& userStops() { return userStops_; }
    // Nothing emits on it on this platform; the home screen listens to it.
    BroadcastStream<Event>& crashes() { return crashes_; }
    bool isNativeActive() const { return nativeActive_; }
    bool userStopRequested() const { return userStopRequested_; }
    const std::optional<ServerLocation>& builtInLocation() const { return builtInLocation_; }
    int generation() const { return generation_; }
    VpnConflictCheck& conflictCheck() { return conflictCheck_; }

private:
    using Operation = std::function<QCoro::Task<>()>;

    SharedFuture<void> enqueueOperation(Operation operation);
    QCoro::Task<> startOperation(int generation, std::optional<TunnelConfig> config,
                                 std::optional<ServerLocation::Id> builtIn);
    QCoro::Task<> prepareAndStart(TunnelConfig config);
    QCoro::Task<> startNativeTunnel(TunnelConfig config);
    // Asks the native side to start and waits for "connected"; `timedOut` tells a start that ran past
    // its bound from other failures.
    QCoro::Task<> requestNativeStart(EncodableMap arguments, bool& timedOut);
    QCoro::Task<std::string> waitForConnectedStatus();
    // The native status within statusTimeout: none when it came too late, "error" when it failed.
    QCoro::Task<std::optional<std::string>> boundedNativeStatus();
    QCoro::Task<> stopAndPublish();
    QCoro::Task<> rollbackStart();
    QCoro::Task<> stopNativeTunnel();
    QCoro::Task<RoutingChoices> loadRoutingChoices();

    Dependencies deps_;
    BypassHostResolver bypassResolver_;
    VpnConflictCheck conflictCheck_;
    MethodChannel channel_;

    int generation_ = 0;
    SharedFuture<void> tail_;
    BroadcastStream<bool> connectionStates_;
    BroadcastStream<Event> userStops_;
    bool userStopRequested_ = false;
    BroadcastStream<Event> crashes_;
    bool nativeActive_ = false;
    std::optional<ServerLocation> builtInLocation_;
};

}  // namespace zelvo
