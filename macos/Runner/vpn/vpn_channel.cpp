#include "macos/Runner/vpn/vpn_channel.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "engine/async/qt_scheduler.h"
#include "engine/core/app_context.h"
#include "macos/system/interfaces/linux_interface_addresses.h"
#include "macos/system/vpn/linux_vpn_system.h"
#include "macos/system/app_group/shared_defaults.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"

namespace zelvo {

using system::SystemError;
using system::VpnManager;
using system::VpnManagerKind;
using system::VpnStatus;
namespace vpn_status = system::vpn_status;

namespace {

constexpr std::chrono::milliseconds kStatusInterval{250};
// After the first delayed re-check, 31 more: 32 in all, 8 s per kind.
constexpr int kStopAttempts = 31;
// After the immediate poll, 80 delayed ones: 20 s.
constexpr int kStartAttempts = 80;
constexpr std::size_t kHistoryLimit = 36;
constexpr const char* kTunnelServerAddress = "127.0.0.1";
constexpr const char* kGeodataFolder = "xray-geodata";
constexpr const char* kFileSystemDomain = "FileSystem";

bool isActive(VpnStatus s) { return s >= vpn_status::connecting && s <= vpn_status::disconnecting; }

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

bool isTunnelProvider(const VpnManager& manager) {
    return dynamic_cast<const system::TunnelProviderProtocol*>(manager.protocolConfiguration().get()) != nullptr;
}

bool isOwn(const VpnManager& manager, VpnManagerKind kind) {
    auto* protocol = dynamic_cast<const system::TunnelProviderProtocol*>(manager.protocolConfiguration().get());
    return protocol && manager.kind() == kind && protocol->providerBundleIdentifier == bundleIdentifierOf(kind);
}

// A map whose keys are all text, else nullptr: the only shape of argument map the channel reads.
const EncodableMap* asTextKeyedMap(const EncodableValue* value) {
    if (!value) return nullptr;
    const EncodableMap* map = value->asMap();
    if (!map) return nullptr;
    for (const auto& [key, _] : *map)
        if (!key.asString()) return nullptr;
    return map;
}

// A list whose items are all text, else nullptr.
const EncodableList* asTextList(const EncodableValue* value) {
    if (!value) return nullptr;
    const EncodableList* list = value->asList();
    if (!list) return nullptr;
    for (const auto& item : *list)
        if (!item.asString()) return nullptr;
    return list;
}

bool readKillSwitch(const EncodableMap& args) {
    const EncodableValue* v = args.find("killSwitch");
    return v && v->asBool().value_or(false);
}

EncodableList readExcludedRoutes(const EncodableMap& args) {
    const EncodableList* routes = asTextList(args.find("excludedIpv4Routes"));
    return routes ? *routes : EncodableList{};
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
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return ec == std::errc() ? std::string(buffer, end) : value.debugText();
    }
    return value.debugText();
}

SystemError fileSystemError(const QFileDevice& file) {
    return SystemError::withDescription(kFileSystemDomain, file.error(), file.errorString().toStdString());
}

std::string localizedDescriptionOf(const std::exception& e) {
    if (auto* systemError = dynamic_cast<const SystemError*>(&e)) return systemError->localizedDescription();
    return e.what();
}

}  // namespace

template <class F>
auto VpnChannel::weak(F f) {
    return [token = std::weak_ptr<bool>(alive_), f = std::move(f)](auto&&... args) mutable {
        if (token.expired()) return;
        f(std::forward<decltype(args)>(args)...);
    };
}

std::unique_ptr<VpnChannel> VpnChannel::createDefault(AppContext& context) {
    System s;
    s.scheduler = context.scheduler ? context.scheduler : std::make_shared<QtScheduler>();
    s.vpn = std::make_shared<system::LinuxVpnSystem>(system::LinuxVpnSystem::defaultFilePath(), s.scheduler);
    s.appGroups = std::make_shared<system::AppGroupContainers>();
    s.interfaces = std::make_shared<system::LinuxInterfaceAddresses>();
    s.bundle = system::AppBundle::current();
    return std::make_unique<VpnChannel>(std::move(s));
}

VpnChannel::VpnChannel(System system) : system_(std::move(system)) {}

VpnChannel::~VpnChannel() = default;

// ---- Channel ----

