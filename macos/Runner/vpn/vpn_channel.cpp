/*
 * Serves the VPN method channel: it starts and stops the packet tunnel and the transparent app
 * proxy, and reports status, permission, traffic and installed applications. A start runs as a
 * chain of callbacks: stop both kinds, choose one, look up or create its manager, configure, save,
 * reload, start, then poll until it is connected or has failed. Each step begins only after the
 * one before it has completed. Waiting is done through the scheduler, so no thread is blocked, and
 * the remaining attempts and the history travel in the callbacks. Application listing and icon
 * lookup run on pool threads and answer on the main thread.
 */
#include "macos/Runner/vpn/vpn_channel.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <QThreadPool>

#include "engine/async/main_thread.h"
#include "engine/async/qt_scheduler.h"
#include "engine/core/app_context.h"
#include "macos/Runner/vpn/app_bypass_policy.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"

namespace zelvo {

using system::SystemError;
using system::VpnManager;
using system::VpnManagerKind;
using system::VpnStatus;
namespace vpn_status = system::vpn_status;
namespace vpn_method = contracts::vpn_channel::method;
namespace vpn_arg = contracts::vpn_channel::arg;

namespace {

// The pace of both polling loops, the one that waits for a stop and the one that waits for a
// start. The attempt counts below are tuned to it, so changing it changes both time limits.
constexpr std::chrono::milliseconds kStatusInterval{250};
// After the first delayed re-check, 31 more: 32 in all, 8 s per kind.
constexpr int kStopAttempts = 31;
// After the immediate poll, 80 delayed ones: 20 s.
constexpr int kStartAttempts = 80;
// A start that times out records 82 statuses: one right after the start, one from the immediate
// poll and 80 from the delayed ones. The last 36 are kept, which covers roughly the final 9
// seconds.
constexpr std::size_t kHistoryLimit = 36;
constexpr const char* kTunnelServerAddress = "127.0.0.1";

// A range test that relies on the numeric order of the constants, connecting through
// disconnecting. A disconnecting tunnel counts as active, so a stop waits until it is really down.
bool isActive(VpnStatus s) { return s >= vpn_status::connecting && s <= vpn_status::disconnecting; }

// Ranks by what is most worth reporting, which is not the numeric order: connected, connecting,
// reasserting, disconnecting, disconnected, and then invalid and unknown values together at 0.
// bestStatusString takes the highest.
int statusRank(VpnStatus s) {
    switch (s) {
        case vpn_status::disconnected: return 1;
        case vpn_status::connecting: return 4;
        case vpn_status::connected: return 5;
        case vpn_status::reasserting: return 3;
        case vpn_status::disconnecting: return 2;
        default: return 0;
    }
}

const char* bundleIdentifierOf(VpnManagerKind kind) {
    return kind == VpnManagerKind::tunnelProvider ? VpnChannel::kPacketTunnelBundleIdentifier
                                                  : VpnChannel::kAppProxyBundleIdentifier;
}

// A manager without a protocol, or with one of another type, gives false. This is looser than
// isOwn, as it ignores the provider's bundle identifier.
bool isTunnelProvider(const VpnManager& manager) {
    return dynamic_cast<const system::TunnelProviderProtocol*>(manager.protocolConfiguration().get()) != nullptr;
}

// Decides which managers this channel may stop or reconfigure. Type, kind and provider identifier
// must all match; lookup and stopManagersOfKind pass over the rest.
bool isOwn(const VpnManager& manager, VpnManagerKind kind) {
    auto* protocol = dynamic_cast<const system::TunnelProviderProtocol*>(manager.protocolConfiguration().get());
    return protocol && manager.kind() == kind && protocol->providerBundleIdentifier == bundleIdentifierOf(kind);
}

// The provider configuration of a start: the configuration text, the kill switch, the app proxy's
// policy (only for the app proxy) and the excluded routes, in this order. A missing key and a value of
// another type count as absent.
EncodableMap providerConfiguration(const std::string& configJson, const ChannelArguments& args,
                                   std::optional<EncodableMap> appBypassPolicy = std::nullopt) {
    // An absent list is written as an empty one further down, so the key for the excluded routes
    // is present in the result either way.
    const EncodableList* routes = args.textList(vpn_arg::kExcludedIpv4Routes);
    EncodableMap out;
    out.set(vpn_arg::kConfigJson, configJson);
    out.set(vpn_arg::kKillSwitch, args.boolean(vpn_arg::kKillSwitch).value_or(false));
    if (appBypassPolicy) out.set(vpn_arg::kAppBypassPolicy, std::move(*appBypassPolicy));
    out.set(vpn_arg::kExcludedIpv4Routes, routes ? *routes : EncodableList{});
    return out;
}

std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
    return out;
}

// The textual description of a user-info value: numbers in decimal, text as it is.
std::string describeValue(const EncodableValue& value) {
    if (const std::string* s = value.asString()) return *s;
    if (auto b = value.asBool()) return *b ? "1" : "0";
    if (auto i = value.asInteger()) return std::to_string(*i);
    if (auto d = value.asDouble()) {
        char buffer[64];
        // Gives the shortest digits that read back as the same number, whatever the locale: 0.1
        // becomes "0.1".
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return ec == std::errc() ? std::string(buffer, end) : value.debugText();
    }
    return value.debugText();
}

// A SystemError carries a description meant for people; for other exceptions what() is the best
// there is.
std::string localizedDescriptionOf(const std::exception& e) {
    if (auto* systemError = dynamic_cast<const SystemError*>(&e)) return systemError->localizedDescription();
    return e.what();
}

}  // namespace

