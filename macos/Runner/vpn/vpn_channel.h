// The native side of the channel "zelvo_vpn/macos": starts, stops and watches the system VPN
// configurations (managers) of the program's two network-extension providers, the packet tunnel and
// the transparent app proxy, and answers status, permission and traffic questions from the system's
// state.
//
// One process-wide instance (shared()); it lives until the process ends, so every delayed step finds
// it. Everything runs on the main thread: the system layer delivers its completions there and the
// 0.25 s status re-checks go through the Scheduler (virtual time in tests). No call is serialised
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

#include "engine/async/scheduler.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_channel.h"
#include "engine/core/singleton.h"
#include "macos/system/bundles/app_bundle.h"
#include "macos/system/app_group/app_group_containers.h"
#include "macos/system/interfaces/interface_addresses.h"
#include "macos/system/core/system_error.h"
#include "macos/system/core/system_log.h"
#include "macos/system/vpn/vpn_manager.h"
#include "macos/system/vpn/vpn_system.h"

namespace zelvo {

class VpnChannel : public Singleton<VpnChannel> {
public:
    // What the channel uses of the system.
    struct System {
        std::shared_ptr<system::VpnSystem> vpn;
        std::shared_ptr<Scheduler> scheduler;  // the main queue's delayed steps
        std::shared_ptr<system::AppGroupContainers> appGroups;
        std::shared_ptr<system::InterfaceAddresses> interfaces;
        system::AppBundle bundle;
    };

    struct ChannelError {
        std::string code;
        std::string message;
        EncodableValue details;
    };

    using Result = std::shared_ptr<MethodResult>;
    using ManagerCompletion =
        std::function<void(std::shared_ptr<system::VpnManager> manager, std::optional<system::SystemError> error)>;
    using StatusProvider = std::function<std::vector<system::VpnStatus>()>;

    static constexpr const char* kChannelName = "zelvo_vpn/macos";
    static constexpr const char* kPacketTunnelBundleIdentifier = "com.quennaford.zelvo.vpn";
    static constexpr const char* kAppProxyBundleIdentifier = "com.quennaford.zelvo.app-proxy";
    static constexpr const char* kErrorDomain = "VpnChannel";

    // The shared instance, built on first use from the installed AppContext (its scheduler) and this
    // machine's system layer.
    static VpnChannel& shared() { return instance(); }
    static std::unique_ptr<VpnChannel> createDefault(AppContext& context);

    explicit VpnChannel(System system);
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

    // Per-application policy. `policy` is the appBypassPolicy argument when it is a map with text keys.
    static bool shouldUseTransparentProxy(const EncodableMap* policy);
    // Sets the packet-tunnel manager's application rules; throws SystemError 3001, 3002 or 3003.
    static void applyAppBypassPolicy(const EncodableMap* policy, system::VpnManager& to);
    // Two or more dot-separated parts, each an ASCII letter followed by ASCII letters, digits or "_".
    static bool isValidBundleIdentifier(const std::string& identifier);

    // Geodata for the packet-tunnel extension. Throw SystemError.
    void prepareSharedGeodata();
    std::optional<std::string> bundledGeodataURL(const std::string& fileName) const;
    static std::optional<std::uint64_t> fileSize(const std::string& path);
    // Copies unless both sizes are known, equal and not zero. The copy goes to a temporary name and
    // is renamed over the destination, so a failed copy leaves the old file in place.
    static void copyFileIfNeeded(const std::string& from, const std::string& to);

    // Traffic counters: {receivedBytes, sentBytes}, both int64.
    EncodableMap readTunnelTrafficStats();
    std::optional<EncodableMap> readAppProxyTrafficStats();

    // Manager lookups: the first own manager of a kind in the system's order.
    void loadOrCreateManager(ManagerCompletion completion);
    void loadExistingManager(ManagerCompletion completion);
    void loadOrCreateTransparentProxyManager(ManagerCompletion completion);
    void loadExistingTransparentProxyManager(ManagerCompletion completion);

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

    // Fields.
    const system::SystemLog& logger() const { return logger_; }
    const std::shared_ptr<system::VpnManager>& vpnManager() const { return vpnManager_; }
    const std::shared_ptr<system::VpnManager>& transparentProxyManager() const { return transparentProxyManager_; }
    const std::optional<MethodChannel>& methodChannel() const { return methodChannel_; }
    static constexpr std::size_t maxConfigBytes = 1048576;  // UTF-8 bytes of configJson
    static inline const std::string appGroupIdentifier = "group.com.quennaford.zelvo";
    static inline const std::vector<std::string> geodataFileNames{"geoip.dat", "geosite.dat"};
    static inline const std::string appProxyTrafficReceivedKey = "macosAppProxyTrafficReceivedBytes";
    static inline const std::string appProxyTrafficSentKey = "macosAppProxyTrafficSentBytes";
    static inline const std::string appProxyTrafficActiveKey = "macosAppProxyTrafficActive";
    static inline const std::string appProxyTrafficUpdatedAtKey = "macosAppProxyTrafficUpdatedAtUnix";

private:
    void startVPNCall(const EncodableValue& arguments, const Result& result);
    void lookup(system::VpnManagerKind kind, bool create, ManagerCompletion completion);
    void stopManagersOfKind(system::VpnManagerKind kind, std::function<void()> completion);
    void answerWrapped(const Result& result, const std::string& code, const system::SystemError& error);
    // Wraps a step so that it does nothing once this object is gone.
    template <class F>
    auto weak(F f);

    system::SystemLog logger_{"VpnChannel"};
    std::shared_ptr<system::VpnManager> vpnManager_;
    std::shared_ptr<system::VpnManager> transparentProxyManager_;
    std::optional<MethodChannel> methodChannel_;
    System system_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo
