/*
 * Starts and stops the macOS system VPN over a method channel, one operation at a time. Public
 * calls take a new generation number and queue behind tail_; an operation whose number is no
 * longer the latest when its turn comes does nothing. A start checks for other VPNs, completes the
 * configuration from the settings, hands it to the native side and polls until the status is
 * connected; a failure after the conflict check is rolled back with a stop. nativeActive_ holds
 * the last known state, and connectionStates_ tells listeners about it.
 */
#include "app/connection/engine/xray_service.h"

#include <QString>

#include "app/connection/routes/bypass_routing.h"
#include "app/connection/tunnel/default_tunnel_config.h"
#include "app/connection/tunnel/dns_layout.h"
#include "app/connection/routes/excluded_ipv4_routes.h"
#include "app/connection/routes/host_resolver.h"
#include "app/connection/engine/internet_probe.h"
#include "app/connection/engine/ip_echo_probe.h"
#include "app/connection/engine/macos_disconnect_verifier.h"
#include "app/connection/engine/vpn_start_errors.h"
#include "app/connection/tunnel/tunnel_config_validator.h"
#include "app/routing/routing_settings.h"
#include "app/shell/settings/settings_store.h"
#include "contracts/vpn_channel_contract.h"
#include <string_view>
#include "engine/async/clock.h"
#include "engine/async/main_thread.h"
#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/async/spawn.h"
#include "engine/async/with_timeout.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {

// The header names the channel for App's readers; the contract is what both sides agree on.
static_assert(std::string_view(XrayService::kChannelName) == contracts::vpn_channel::kChannel);

namespace {
namespace vpn_method = contracts::vpn_channel::method;
namespace vpn_arg = contracts::vpn_channel::arg;

constexpr const char* kTag = "XrayService";

// The first value of tail_: with nothing queued yet, the first operation still has a finished
// future to wait for.
SharedFuture<void> completedFuture() {
    Completer<void> done;
    done.setValue();
    return done.future();
}

// Resumes on a later turn of the event loop, as a chained future would.
QCoro::Task<> nextTurn() {
    Completer<void> turn;
    detail::postToMainThread([turn]() mutable { turn.setValue(); });
    co_await turn.future();
}

// One link of the queue. The extra turn keeps an operation from starting inside the
// enqueueOperation call that queued it, even when the one before has already finished.
QCoro::Task<> runAfter(SharedFuture<void> previous, std::function<QCoro::Task<>()> operation) {
    try {
        co_await previous;
    } catch (...) {
        // The tail never fails; nothing to do either way.
    }
    auto turn = nextTurn();
    co_await std::move(turn);
    // The closure must live until its task ends: the stop and quit closures are coroutines that
    // read their captures through it. As a parameter it stays in this coroutine's frame for that
    // long.
    auto body = operation();
    co_await std::move(body);
}

QCoro::Task<> withoutError(SharedFuture<void> operation) {
    try {
        co_await operation;
    } catch (...) {
        // A failed operation must not block the next one; its caller got the error.
    }
}

// The status text as the native side answers it; an empty answer is "unknown".
QCoro::Task<std::string> rawNativeStatus(MethodChannel channel) {
    auto call = channel.invokeMethod(vpn_method::kGetVpnStatus);
    const EncodableValue answer = co_await std::move(call);
    // Null passes and becomes "unknown" below, while a number or a map is an error, which
    // boundedNativeStatus reports as "error".
    if (!answer.isNull() && !answer.asString()) throw FormatError("getVPNStatus answered a non-text status");
    std::string status = answer.asString() ? *answer.asString() : std::string();
    if (status.empty()) status = "unknown";
    co_return status;
}

// Has no time limit of its own; the verifier and shutdownForQuit each put theirs around it.
QCoro::Task<> invokeStop(MethodChannel channel) {
    auto call = channel.invokeMethod(vpn_method::kStopVpn);
    co_await std::move(call);
}

// For the log: "disconnecting" then "disconnected" gives "[disconnecting, disconnected]".
std::string joinedStatuses(const std::vector<std::string>& statuses) { return "[" + join(statuses, ", ") + "]"; }

// Runs apart from the queue: it keeps only what it needs, so it may outlive the service.
QCoro::Task<> verifyDisconnectRecovery(MethodChannel channel, std::shared_ptr<Scheduler> scheduler,
                                       std::shared_ptr<InternetProbe> probe) {
    // The verifier keeps only a reference to the scheduler; the shared pointer in this coroutine's
    // frame keeps it alive until run() ends.
    MacosDisconnectVerifier verifier([channel] { return invokeStop(channel); }, [channel] { return rawNativeStatus(channel); },
                                     [probe](std::chrono::milliseconds budget) { return probe->probe(budget); }, *scheduler);
    auto run = settle(verifier.run());
    const auto checked = co_await std::move(run);
    if (!checked.ok()) {
        Log::warning(kTag, "⚠️ macOS disconnect recovery check failed: " + describe(checked.error()).textForm);
        co_return;
    }
    const DisconnectCheckResult& result = checked.value();
    if (!result.ok) {
        Log::warning(kTag, "⚠️ macOS VPN stop completed with network recovery warning: " +
                               result.failureReason.value_or("") + "; statuses=" + joinedStatuses(result.statuses));
    }
}

// A failed probe is only logged: it neither fails the start nor changes the published state.
QCoro::Task<> probeInternetAfterStart(std::shared_ptr<InternetProbe> probe) {
    auto run = settle(probe->probe(XrayService::postStartProbeBudget));
    const auto probed = co_await std::move(run);
    if (const std::exception_ptr& failure = probed.error()) {
        Log::failure(kTag,
                     "macOS VPN started, but post-start internet probe failed. Keeping the tunnel up; connection "
                     "health will be reported by diagnostics.",
                     failure, "XrayService::probeInternetAfterStart");
        Log::warning(kTag, "⚠️ macOS VPN post-start probe failed after start: " + describe(failure).textForm);
    }
}

// An id missing from the list gives the first location, so the list must not be empty.
const ServerLocation& locationOf(ServerLocation::Id id) {
    for (const auto& location : ServerLocation::all())
        if (location.id == id) return location;
    return ServerLocation::all().front();
}

}  // namespace