std::unique_ptr<VpnChannel> VpnChannel::createDefault(AppContext& context) {
    auto scheduler = context.scheduler ? context.scheduler : std::make_shared<QtScheduler>();
    return std::make_unique<VpnChannel>(*system::SystemServices::installed(), std::move(scheduler));
}

// `geodata_` keeps a reference to `logger_`, so the logger has to live at least as long. Missing
// application sources are replaced by an empty object, because InstalledApps dereferences its
// pointer directly.
VpnChannel::VpnChannel(const system::SystemServices& system, std::shared_ptr<Scheduler> scheduler)
    : vpn_(system.vpn), scheduler_(std::move(scheduler)),
      geodata_(system.appGroups, appGroupIdentifier, system.bundle, logger_),
      traffic_(system.appGroups, appGroupIdentifier, system.interfaces),
      installedApps_(system.applications ? system.applications
                                         : std::make_shared<system::InstalledApplicationSources>(),
                     logger_) {}

VpnChannel::~VpnChannel() = default;

// ---- Channel ----

void VpnChannel::setup(std::shared_ptr<BinaryMessenger> messenger) {
    methodChannel_.emplace(kChannelName, std::move(messenger));
    methodChannel_->setMethodCallHandler(alive_.guard([this](const MethodCall& call, Result result) { handle(call, std::move(result)); }));
}

// Method names are compared exactly. Traffic is answered within the call; the stop, status,
// permission and application calls pass the result on, to be answered from a later callback.
void VpnChannel::handle(const MethodCall& call, Result result) {
    const std::string& method = call.method;
    if (method == vpn_method::kStartVpn) return startVPNCall(call.arguments, result);
    if (method == vpn_method::kStopVpn) return stopVPN(std::move(result));
    if (method == vpn_method::kGetVpnStatus) return getVPNStatus(std::move(result));
    if (method == vpn_method::kGetTrafficStats) return result->success(traffic_.readTunnelTrafficStats());
    if (method == vpn_method::kIsVpnPermissionGranted) return isVPNPermissionGranted(std::move(result));
    if (method == vpn_method::kListInstalledApps) return listInstalledApps(call.arguments, std::move(result));
    if (method == vpn_method::kLoadInstalledAppIcon) return loadInstalledAppIcon(call.arguments, std::move(result));
    result->notImplemented();
}

