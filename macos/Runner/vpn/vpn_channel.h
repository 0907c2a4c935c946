// The native side of the channel "zelvo_vpn/macos": starts, stops and watches the system VPN
// configurations (managers) of the program's two network-extension providers, the packet tunnel and
// the transparent app proxy, and answers status, permission and traffic questions from the system's
// state.
//
// One process-wide instance (shared()); it lives until the process ends, so every delayed step finds
// it. Everything runs on the main thread: the system layer delivers its completions there and the
// 0.25 s status re-checks go through the Scheduler (virtual time in tests); only the listing of
// installed applications and their icons work on pool threads (InstalledApps). No call is serialised
// against another; App sends one start or stop at a time. Each chain carries its own managers,
// counters and answer in the steps it schedules, and every call is answered exactly once.
//
// Failures reach App as channel errors in one of three shapes: plain (code and message), a wrapped
// system error (buildChannelError) or a start status (the status last read and up to 36 names read
// during the start).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contracts/vpn_channel_contract.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/channel_arguments.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_channel.h"
#include "engine/core/singleton.h"
#include "macos/Runner/vpn/installed_apps.h"
#include "macos/Runner/vpn/shared_geodata.h"
#include "macos/Runner/vpn/traffic_counters.h"
#include "macos/system/core/system_error.h"
#include "macos/system/core/system_log.h"
#include "macos/system/services/system_services.h"
#include "macos/system/vpn/vpn_manager.h"

namespace zelvo {

class VpnChannel : public Singleton<VpnChannel> {
public:
    struct ChannelError {
        std::string code;
        std::string message;
        EncodableValue details;
    };

    using Result = std::shared_ptr<MethodResult>;
    using ManagerCompletion =
        std::function<void(std::shared_ptr<system::VpnManager> manager, std::optional<system::SystemError> error)>;
    // Both kinds' own managers (each may be null); `bothFailed` when neither kind could be loaded.
    using BothManagersCompletion = std::function<void(std::shared_ptr<system::VpnManager> tunnel,
                                                      std::shared_ptr<system::VpnManager> proxy, bool bothFailed)>;
    using StatusProvider = std::function<std::vector<system::VpnStatus>()>;

    static constexpr const char* kChannelName = contracts::vpn_channel::kChannel;
    static constexpr const char* kPacketTunnelBundleIdentifier = "com.quennaford.zelvo.vpn";
    static constexpr const char* kAppProxyBundleIdentifier = "com.quennaford.zelvo.app-proxy";
    static constexpr const char* kErrorDomain = "VpnChannel";

    // The shared instance, built on first use over the installed system services and the installed
    // AppContext's scheduler.
    static VpnChannel& shared() { return instance(); }
    static std::unique_ptr<VpnChannel> createDefault(AppContext& context);

    // `scheduler` runs the main queue's delayed steps.
    VpnChannel(const system::SystemServices& system, std::shared_ptr<Scheduler> scheduler);
    ~VpnChannel();
    VpnChannel(const VpnChannel&) = delete;
    VpnChannel& operator=(const VpnChannel&) = delete;

    // Creates the channel "zelvo_vpn/macos" on `messenger` (the program's side), keeps it in
    // methodChannel (dropping the previous one) and installs the call handler. A second set-up builds
    // a new channel object for the same name; its handler replaces the first.
    void setup(std::shared_ptr<BinaryMessenger> messenger);

    // The dispatcher: exact method names; anything else is answered not-implemented.
    void handle(const MethodCall& call, Result result);

    // Channel errors and status names.
    static ChannelError buildChannelError(const std::string& code, const system::SystemError& error);
    static std::string statusName(system::VpnStatus status);
    // The most significant status: connected, connecting, reasserting, disconnecting, disconnected,
    // then invalid and unknown; on equal rank the earlier stays; an empty list gives "invalid".
    static std::string bestStatusString(const std::vector<system::VpnStatus>& statuses);

    // Geodata for the packet-tunnel extension (see SharedGeodata). Throws SystemError.
    void prepareSharedGeodata() { geodata_.prepare(); }
    const SharedGeodata& geodata() const { return geodata_; }
    const TrafficCounters& trafficCounters() const { return traffic_; }