std::unique_ptr<XrayService> XrayService::createDefault(AppContext& context) {
    // Checked before anything is built, because the constructor dereferences the scheduler and the
    // process runner, and the probe needs the scheduler too.
    if (!context.messenger || !context.scheduler || !context.clock || !context.processRunner)
        throw StateError("XrayService needs the messenger, scheduler, clock and process runner of the app context");
    Dependencies d;
    d.messenger = context.messenger;
    d.scheduler = context.scheduler;
    d.clock = context.clock;
    d.settings = &SettingsStore::instance();
    d.tunnel = TunnelSettings::fromRuntimeSettings(context.settings);
    d.hostResolver = std::make_shared<SystemHostResolver>();
    d.processes = context.processRunner;
    d.internetProbe = std::make_shared<IpEchoProbe>(IpEchoProbe::endpointFrom(context.settings), d.hostResolver, d.scheduler);
    return std::make_unique<XrayService>(std::move(d));
}

// The conflict check refers to bypassResolver_, which in turn refers to objects held by deps_.
// Members are initialised in the order of their declaration, so the class must declare them in
// this order.
XrayService::XrayService(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      bypassResolver_(*deps_.hostResolver, *deps_.scheduler),
      conflictCheck_(*deps_.processes, bypassResolver_),
      channel_(kChannelName, deps_.messenger),
      tail_(completedFuture()) {}

XrayService::~XrayService() = default;

// Stricter than the verifier's isActiveStatus: "connecting" and "reasserting" do not count, as
// traffic may not flow yet.
bool XrayService::isConnectedStatus(const std::string& status) {
    return foldCase(trim(status)) == "connected";
}

// The caller gets `result` with its error, while the queue continues from a copy that cannot fail.
// When a start fails, its caller sees the exception and a stop queued behind it still runs.
SharedFuture<void> XrayService::enqueueOperation(Operation operation) {
    SharedFuture<void> result{runAfter(tail_, std::move(operation))};
    tail_ = SharedFuture<void>{withoutError(result)};
    return result;
}

// Sets the flag for code that looks later and sends the event to those listening now.
void XrayService::markUserStop() {
    userStopRequested_ = true;
    userStops_.add(Event{});
}

QCoro::Task<> XrayService::startNativeVpn(TunnelConfig config) {
    // The number is taken at the call, not when the operation runs. If this start gets 4 and a
    // stop called before its turn gets 5, the start finds 4 != 5 and returns; its caller sees a
    // normal completion, not an error.
    const int generation = ++generation_;
    userStopRequested_ = false;
    SharedFuture<void> operation = enqueueOperation([this, generation, config = std::move(config)] {
        return startOperation(generation, config, std::nullopt);
    });
    co_await operation;
}

QCoro::Task<> XrayService::startBuiltInServer(std::optional<ServerLocation::Id> location) {
    const int generation = ++generation_;
    userStopRequested_ = false;
    // With no location given, Germany is used.
    const ServerLocation::Id id = location.value_or(ServerLocation::Id::germany);
    SharedFuture<void> operation =
        enqueueOperation([this, generation, id] { return startOperation(generation, std::nullopt, id); });
    co_await operation;
}

// Exactly one of `config` and `builtIn` must be set: without `builtIn`, `config` is dereferenced
// unchecked.
QCoro::Task<> XrayService::startOperation(int generation, std::optional<TunnelConfig> config,
                                          std::optional<ServerLocation::Id> builtIn) {
    if (generation != generation_) co_return;
    // The running tunnel is stopped before the conflict check, which reads the system's routes and
    // resolvers, where our own tunnel could otherwise show up.
    if (nativeActive_) {
        auto stop = stopAndPublish();
        co_await std::move(stop);
    }
    TunnelConfig started = builtIn ? defaultTunnelConfig(deps_.tunnel) : std::move(*config);
    // A conflict leaves from here without a rollback, since nothing has been asked of the native
    // side yet.
    auto check = checkNoConflictingVpn(started);
    co_await std::move(check);
    if (builtIn) {
        builtInLocation_ = locationOf(*builtIn);
    } else {
        builtInLocation_.reset();
    }
    // The stop and the conflict check both suspend, so a newer call may have come in meanwhile.
    // This is the last such test: from here the start runs to its end, and a later stop waits for
    // its turn in the queue.
    if (generation != generation_) co_return;

    // The error is kept as a value because C++ does not allow co_await inside a catch handler, and
    // the rollback has to be awaited. It also covers failures before the native request, such as
    // an invalid configuration or a setting that does not load.
    auto start = settle(prepareAndStart(std::move(started)));
    const auto outcome = co_await std::move(start);
    if (!outcome.ok()) {
        auto rollback = rollbackStart();
        co_await std::move(rollback);
        outcome.rethrow();
    }
}

// Reads the settings afresh at each call. A start calls it twice: for the routing rules written
// into the configuration, then for the app policy and the excluded routes.
QCoro::Task<RoutingChoices> XrayService::loadRoutingChoices() {
    SettingsStore& settings = *deps_.settings;
    RoutingChoices choices;
    auto countries = settings.load(RoutingSettings::bypassCountries);
    choices.bypassCountries = co_await std::move(countries);
    auto services = settings.load(RoutingSettings::bypassServiceIds);
    choices.bypassServiceIds = co_await std::move(services);
    auto domains = settings.load(RoutingSettings::bypassDomains);
    choices.bypassDomains = co_await std::move(domains);
    auto ipRules = settings.load(RoutingSettings::bypassIpRules);
    choices.bypassIpRules = co_await std::move(ipRules);
    auto apps = settings.load(RoutingSettings::excludedApps);
    choices.excludedApps = co_await std::move(apps);
    auto mode = settings.load(RoutingSettings::appBypassMode);
    choices.appBypassMode = co_await std::move(mode);
    co_return choices;
}

QCoro::Task<> XrayService::prepareAndStart(TunnelConfig config) {
    // An invalid configuration fails here, before any setting is read or the document is changed.
    TunnelConfigValidator::validate(config);
    auto load = loadRoutingChoices();
    const RoutingChoices choices = co_await std::move(load);
    const auto domains = effectiveBypassDomains(choices);
    const auto ipRules = effectiveBypassIpRules(choices);
    applyBypassRouting(config, choices.bypassCountries, domains, ipRules);
    applyDnsLayout(config, deps_.tunnel);
    auto start = startNativeTunnel(std::move(config));
    co_await std::move(start);
}

QCoro::Task<> XrayService::startNativeTunnel(TunnelConfig config) {
    Log::info(kTag, "🚀 Starting macOS native VPN (configuration not logged)");
    // Has to come before the JSON text is made, which is a snapshot: a port moved later would not
    // reach the native side.
    assignFreeLocalPorts(config, deps_.portPicker);
    // The final document is checked again: the routing exceptions, DNS layout and port moves came
    // after the first check and could push it past the limits.
    const std::string configJson = TunnelConfigValidator::validateForHandOver(config);

    auto load = loadRoutingChoices();
    const RoutingChoices choices = co_await std::move(load);
    EncodableMap policy = loadAppRoutingRules(choices).toNativePolicy();
    auto loadKillSwitch = deps_.settings->loadKillSwitch();
    const bool killSwitch = co_await std::move(loadKillSwitch);
    auto buildRoutes = buildExcludedIpv4Routes(choices, deps_.tunnel, bypassResolver_);
    const std::vector<std::string> routes = co_await std::move(buildRoutes);

    // These point into `policy`, which is moved into the arguments below, so the mode and the app
    // count are copied out first. A missing mode logs as empty text, a missing app list as 0.
    const EncodableValue* mode = policy.find("mode");
    const EncodableValue* apps = policy.find("apps");
    const std::string modeText = mode && mode->asString() ? *mode->asString() : std::string();
    const std::size_t appCount = apps && apps->asList() ? apps->asList()->size() : 0;
    EncodableList routeList;
    for (const auto& route : routes) routeList.emplace_back(route);

    EncodableMap arguments;
    arguments.set(vpn_arg::kConfigJson, configJson);
    arguments.set(vpn_arg::kAppBypassPolicy, std::move(policy));
    arguments.set(vpn_arg::kKillSwitch, killSwitch);
    arguments.set(vpn_arg::kExcludedIpv4Routes, std::move(routeList));
    // Logs the mode, the counts and the switch, but no app, route or address.
    Log::info(kTag, "macOS native VPN start: appMode=" + modeText + ", apps=" + std::to_string(appCount) +
                        ", excludedIpv4Routes=" + std::to_string(routes.size()) +
                        ", killSwitch=" + (killSwitch ? "true" : "false"));

    // Set through a reference by requestNativeStart. It lives in this coroutine's frame, which
    // waits for that task to end, so the reference stays valid.
    bool startTimedOut = false;
    auto request = settle(requestNativeStart(std::move(arguments), startTimedOut));
    const auto started = co_await std::move(request);
    if (started.ok()) co_return;

    // Done before any error is thrown, since the time-out text tells the user that the internet is
    // back.
    auto rollback = rollbackStart();
    co_await std::move(rollback);
    // The 35 seconds in both texts are written out, not derived from startTimeout, so the three
    // have to be changed together.
    if (startTimedOut)
        throw VpnStartTimeoutError(startTimeout,
                                   "Не удалось подготовить VPN за 35 секунд. Интернет восстановлен, попробуйте ещё раз.",
                                   "START_TIMEOUT", "the VPN was not ready in 35 seconds; the network was restored");
    // The native code appears in brackets in the user's text and becomes the failure's own code in
    // the log. An error with code "X" and no message or details is logged as "X: the system VPN
    // did not start: no message", after the type name.
    if (const auto* channelError = errorAs<MethodChannelError>(started.error())) {
        std::string text = "Не удалось запустить системный VPN [" + channelError->code() + "]: " +
                           channelError->optionalMessage().value_or("неизвестная ошибка");
        std::string english = "the system VPN did not start: " + channelError->optionalMessage().value_or("no message");
        if (!channelError->details().isNull()) {
            text += " | details: " + channelError->details().debugText();
            english += " | details: " + channelError->details().debugText();
        }
        throw VpnStartStateError(text, channelError->code(), english);
    }
    // Other errors, such as START_REFUSED or NOT_CONNECTED, already carry both texts and pass
    // unchanged.
    started.rethrow();
}

QCoro::Task<> XrayService::requestNativeStart(EncodableMap arguments, bool& timedOut) {
    EncodableValue answer;
    // Only the start call is inside the try, so `timedOut` means that this call was late. Slow
    // status queries later on read as "unknown" and end as NOT_CONNECTED.
    try {
        auto call = withTimeout(channel_.invokeMethod(vpn_method::kStartVpn, EncodableValue(std::move(arguments))), startTimeout,
                                *deps_.scheduler, vpn_method::kStartVpn);
        answer = co_await std::move(call);
    } catch (const TimeoutError&) {
        timedOut = true;
        throw;
    }
    // Anything but a boolean true is a refusal, including null or an answer of another type.
    if (answer.asBool() != true)
        throw VpnStartStateError(
            "Не удалось запустить VPN через системное расширение. Проверьте разрешения VPN в настройках системы.",
            "START_REFUSED", "the system extension did not start the VPN; check the VPN permission in the system settings");
    auto wait = waitForConnectedStatus();
    const std::string status = co_await std::move(wait);
    if (!isConnectedStatus(status))
        throw VpnStartStateError("macOS VPN не перешёл в connected после запуска. Статус: " + status, "NOT_CONNECTED",
                                 "the VPN did not reach connected after the start; status: " + status);
    // The flag is set before the event goes out, so a listener that reads the state finds the new
    // value. The probe is spawned, so the start completes without waiting for it.
    nativeActive_ = true;
    spawn(probeInternetAfterStart(deps_.internetProbe), "XrayService.probeInternetAfterStart");
    connectionStates_.add(true);
}

// Returns the last status seen and leaves the judgement to the caller. The deadline is tested only
// between rounds, so the wait can exceed connectedWait by one pause and one status query.
// "disconnected" does not end it early, as the tunnel may still be coming up.
QCoro::Task<std::string> XrayService::waitForConnectedStatus() {
    const auto deadline = deps_.clock->monotonicNow() + connectedWait;
    auto first = queryNativeStatus();
    std::string status = co_await std::move(first);
    while (deps_.clock->monotonicNow() < deadline) {
        if (isConnectedStatus(status)) break;
        auto pause = deps_.scheduler->sleep(connectedPoll);
        co_await std::move(pause);
        auto again = queryNativeStatus();
        status = co_await std::move(again);
    }
    co_return status;
}

// Keeps three outcomes apart: the status text, no value when the answer is late, and "error" when
// the call fails. refreshNativeStatus depends on the difference.
QCoro::Task<std::optional<std::string>> XrayService::boundedNativeStatus() {
    std::optional<std::string> status;
    try {
        auto query = withTimeout(rawNativeStatus(channel_), statusTimeout, *deps_.scheduler, vpn_method::kGetVpnStatus);
        status = co_await std::move(query);
    } catch (const TimeoutError&) {
        status = std::nullopt;  // the native side is slow, not down: nothing is known yet
    } catch (...) {
        status = "error";
    }
    co_return status;
}

// For polling, a late answer is simply not connected yet, so it becomes "unknown" and the loop
// asks again.
QCoro::Task<std::string> XrayService::queryNativeStatus() {
    auto query = boundedNativeStatus();
    const std::optional<std::string> status = co_await std::move(query);
    co_return status.value_or("unknown");
}

QCoro::Task<bool> XrayService::refreshNativeStatus() {
    auto query = boundedNativeStatus();
    const std::optional<std::string> status = co_await std::move(query);
    // A late answer tells nothing: keep the flag and publish nothing; the next refresh asks again.
    if (!status) co_return nativeActive_;
    // "error" is not connected, so a failed call, unlike a late one, marks the tunnel as down.
    const bool active = isConnectedStatus(*status);
    // Publishes changes only: with the flag true, a first "disconnected" sends false and a second
    // sends nothing.
    if (active != nativeActive_) {
        nativeActive_ = active;
        connectionStates_.add(active);
    }
    co_return active;
}

QCoro::Task<> XrayService::checkNoConflictingVpn(std::optional<TunnelConfig> config) {
    auto check = conflictCheck_.check(std::move(config));
    co_await std::move(check);
}

// Here a failed probe reaches the caller, unlike the one spawned after a start.
QCoro::Task<> XrayService::probeInternet(std::chrono::milliseconds budget) {
    auto probe = deps_.internetProbe->probe(budget);
    co_await std::move(probe);
}

QCoro::Task<> XrayService::stopNativeVpn(bool userInitiated) {
    const int generation = ++generation_;
    // Marked at the call and not in the queue, so the stop is known as the user's even while an
    // earlier operation is still running.
    if (userInitiated) markUserStop();
    SharedFuture<void> operation = enqueueOperation([this, generation]() -> QCoro::Task<> {
        // A newer start or stop takes over the work: startOperation stops an active tunnel itself,
        // so skipping this one leaves nothing running by mistake.
        if (generation != generation_) co_return;
        auto stop = stopAndPublish();
        co_await std::move(stop);
    });
    co_await operation;
}

// The recovery check begins only after the native side has accepted the stop; a late or failed
// call throws before it. It is spawned because its polls and probe can take many seconds, which
// would hold up the queue.
QCoro::Task<> XrayService::stopNativeTunnel() {
    auto call = withTimeout(channel_.invokeMethod(vpn_method::kStopVpn), stopTimeout, *deps_.scheduler, vpn_method::kStopVpn);
    co_await std::move(call);
    spawn(verifyDisconnectRecovery(channel_, deps_.scheduler, deps_.internetProbe), "XrayService.verifyDisconnectRecovery");
}

QCoro::Task<> XrayService::stopAndPublish() {
    // A failed stop is logged and the state still goes to inactive, so a start that replaces a
    // running tunnel carries on.
    auto stop = settle(stopNativeTunnel());
    const auto stopped = co_await std::move(stop);
    if (!stopped.ok()) Log::failure(kTag, "⚠️ Native VPN stop failed:", stopped.error(), "XrayService::stopAndPublish");
    nativeActive_ = false;
    connectionStates_.add(false);
    connectionStates_.add(false);
}

// A failing stop is only logged, so that the caller can still throw the error that made the start
// fail.
QCoro::Task<> XrayService::rollbackStart() {
    auto stop = settle(stopNativeTunnel());
    const auto stopped = co_await std::move(stop);
    if (!stopped.ok()) Log::warning(kTag, "⚠️ Native VPN rollback stop failed: " + describe(stopped.error()).textForm);
    nativeActive_ = false;
    connectionStates_.add(false);
}

QCoro::Task<> XrayService::shutdownForQuit() {
    // The new number also cancels starts and stops that are queued but have not begun.
    const int generation = ++generation_;
    // Exit is the user's stop: the tunnel going down now is no drop to repair.
    markUserStop();
    SharedFuture<void> operation = enqueueOperation([this, generation]() -> QCoro::Task<> {
        if (generation != generation_) co_return;
        Log::info(kTag, "🚪 App quit requested; shutting down VPN completely...");
        // Bounded, so a native side that never answers cannot hold Exit.
        auto stop = settle(withTimeout(invokeStop(channel_), quitStopTimeout, *deps_.scheduler, vpn_method::kStopVpn));
        const auto stopped = co_await std::move(stop);
        if (!stopped.ok())
            Log::failure(kTag, "⚠️ Native VPN quit stop failed:", stopped.error(), "XrayService::shutdownForQuit");
        // Cleared even when the stop failed or ran out of time, so Exit goes on in either case.
        nativeActive_ = false;
        connectionStates_.add(false);
        Log::info(kTag, "✅ VPN shutdown complete; app can exit");
    });
    co_await operation;
}

}  // namespace zelvo