// Both checks come before startVPN, whose first act is to stop what is running. A refused call
// therefore leaves a live connection alone.
void VpnChannel::startVPNCall(const EncodableValue& arguments, const Result& result) {
    const ChannelArguments args = ChannelArguments::textKeyed(arguments);
    const std::string* configJson = args.text(vpn_arg::kConfigJson);
    if (!configJson) return result->error("INVALID_ARGS", "Missing configJson");
    // Strings on the channel are UTF-8, so the length is the byte count.
    if (configJson->size() > maxConfigBytes) return result->error("CONFIG_TOO_LARGE", "Xray config is too large");
    // The map is known to exist here, because a text was found in it above. Text and map are taken
    // by value, as the start goes on long after this call has returned.
    startVPN(*configJson, *args.map(), result);
}

VpnChannel::ChannelError VpnChannel::buildChannelError(const std::string& code, const SystemError& error) {
    EncodableMap userInfo;
    // Values of any type are flattened to text, and keys that are not text are replaced by their
    // debug text, so the receiving side gets a plain map of strings.
    for (const auto& [key, value] : error.userInfo()) {
        const std::string* text = key.asString();
        userInfo.set(text ? *text : key.debugText(), describeValue(value));
    }
    EncodableMap details;
    details.set("domain", error.domain());
    // The codec writes an integer that fits 32 bits as int32, a wider one as int64.
    if (error.code() >= std::numeric_limits<std::int32_t>::min() && error.code() <= std::numeric_limits<std::int32_t>::max())
        details.set("code", static_cast<std::int32_t>(error.code()));
    else
        details.set("code", static_cast<std::int64_t>(error.code()));
    details.set("localizedDescription", error.localizedDescription());
    details.set("userInfo", std::move(userInfo));
    // Domain "VpnChannel" with code 3002 gives a message that begins "VpnChannel(3002): " and ends
    // with the localized description. The same parts are in the details, so a caller need not take
    // the message apart.
    return {code, error.domain() + "(" + std::to_string(error.code()) + "): " + error.localizedDescription(),
            EncodableValue(std::move(details))};
}

void VpnChannel::answerWrapped(const Result& result, const std::string& code, const SystemError& error) {
    ChannelError e = buildChannelError(code, error);
    result->error(e.code, e.message, e.details);
}

// These names are used in channel answers as well as in log lines and histories, so changing one
// changes what callers receive.
std::string VpnChannel::statusName(VpnStatus status) {
    switch (status) {
        case vpn_status::invalid: return "invalid";
        case vpn_status::disconnected: return "disconnected";
        case vpn_status::connecting: return "connecting";
        case vpn_status::connected: return "connected";
        case vpn_status::reasserting: return "reasserting";
        case vpn_status::disconnecting: return "disconnecting";
        default: return "unknown";
    }
}

// With the tunnel disconnected (rank 1) and the proxy connecting (rank 4) the answer is
// "connecting". On equal ranks the earlier entry stays, and an empty list, meaning no manager at
// all, reads "invalid".
std::string VpnChannel::bestStatusString(const std::vector<VpnStatus>& statuses) {
    if (statuses.empty()) return "invalid";
    VpnStatus best = statuses.front();
    for (std::size_t i = 1; i < statuses.size(); ++i)
        if (statusRank(statuses[i]) > statusRank(best)) best = statuses[i];
    return statusName(best);
}

// ---- Manager lookups ----