void VpnChannel::setup(std::shared_ptr<BinaryMessenger> messenger) {
    methodChannel_.emplace(kChannelName, std::move(messenger));
    methodChannel_->setMethodCallHandler(weak([this](const MethodCall& call, Result result) { handle(call, std::move(result)); }));
}

void VpnChannel::handle(const MethodCall& call, Result result) {
    const std::string& method = call.method;
    if (method == "startVPN") return startVPNCall(call.arguments, result);
    if (method == "stopVPN") return stopVPN(std::move(result));
    if (method == "getVPNStatus") return getVPNStatus(std::move(result));
    if (method == "getTrafficStats") return result->success(readTunnelTrafficStats());
    if (method == "isVPNPermissionGranted") return isVPNPermissionGranted(std::move(result));
    // listInstalledApps and loadInstalledAppIcon are served elsewhere once built; until then they,
    // like any other name, are not implemented.
    result->notImplemented();
}

void VpnChannel::startVPNCall(const EncodableValue& arguments, const Result& result) {
    const EncodableMap* args = asTextKeyedMap(&arguments);
    const EncodableValue* configValue = args && !args->empty() ? args->find("configJson") : nullptr;
    const std::string* configJson = configValue ? configValue->asString() : nullptr;
    if (!configJson) return result->error("INVALID_ARGS", "Missing configJson");
    // Strings on the channel are UTF-8, so the length is the byte count.
    if (configJson->size() > maxConfigBytes) return result->error("CONFIG_TOO_LARGE", "Xray config is too large");
    startVPN(*configJson, *args, result);
}

VpnChannel::ChannelError VpnChannel::buildChannelError(const std::string& code, const SystemError& error) {
    EncodableMap userInfo;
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
    return {code, error.domain() + "(" + std::to_string(error.code()) + "): " + error.localizedDescription(),
            EncodableValue(std::move(details))};
}

void VpnChannel::answerWrapped(const Result& result, const std::string& code, const SystemError& error) {
    ChannelError e = buildChannelError(code, error);
    result->error(e.code, e.message, e.details);
}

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

std::string VpnChannel::bestStatusString(const std::vector<VpnStatus>& statuses) {
    if (statuses.empty()) return "invalid";
    VpnStatus best = statuses.front();
    for (std::size_t i = 1; i < statuses.size(); ++i)
        if (statusRank(statuses[i]) > statusRank(best)) best = statuses[i];
    return statusName(best);
}

// ---- Per-application policy ----

bool VpnChannel::shouldUseTransparentProxy(const EncodableMap* policy) {
    if (!policy || policy->empty()) return false;
    const EncodableValue* enabled = policy->find("enabled");
    if (!enabled || enabled->asBool() != true) return false;
    const EncodableValue* mode = policy->find("mode");
    if (!mode || !mode->asString() || *mode->asString() != "bypassSelected") return false;
    const EncodableList* apps = asTextList(policy->find("apps"));
    return apps && !apps->empty();
}

bool VpnChannel::isValidBundleIdentifier(const std::string& identifier) {
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isPartChar = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; };
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = identifier.find('.', start);
        if (end == std::string::npos) end = identifier.size();
        if (end == start || !isLetter(identifier[start])) return false;
        for (std::size_t i = start + 1; i < end; ++i)
            if (!isPartChar(identifier[i])) return false;
        ++parts;
        if (end == identifier.size()) break;
        start = end + 1;
    }
    return parts >= 2;
}

void VpnChannel::applyAppBypassPolicy(const EncodableMap* policy, VpnManager& to) {
    const EncodableValue* enabled = policy ? policy->find("enabled") : nullptr;
    if (!policy || policy->empty() || !enabled || enabled->asBool() != true) {
        to.setAppRules({});
        return;
    }
    const EncodableValue* modeValue = policy->find("mode");
    const std::string* mode = modeValue ? modeValue->asString() : nullptr;
    const EncodableList* apps = asTextList(policy->find("apps"));
    if (!mode || !apps || apps->empty()) throw SystemError::withDescription(kErrorDomain, 3001, "Invalid app bypass policy");
    if (*mode != "vpnOnlySelected")
        throw SystemError::withDescription(
            kErrorDomain, 3002,
            "macOS NetworkExtension appRules support VPN-only selected apps. Bypass-selected mode requires a "
            "helper-owned packet/app identity backend.");
    std::vector<system::AppRule> rules;
    for (const EncodableValue& app : *apps) {
        const std::string& identifier = *app.asString();
        if (!isValidBundleIdentifier(identifier))
            throw SystemError::withDescription(kErrorDomain, 3003, "Invalid macOS bundle identifier: " + identifier);
        rules.push_back({identifier, ""});
    }
    to.setAppRules(std::move(rules));
}