    // Manager lookups: the first own manager of a kind in the system's order.
    void loadOrCreateManager(ManagerCompletion completion);
    void loadExistingManager(ManagerCompletion completion);
    void loadOrCreateTransparentProxyManager(ManagerCompletion completion);
    void loadExistingTransparentProxyManager(ManagerCompletion completion);
    // The existing own managers of both kinds, kept in vpnManager and transparentProxyManager unless
    // both loads failed.
    void loadBothManagers(BothManagersCompletion completion);

    // Stops every own manager of both kinds and waits; the completion always runs, once.
    void stopAllZelvoNetworkManagers(std::function<void()> completion);
    void stopPacketTunnelManagers(std::function<void()> completion);
    void stopTransparentProxyManagers(std::function<void()> completion);
    void waitForManagersToStop(StatusProvider statusProvider, int attempts, std::function<void()> completion);

    // startVPN after its argument checks: stop all, then one of the two start paths.
    void startVPN(std::string configJson, EncodableMap args, Result result);
    void startPacketTunnel(std::string configJson, EncodableMap args, Result result);
    void startTransparentProxyAfterStoppingPacketTunnel(std::string configJson, EncodableMap args, Result result);
    void startTunnelAndValidateInitialStatus(std::shared_ptr<system::VpnManager> manager, Result result);
    void waitForTunnelStartStatus(std::shared_ptr<system::VpnManager> manager, int attempts,
                                  std::vector<std::string> history, bool sawStarting, Result result);
    void stopVPN(Result result);
    void getVPNStatus(Result result);
    void isVPNPermissionGranted(Result result);
    // The installed applications and one application's icon: the work runs on a pool thread, the
    // handler returns at once and the answer is sent on the main thread. Neither answers an error.
    void listInstalledApps(const EncodableValue& arguments, Result result);
    void loadInstalledAppIcon(const EncodableValue& arguments, Result result);
    const InstalledApps& installedApps() const { return installedApps_; }

    // Fields.
    const system::SystemLog& logger() const { return logger_; }
    const std::shared_ptr<system::VpnManager>& vpnManager() const { return vpnManager_; }
    const std::shared_ptr<system::VpnManager>& transparentProxyManager() const { return transparentProxyManager_; }
    const std::optional<MethodChannel>& methodChannel() const { return methodChannel_; }
    static constexpr std::size_t maxConfigBytes = 1048576;  // UTF-8 bytes of configJson
    static inline const std::string appGroupIdentifier = "group.com.quennaford.zelvo";

private:
    // How one start path configures its manager; every step's error code is `errorPrefix` + the step.
    struct StartPath {
        system::VpnManagerKind kind;
        std::string errorPrefix;
        // Sets the protocol and the rest; a failure is answered with `configureErrorCode`.
        std::function<void(system::VpnManager&)> configure;
        std::string configureErrorCode;
    };

    void startVPNCall(const EncodableValue& arguments, const Result& result);
    // The one configure-and-start step of both start paths: load or create the manager, configure it,
    // save, reload, then start and watch it.
    void configureAndStart(StartPath path, Result result);
    std::shared_ptr<system::VpnManager>& managerField(system::VpnManagerKind kind);
    void lookup(system::VpnManagerKind kind, bool create, ManagerCompletion completion);
    void stopManagersOfKind(system::VpnManagerKind kind, std::function<void()> completion);
    void answerWrapped(const Result& result, const std::string& code, const system::SystemError& error);

    system::SystemLog logger_{"VpnChannel"};
    std::shared_ptr<system::VpnManager> vpnManager_;
    std::shared_ptr<system::VpnManager> transparentProxyManager_;
    std::optional<MethodChannel> methodChannel_;
    std::shared_ptr<system::VpnSystem> vpn_;
    std::shared_ptr<Scheduler> scheduler_;
    SharedGeodata geodata_;
    TrafficCounters traffic_;
    InstalledApps installedApps_;
    AliveGuard alive_;  // last: dies first
};

}  // namespace zelvo