void VpnChannel::lookup(VpnManagerKind kind, bool create, ManagerCompletion completion) {
    // The completion gets one of three outcomes: an error with a null manager, the first own
    // manager, or, if there is none, a new manager or null depending on `create`. Null without an
    // error thus means "not set up", which callers must tell apart from a failed load.
    VpnManager::loadAllFromPreferences(
        vpn_, kind,
        alive_.guard([this, kind, create, completion = std::move(completion)](
                 std::optional<std::vector<std::shared_ptr<VpnManager>>> managers, std::optional<SystemError> error) {
            if (error) return completion(nullptr, std::move(error));
            if (managers)
                for (const auto& manager : *managers)
                    if (isOwn(*manager, kind)) return completion(manager, std::nullopt);
            completion(create ? VpnManager::create(vpn_, kind) : nullptr, std::nullopt);
        }));
}

void VpnChannel::loadOrCreateManager(ManagerCompletion completion) {
    lookup(VpnManagerKind::tunnelProvider, true, std::move(completion));
}
void VpnChannel::loadExistingManager(ManagerCompletion completion) {
    lookup(VpnManagerKind::tunnelProvider, false, std::move(completion));
}
void VpnChannel::loadOrCreateTransparentProxyManager(ManagerCompletion completion) {
    lookup(VpnManagerKind::transparentProxy, true, std::move(completion));
}
void VpnChannel::loadExistingTransparentProxyManager(ManagerCompletion completion) {
    lookup(VpnManagerKind::transparentProxy, false, std::move(completion));
}

// ---- Stop ----

void VpnChannel::stopAllZelvoNetworkManagers(std::function<void()> completion) {
    // The proxy's turn comes after the packet tunnel is down or its wait has run out. With both
    // kinds hanging, the polling can take 8 s twice, so 16 s in all.
    stopPacketTunnelManagers(alive_.guard([this, completion = std::move(completion)]() mutable {
        stopTransparentProxyManagers(std::move(completion));
    }));
}

void VpnChannel::stopPacketTunnelManagers(std::function<void()> completion) {
    stopManagersOfKind(VpnManagerKind::tunnelProvider, std::move(completion));
}

void VpnChannel::stopTransparentProxyManagers(std::function<void()> completion) {
    stopManagersOfKind(VpnManagerKind::transparentProxy, std::move(completion));
}

// Loads the managers of one kind, asks the active ones to stop and completes when none is active
// any more. The completion carries no error: a failed load, nothing to stop and a timeout all lead
// to it.
void VpnChannel::stopManagersOfKind(VpnManagerKind kind, std::function<void()> completion) {
    VpnManager::loadAllFromPreferences(
        vpn_, kind,
        alive_.guard([this, kind, completion = std::move(completion)](
                 std::optional<std::vector<std::shared_ptr<VpnManager>>> managers, std::optional<SystemError>) {
            // A failed load stops nothing of this kind; the chain goes on.
            std::vector<std::shared_ptr<VpnManager>> own;
            if (managers)
                for (const auto& manager : *managers)
                    if (isOwn(*manager, kind)) own.push_back(manager);
            if (own.empty()) return completion();
            for (const auto& manager : own)
                if (isActive(manager->connection().status())) manager->connection().stopVPNTunnel();
            // Holds the managers themselves, which keeps them alive while polling goes on, and
            // reads their current statuses at each call.
            StatusProvider statuses = [own] {
                std::vector<VpnStatus> out;
                for (const auto& manager : own) out.push_back(manager->connection().status());
                return out;
            };
            // If nothing is active at this point, the chain goes on at once, without the first 250
            // ms delay.
            const auto now = statuses();
            if (std::none_of(now.begin(), now.end(), isActive)) return completion();
            scheduler_->schedule(kStatusInterval, alive_.guard([this, statuses, completion] {
                waitForManagersToStop(statuses, kStopAttempts, completion);
            }));
        }));
}