// ---- Geodata ----

void VpnChannel::prepareSharedGeodata() {
    auto container = system_.appGroups ? system_.appGroups->containerPath(appGroupIdentifier) : std::nullopt;
    if (!container)
        throw SystemError::withDescription(kErrorDomain, 400, "App Group container is unavailable for xray geodata");
    const QString folder = QDir(QString::fromStdString(*container)).filePath(kGeodataFolder);
    if (!QDir().mkpath(folder))
        throw SystemError::withDescription(kFileSystemDomain, QFileDevice::WriteError,
                                           "Cannot create the folder " + folder.toStdString());
    for (const std::string& name : geodataFileNames) {
        auto source = bundledGeodataURL(name);
        if (!source) throw SystemError::withDescription(kErrorDomain, 401, "Missing bundled xray geodata file: " + name);
        copyFileIfNeeded(*source, QDir(folder).filePath(QString::fromStdString(name)).toStdString());
        logger_.info("✅ Shared xray geodata ready: " + name);
    }
}

std::optional<std::string> VpnChannel::bundledGeodataURL(const std::string& fileName) const {
    const std::size_t dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    const std::string assets = std::string(system::AppBundle::kEngineAssetFolder) + "/assets/xray/common/" + fileName;
    const system::AppBundle& bundle = system_.bundle;

    std::vector<std::string> candidates;
    if (auto resource = bundle.pathForResource(base, extension)) candidates.push_back(*resource);
    if (bundle.resourcesPath) {
        candidates.push_back(*bundle.resourcesPath + "/" + fileName);
        candidates.push_back(*bundle.resourcesPath + "/" + assets);
    }
    if (bundle.privateFrameworksPath) candidates.push_back(*bundle.privateFrameworksPath + "/App.framework/Resources/" + assets);
    if (bundle.bundlePath) candidates.push_back(*bundle.bundlePath + "/Contents/Frameworks/App.framework/Resources/" + assets);

    for (const std::string& candidate : candidates) {
        auto size = fileSize(candidate);
        const QFileInfo info(QString::fromStdString(candidate));
        if (size && *size > 0 && info.isFile() && info.isReadable()) return candidate;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> VpnChannel::fileSize(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return std::nullopt;
    return static_cast<std::uint64_t>(info.size());
}

void VpnChannel::copyFileIfNeeded(const std::string& from, const std::string& to) {
    auto sourceSize = fileSize(from);
    auto destinationSize = fileSize(to);
    if (sourceSize && destinationSize && *sourceSize == *destinationSize && *sourceSize != 0) return;

    QFile source(QString::fromStdString(from));
    if (!source.open(QIODevice::ReadOnly)) throw fileSystemError(source);
    // Written beside the destination and renamed over it only when complete.
    QSaveFile destination(QString::fromStdString(to));
    if (!destination.open(QIODevice::WriteOnly)) throw fileSystemError(destination);
    char buffer[64 * 1024];
    while (true) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            destination.cancelWriting();
            throw fileSystemError(source);
        }
        if (n == 0) break;
        if (destination.write(buffer, n) != n) {
            SystemError error = fileSystemError(destination);
            destination.cancelWriting();
            throw error;
        }
    }
    if (!destination.commit()) throw fileSystemError(destination);
}

// ---- Traffic ----

std::optional<EncodableMap> VpnChannel::readAppProxyTrafficStats() {
    if (!system_.appGroups) return std::nullopt;
    auto defaults = system::SharedDefaults::open(*system_.appGroups, appGroupIdentifier);
    if (!defaults) return std::nullopt;
    if (!defaults->boolValue(appProxyTrafficActiveKey)) return std::nullopt;
    if (!(defaults->doubleValue(appProxyTrafficUpdatedAtKey) > 0)) return std::nullopt;
    const std::int64_t received = std::max<std::int64_t>(0, defaults->integerValue(appProxyTrafficReceivedKey));
    const std::int64_t sent = std::max<std::int64_t>(0, defaults->integerValue(appProxyTrafficSentKey));
    return EncodableMap{{"receivedBytes", EncodableValue(received)}, {"sentBytes", EncodableValue(sent)}};
}