// Checks the statuses before the counter, so a stop that succeeds on the last check is not logged
// as a timeout. Called first with 31 after 250 ms, it reaches 0 on the 32nd check, at 8 s.
void VpnChannel::waitForManagersToStop(StatusProvider statusProvider, int attempts, std::function<void()> completion) {
    const auto statuses = statusProvider();
    if (std::none_of(statuses.begin(), statuses.end(), isActive)) return completion();
    if (attempts < 1) {
        // The stop goes on regardless; a tunnel left up must at least show in the log.
        std::vector<std::string> names;
        for (VpnStatus s : statuses) names.push_back(statusName(s));
        logger_.error("VPN still active after waiting for it to stop. Statuses: " + join(names));
        return completion();
    }
    scheduler_->schedule(kStatusInterval, alive_.guard([this, statusProvider, attempts, completion] {
        waitForManagersToStop(statusProvider, attempts - 1, completion);
    }));
}

void VpnChannel::stopVPN(Result result) {
    // The answer is true even after a timeout, since the stop chain reports no failure. The
    // callback holds the result and nothing of this object.
    stopAllZelvoNetworkManagers([result] { result->success(true); });
}

// ---- Start ----

void VpnChannel::startVPN(std::string configJson, EncodableMap args, Result result) {
    // Stops both kinds even when the same kind is about to start again, so the two cannot run side
    // by side and the new configuration meets a stopped tunnel.
    stopAllZelvoNetworkManagers(alive_.guard([this, configJson = std::move(configJson), args = std::move(args), result]() mutable {
        // Has to be read before `args` is moved into the chosen path.
        const ChannelArguments policy = ChannelArguments::textKeyed(args).textKeyedMap(vpn_arg::kAppBypassPolicy);
        // The proxy is for an enabled "bypassSelected" policy that names applications. Everything
        // else, including a malformed policy, goes to the packet tunnel, where
        // AppBypassPolicy::applyTo accepts or refuses it.
        if (AppBypassPolicy::shouldUseTransparentProxy(policy))
            startTransparentProxyAfterStoppingPacketTunnel(std::move(configJson), std::move(args), result);
        else
            startPacketTunnel(std::move(configJson), std::move(args), result);
    }));
}

void VpnChannel::startPacketTunnel(std::string configJson, EncodableMap args, Result result) {
    // A failure here is logged and does not end the start, so exceptions of any standard type are
    // caught, not SystemError alone.
    try {
        prepareSharedGeodata();
    } catch (const std::exception& e) {
        logger_.error("⚠️ Shared xray geodata preparation failed; packet extension will use bundled geodata: " +
                      localizedDescriptionOf(e));
    }
    // The empty prefix gives the plain codes "LOAD_ERROR", "SAVE_ERROR" and "RELOAD_ERROR". The
    // last field is the code for an error thrown by `configure`, which on this path comes from the
    // application policy.
    StartPath path{VpnManagerKind::tunnelProvider, "", {}, "APP_BYPASS_UNSUPPORTED"};
    // Runs later, when the manager has been looked up, so it owns the configuration text and the
    // arguments instead of referring to this call's locals.
    path.configure = [configJson = std::move(configJson), args = std::move(args)](VpnManager& manager) {
        const ChannelArguments arguments = ChannelArguments::textKeyed(args);
        auto protocol = std::make_shared<system::TunnelProviderProtocol>();
        protocol->providerBundleIdentifier = kPacketTunnelBundleIdentifier;
        protocol->serverAddress = kTunnelServerAddress;
        protocol->providerConfiguration = providerConfiguration(configJson, arguments);
        // The kill switch goes two ways: to the system through this flag, and to the extension
        // inside the provider configuration. Both read the same argument, and a missing one means
        // off.
        protocol->includeAllNetworks = arguments.boolean(vpn_arg::kKillSwitch).value_or(false);
        protocol->excludeLocalNetworks = false;
        manager.setProtocolConfiguration(protocol);
        // Throws for a policy it cannot apply. configureAndStart catches that before saving, so
        // the refused setup does not reach the stored preferences.
        AppBypassPolicy::applyTo(arguments.textKeyedMap(vpn_arg::kAppBypassPolicy), manager);
        manager.setLocalizedDescription("Zelvo VPN");
    };
    configureAndStart(std::move(path), std::move(result));
}

void VpnChannel::startTransparentProxyAfterStoppingPacketTunnel(std::string configJson, EncodableMap args, Result result) {
    // The prefix turns the codes into "TRANSPARENT_LOAD_ERROR" and so on, which tells a caller
    // which path failed. No configure code is given, because this path does not call
    // AppBypassPolicy::applyTo.
    StartPath path{VpnManagerKind::transparentProxy, "TRANSPARENT_", {}, {}};
    path.configure = [configJson = std::move(configJson), args = std::move(args)](VpnManager& manager) {
        const ChannelArguments arguments = ChannelArguments::textKeyed(args);
        const ChannelArguments policy = arguments.textKeyedMap(vpn_arg::kAppBypassPolicy);
        auto protocol = std::make_shared<system::TunnelProviderProtocol>();
        protocol->providerBundleIdentifier = kAppProxyBundleIdentifier;
        protocol->serverAddress = kTunnelServerAddress;
        // Here the policy travels as data to the extension, while the packet tunnel turns it into
        // application rules on the manager.
        protocol->providerConfiguration =
            providerConfiguration(configJson, arguments, policy.present() ? *policy.map() : EncodableMap{});
        manager.setProtocolConfiguration(protocol);
        manager.setLocalizedDescription("Zelvo VPN App Routing");
    };
    configureAndStart(std::move(path), std::move(result));
}

// Returns a reference so that callers can assign to the field of the given kind.
std::shared_ptr<VpnManager>& VpnChannel::managerField(VpnManagerKind kind) {
    return kind == VpnManagerKind::tunnelProvider ? vpnManager_ : transparentProxyManager_;
}

// The sequence shared by both paths: look up, configure, enable, save, reload, start. An error at
// any step answers the result with that step's code and ends the chain, so later steps do not run.
void VpnChannel::configureAndStart(StartPath path, Result result) {
    // Copied first because the lambda in the same call moves `path` away, and C++ does not fix the
    // order in which arguments are evaluated.
    const VpnManagerKind kind = path.kind;
    lookup(kind, true, alive_.guard([this, path = std::move(path), result](
                                       std::shared_ptr<VpnManager> manager, std::optional<SystemError> error) mutable {
        if (error) {
            logger_.error(path.errorPrefix + "LOAD_ERROR: " + error->localizedDescription());
            return answerWrapped(result, path.errorPrefix + "LOAD_ERROR", *error);
        }
        managerField(path.kind) = manager;
        try {
            path.configure(*manager);
        } catch (const SystemError& configureError) {
            // The manager has been changed in memory by now, but neither enabled nor saved by this
            // start.
            return answerWrapped(result, path.configureErrorCode, configureError);
        }
        // Must come before the save, which is what stores the enabled state; the system refuses to
        // start a disabled configuration.
        manager->setEnabled(true);
        const std::string prefix = path.errorPrefix;
        manager->saveToPreferences(alive_.guard([this, manager, result, prefix, kind = path.kind](std::optional<SystemError> saveError) {
            if (saveError) {
                logger_.error(prefix + "SAVE_ERROR: " + saveError->localizedDescription());
                return answerWrapped(result, prefix + "SAVE_ERROR", *saveError);
            }
            // The system expects a configuration to be loaded again after a save; starting from
            // the stale object can fail, above all the first time a configuration is added.
            manager->loadFromPreferences(alive_.guard([this, manager, result, prefix, kind](std::optional<SystemError> reloadError) {
                if (reloadError) {
                    logger_.error(prefix + "RELOAD_ERROR: " + reloadError->localizedDescription());
                    return answerWrapped(result, prefix + "RELOAD_ERROR", *reloadError);
                }
                // Set once more because a status or permission request may have replaced the field
                // through loadBothManagers while the save and the reload were under way.
                managerField(kind) = manager;
                startTunnelAndValidateInitialStatus(manager, result);
            }));
        }));
    }));
}