EncodableMap VpnChannel::readTunnelTrafficStats() {
    if (auto proxy = readAppProxyTrafficStats()) return *proxy;
    auto zero = [] {
        return EncodableMap{{"receivedBytes", EncodableValue(std::int64_t(0))}, {"sentBytes", EncodableValue(std::int64_t(0))}};
    };
    auto entries = system_.interfaces ? system_.interfaces->list() : std::nullopt;
    if (!entries) return zero();

    using Family = system::InterfaceAddress::Family;
    std::vector<std::string> tunnels;
    for (const auto& entry : *entries)
        if (entry.name.rfind("utun", 0) == 0 && entry.family == Family::inet && entry.address == "10.5.5.2" &&
            std::find(tunnels.begin(), tunnels.end(), entry.name) == tunnels.end())
            tunnels.push_back(entry.name);
    if (tunnels.empty()) return zero();

    // Saturating sums: the answer never wraps.
    auto add = [](std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; };
    std::uint64_t received = 0, sent = 0;
    for (const auto& entry : *entries) {
        if (entry.family != Family::link || !entry.statistics) continue;
        if (std::find(tunnels.begin(), tunnels.end(), entry.name) == tunnels.end()) continue;
        received = add(received, entry.statistics->inputBytes);
        sent = add(sent, entry.statistics->outputBytes);
    }
    constexpr std::uint64_t kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return EncodableMap{{"receivedBytes", EncodableValue(std::int64_t(std::min(received, kMax)))},
                        {"sentBytes", EncodableValue(std::int64_t(std::min(sent, kMax)))}};
}

// ---- Manager lookups ----