// Returning from the start call without an error means that the request was accepted, not that the
// tunnel is up. The result therefore stays open and is handed to the polling. START_ERROR has no
// path prefix for either kind.
void VpnChannel::startTunnelAndValidateInitialStatus(std::shared_ptr<VpnManager> manager, Result result) {
    try {
        manager->connection().startVPNTunnel();
    } catch (const SystemError& error) {
        logger_.error("START_ERROR: " + error.localizedDescription());
        return answerWrapped(result, "START_ERROR", error);
    }
    const VpnStatus status = manager->connection().status();
    logger_.info("VPN status right after start: " + statusName(status));
    // Remembers whether the tunnel has already begun to connect, which decides how a later
    // "disconnected" is read. A tunnel that is connected this early is picked up by the immediate
    // first poll.
    const bool starting = status == vpn_status::connecting || status == vpn_status::reasserting;
    waitForTunnelStartStatus(std::move(manager), kStartAttempts, {statusName(status)}, starting, std::move(result));
}

void VpnChannel::waitForTunnelStartStatus(std::shared_ptr<VpnManager> manager, int attempts,
                                          std::vector<std::string> history, bool sawStarting, Result result) {
    const VpnStatus status = manager->connection().status();
    history.push_back(statusName(status));
    // One name is added per poll, so at most one old name has to go here; the newest stay.
    if (history.size() > kHistoryLimit) history.erase(history.begin(), history.end() - kHistoryLimit);

    // Builds the error answer from the history at the moment of the call, with the current status
    // already in it.
    auto statusError = [&](const char* message) {
        EncodableList names(history.begin(), history.end());
        result->error("START_STATUS_ERROR", message,
                      EncodableMap{{"status", EncodableValue(statusName(status))}, {"statuses", EncodableValue(std::move(names))}});
    };
    if (status == vpn_status::connected) {
        logger_.info("VPN connected with status history: " + join(history));
        return result->success(true);
    }
    const bool fellBack =
        status == vpn_status::invalid || status == vpn_status::disconnected || status == vpn_status::disconnecting;
    // A tunnel may still read "disconnected" shortly after the start request, so that alone is no
    // failure. The sequence disconnected, connecting, disconnected fails at its third entry, while
    // disconnected, disconnected keeps waiting.
    if (sawStarting && fellBack) {
        logger_.error("VPN disconnected before reaching connected. History: " + join(history));
        return statusError("VPN disconnected before it became connected");
    }
    // Stays true once set, so a drop is recognised even when several polls lie between the
    // connecting state and the drop.
    const bool nowStarting = sawStarting || status == vpn_status::connecting || status == vpn_status::reasserting;
    // Tested after success and failure, so the final poll can still report either. The counter
    // runs from 80 to 0 at 250 ms a step, about 20 s.
    if (attempts < 1) {
        logger_.error("VPN did not reach connected status. History: " + join(history));
        return statusError("VPN did not reach connected state");
    }
    // Each poll hands its own copy of the history to the next; the limit on its length keeps these
    // copies small.
    scheduler_->schedule(kStatusInterval, alive_.guard([this, manager, attempts, history, nowStarting, result] {
        waitForTunnelStartStatus(manager, attempts - 1, history, nowStarting, result);
    }));
}

// ---- Status and permission ----

void VpnChannel::loadBothManagers(BothManagersCompletion completion) {
    // Loads the tunnel's manager first and the proxy's after it. The tunnel's outcome is carried
    // into the second callback, so that the completion runs once, with both known.
    loadExistingManager(alive_.guard([this, completion = std::move(completion)](std::shared_ptr<VpnManager> tunnel,
                                                                                 std::optional<SystemError> tunnelError) mutable {
        loadExistingTransparentProxyManager(alive_.guard([this, completion = std::move(completion), tunnel,
                                                          tunnelFailed = tunnelError.has_value()](
                                                             std::shared_ptr<VpnManager> proxy, std::optional<SystemError> proxyError) {
            // One failed load is tolerated: its manager is null, just as if none were set up, and
            // the other still counts. Only two failures are reported, and then the stored managers
            // stay untouched.
            if (tunnelFailed && proxyError) return completion(nullptr, nullptr, true);
            vpnManager_ = tunnel;
            transparentProxyManager_ = proxy;
            completion(tunnel, proxy, false);
        }));
    }));
}

void VpnChannel::getVPNStatus(Result result) {
    // "invalid" is the answer both when the two loads fail and when no manager exists; a caller
    // cannot tell these cases apart. The failure is not sent as a channel error.
    loadBothManagers([result](std::shared_ptr<VpnManager> tunnel, std::shared_ptr<VpnManager> proxy, bool bothFailed) {
        if (bothFailed) return result->success(std::string("invalid"));
        std::vector<VpnStatus> statuses;
        if (tunnel) statuses.push_back(tunnel->connection().status());
        if (proxy) statuses.push_back(proxy->connection().status());
        result->success(bestStatusString(statuses));
    });
}

void VpnChannel::isVPNPermissionGranted(Result result) {
    loadBothManagers([result](std::shared_ptr<VpnManager> tunnel, std::shared_ptr<VpnManager> proxy, bool bothFailed) {
        if (bothFailed) return result->success(false);
        // Looks at managers found in the system's preferences, as the lookup behind it creates
        // none. A stored configuration is there because the user once allowed it, so one of either
        // kind is enough.
        result->success((tunnel && isTunnelProvider(*tunnel)) || (proxy && isTunnelProvider(*proxy)));
    });
}

}  // namespace zelvo

namespace zelvo {

namespace {

// Runs `job` on a pool thread and sends its answer on the main thread.
void answerFromPool(std::function<EncodableValue()> job, VpnChannel::Result result) {
    // Listing reads folders and may wait for the search tool, which would freeze the interface on
    // the main thread. The job must own everything it uses, as it can outlive the channel.
    QThreadPool::globalInstance()->start([job = std::move(job), result = std::move(result)] {
        EncodableValue answer = job();
        try {
            detail::postToMainThread([result, answer = std::move(answer)] { result->success(answer); });
        } catch (const StateError&) {
            // The application is gone; the dropped result answers by itself.
        }
    });
}

}  // namespace

void VpnChannel::listInstalledApps(const EncodableValue& arguments, Result result) {
    const bool includeIcons =
        ChannelArguments(arguments).boolean(contracts::vpn_channel::installed_app::kIncludeIcons).value_or(false);
    // Captures a copy of `installedApps_` and not this object, so the channel may be destroyed
    // while the listing runs.
    answerFromPool([apps = installedApps_, includeIcons] { return EncodableValue(apps.list(includeIcons)); },
                   std::move(result));
}

void VpnChannel::loadInstalledAppIcon(const EncodableValue& arguments, Result result) {
    // Read here, on the calling thread, because `arguments` is a reference that need not be valid
    // any more when the job starts.
    const ChannelArguments args(arguments);
    const std::optional<std::string> path = args.textValue(contracts::vpn_channel::app_icon::kPath);
    const std::optional<std::string> bundleId = args.textValue(contracts::vpn_channel::app_icon::kBundleId);
    answerFromPool(
        [apps = installedApps_, path, bundleId] {
            // On a pool thread iconBase64 posts the drawing to the main thread and waits there for
            // a limited time, so this job can hold its thread for that long.
            const auto bundle = apps.locateBundle(path, bundleId);
            const auto icon = bundle ? apps.iconBase64(*bundle) : std::nullopt;
            // An unknown bundle and an icon that could not be drawn both answer with a null value,
            // as a success and not as an error.
            return icon ? EncodableValue(*icon) : EncodableValue();
        },
        std::move(result));
}

}  // namespace zelvo