void VpnChannel::lookup(VpnManagerKind kind, bool create, ManagerCompletion completion) {
    VpnManager::loadAllFromPreferences(
        system_.vpn, kind,
        weak([this, kind, create, completion = std::move(completion)](
                 std::optional<std::vector<std::shared_ptr<VpnManager>>> managers, std::optional<SystemError> error) {
            if (error) return completion(nullptr, std::move(error));
            if (managers)
                for (const auto& manager : *managers)
                    if (isOwn(*manager, kind)) return completion(manager, std::nullopt);
            completion(create ? VpnManager::create(system_.vpn, kind) : nullptr, std::nullopt);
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
    stopPacketTunnelManagers(weak([this, completion = std::move(completion)]() mutable {
        stopTransparentProxyManagers(std::move(completion));
    }));
}

void VpnChannel::stopPacketTunnelManagers(std::function<void()> completion) {
    stopManagersOfKind(VpnManagerKind::tunnelProvider, std::move(completion));
}

void VpnChannel::stopTransparentProxyManagers(std::function<void()> completion) {
    stopManagersOfKind(VpnManagerKind::transparentProxy, std::move(completion));
}

void VpnChannel::stopManagersOfKind(VpnManagerKind kind, std::function<void()> completion) {
    VpnManager::loadAllFromPreferences(
        system_.vpn, kind,
        weak([this, kind, completion = std::move(completion)](
                 std::optional<std::vector<std::shared_ptr<VpnManager>>> managers, std::optional<SystemError>) {
            // A failed load stops nothing of this kind; the chain goes on.
            std::vector<std::shared_ptr<VpnManager>> own;
            if (managers)
                for (const auto& manager : *managers)
                    if (isOwn(*manager, kind)) own.push_back(manager);
            if (own.empty()) return completion();
            for (const auto& manager : own)
                if (isActive(manager->connection().status())) manager->connection().stopVPNTunnel();
            StatusProvider statuses = [own] {
                std::vector<VpnStatus> out;
                for (const auto& manager : own) out.push_back(manager->connection().status());
                return out;
            };
            const auto now = statuses();
            if (std::none_of(now.begin(), now.end(), isActive)) return completion();
            system_.scheduler->schedule(kStatusInterval, weak([this, statuses, completion] {
                waitForManagersToStop(statuses, kStopAttempts, completion);
            }));
        }));
}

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
    system_.scheduler->schedule(kStatusInterval, weak([this, statusProvider, attempts, completion] {
        waitForManagersToStop(statusProvider, attempts - 1, completion);
    }));
}

void VpnChannel::stopVPN(Result result) {
    stopAllZelvoNetworkManagers([result] { result->success(true); });
}

// ---- Start ----

void VpnChannel::startVPN(std::string configJson, EncodableMap args, Result result) {
    stopAllZelvoNetworkManagers(weak([this, configJson = std::move(configJson), args = std::move(args), result]() mutable {
        if (shouldUseTransparentProxy(asTextKeyedMap(args.find("appBypassPolicy"))))
            startTransparentProxyAfterStoppingPacketTunnel(std::move(configJson), std::move(args), result);
        else
            startPacketTunnel(std::move(configJson), std::move(args), result);
    }));
}

void VpnChannel::startPacketTunnel(std::string configJson, EncodableMap args, Result result) {
    try {
        prepareSharedGeodata();
    } catch (const std::exception& e) {
        logger_.error("⚠️ Shared xray geodata preparation failed; packet extension will use bundled geodata: " +
                      localizedDescriptionOf(e));
    }
    loadOrCreateManager(weak([this, configJson = std::move(configJson), args = std::move(args), result](
                                 std::shared_ptr<VpnManager> manager, std::optional<SystemError> error) mutable {
        if (error) {
            logger_.error("LOAD_ERROR: " + error->localizedDescription());
            return answerWrapped(result, "LOAD_ERROR", *error);
        }
        vpnManager_ = manager;
        const bool killSwitch = readKillSwitch(args);
        auto protocol = std::make_shared<system::TunnelProviderProtocol>();
        protocol->providerBundleIdentifier = kPacketTunnelBundleIdentifier;
        protocol->serverAddress = kTunnelServerAddress;
        protocol->providerConfiguration = EncodableMap{{"configJson", EncodableValue(std::move(configJson))},
                                                       {"killSwitch", EncodableValue(killSwitch)},
                                                       {"excludedIpv4Routes", EncodableValue(readExcludedRoutes(args))}};
        protocol->includeAllNetworks = killSwitch;
        protocol->excludeLocalNetworks = false;
        manager->setProtocolConfiguration(protocol);
        try {
            applyAppBypassPolicy(asTextKeyedMap(args.find("appBypassPolicy")), *manager);
        } catch (const SystemError& policyError) {
            return answerWrapped(result, "APP_BYPASS_UNSUPPORTED", policyError);
        }
        manager->setLocalizedDescription("Zelvo VPN");
        manager->setEnabled(true);
        manager->saveToPreferences(weak([this, manager, result](std::optional<SystemError> saveError) {
            if (saveError) {
                logger_.error("SAVE_ERROR: " + saveError->localizedDescription());
                return answerWrapped(result, "SAVE_ERROR", *saveError);
            }
            manager->loadFromPreferences(weak([this, manager, result](std::optional<SystemError> reloadError) {
                if (reloadError) {
                    logger_.error("RELOAD_ERROR: " + reloadError->localizedDescription());
                    return answerWrapped(result, "RELOAD_ERROR", *reloadError);
                }
                vpnManager_ = manager;
                startTunnelAndValidateInitialStatus(manager, result);
            }));
        }));
    }));
}

void VpnChannel::startTransparentProxyAfterStoppingPacketTunnel(std::string configJson, EncodableMap args, Result result) {
    loadOrCreateTransparentProxyManager(weak([this, configJson = std::move(configJson), args = std::move(args), result](
                                                 std::shared_ptr<VpnManager> manager, std::optional<SystemError> error) mutable {
        if (error) {
            logger_.error("TRANSPARENT_LOAD_ERROR: " + error->localizedDescription());
            return answerWrapped(result, "TRANSPARENT_LOAD_ERROR", *error);
        }
        transparentProxyManager_ = manager;
        const EncodableMap* policy = asTextKeyedMap(args.find("appBypassPolicy"));
        auto protocol = std::make_shared<system::TunnelProviderProtocol>();
        protocol->providerBundleIdentifier = kAppProxyBundleIdentifier;
        protocol->serverAddress = kTunnelServerAddress;
        protocol->providerConfiguration = EncodableMap{{"configJson", EncodableValue(std::move(configJson))},
                                                       {"killSwitch", EncodableValue(readKillSwitch(args))},
                                                       {"appBypassPolicy", EncodableValue(policy ? *policy : EncodableMap{})},
                                                       {"excludedIpv4Routes", EncodableValue(readExcludedRoutes(args))}};
        manager->setProtocolConfiguration(protocol);
        manager->setLocalizedDescription("Zelvo VPN App Routing");
        manager->setEnabled(true);
        manager->saveToPreferences(weak([this, manager, result](std::optional<SystemError> saveError) {
            if (saveError) {
                logger_.error("TRANSPARENT_SAVE_ERROR: " + saveError->localizedDescription());
                return answerWrapped(result, "TRANSPARENT_SAVE_ERROR", *saveError);
            }
            manager->loadFromPreferences(weak([this, manager, result](std::optional<SystemError> reloadError) {
                if (reloadError) {
                    logger_.error("TRANSPARENT_RELOAD_ERROR: " + reloadError->localizedDescription());
                    return answerWrapped(result, "TRANSPARENT_RELOAD_ERROR", *reloadError);
                }
                transparentProxyManager_ = manager;
                startTunnelAndValidateInitialStatus(manager, result);
            }));
        }));
    }));
}

void VpnChannel::startTunnelAndValidateInitialStatus(std::shared_ptr<VpnManager> manager, Result result) {
    try {
        manager->connection().startVPNTunnel();
    } catch (const SystemError& error) {
        logger_.error("START_ERROR: " + error.localizedDescription());
        return answerWrapped(result, "START_ERROR", error);
    }
    const VpnStatus status = manager->connection().status();
    logger_.info("VPN status right after start: " + statusName(status));
    const bool starting = status == vpn_status::connecting || status == vpn_status::reasserting;
    waitForTunnelStartStatus(std::move(manager), kStartAttempts, {statusName(status)}, starting, std::move(result));
}

void VpnChannel::waitForTunnelStartStatus(std::shared_ptr<VpnManager> manager, int attempts,
                                          std::vector<std::string> history, bool sawStarting, Result result) {
    const VpnStatus status = manager->connection().status();
    history.push_back(statusName(status));
    if (history.size() > kHistoryLimit) history.erase(history.begin(), history.end() - kHistoryLimit);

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
    if (sawStarting && fellBack) {
        logger_.error("VPN disconnected before reaching connected. History: " + join(history));
        return statusError("VPN disconnected before it became connected");
    }
    const bool nowStarting = sawStarting || status == vpn_status::connecting || status == vpn_status::reasserting;
    if (attempts < 1) {
        logger_.error("VPN did not reach connected status. History: " + join(history));
        return statusError("VPN did not reach connected state");
    }
    system_.scheduler->schedule(kStatusInterval, weak([this, manager, attempts, history, nowStarting, result] {
        waitForTunnelStartStatus(manager, attempts - 1, history, nowStarting, result);
    }));
}

// ---- Status and permission ----

void VpnChannel::getVPNStatus(Result result) {
    loadExistingManager(weak([this, result](std::shared_ptr<VpnManager> tunnel, std::optional<SystemError> tunnelError) {
        loadExistingTransparentProxyManager(weak([this, result, tunnel, tunnelFailed = tunnelError.has_value()](
                                                     std::shared_ptr<VpnManager> proxy, std::optional<SystemError> proxyError) {
            if (tunnelFailed && proxyError) return result->success(std::string("invalid"));
            vpnManager_ = tunnel;
            transparentProxyManager_ = proxy;
            std::vector<VpnStatus> statuses;
            if (tunnel) statuses.push_back(tunnel->connection().status());
            if (proxy) statuses.push_back(proxy->connection().status());
            result->success(bestStatusString(statuses));
        }));
    }));
}

void VpnChannel::isVPNPermissionGranted(Result result) {
    loadExistingManager(weak([this, result](std::shared_ptr<VpnManager> tunnel, std::optional<SystemError> tunnelError) {
        loadExistingTransparentProxyManager(weak([this, result, tunnel, tunnelFailed = tunnelError.has_value()](
                                                     std::shared_ptr<VpnManager> proxy, std::optional<SystemError> proxyError) {
            if (tunnelFailed && proxyError) return result->success(false);
            vpnManager_ = tunnel;
            transparentProxyManager_ = proxy;
            result->success((tunnel && isTunnelProvider(*tunnel)) || (proxy && isTunnelProvider(*proxy)));
        }));
    }));
}

}  // namespace zelvo
