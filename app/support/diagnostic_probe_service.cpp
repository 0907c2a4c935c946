/*
 * Runs one diagnostics pass from the probe manifest to the uploaded report. uploadReport fetches
 * the manifest, and buildReport has runProbeMatrix pick a server, snapshot the settings and probe
 * each route context. It then adds account, payment, policy and tunnel state from the injected
 * readers, and redacts the whole document last. uploadRequestFor redacts once more and refuses
 * text that still looks sensitive before anything is sent. The steps are coroutines sharing deps_,
 * so the service must outlive a run. Cancellation works by exception: a CancellationCheck called
 * between steps throws and unwinds the run.
 */
#include "app/support/diagnostic_probe_service.h"

#include <QLocale>

#include <algorithm>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/api/schema/usermanager_support.pb.h"
#include "app/api/session/api_client.h"
#include "app/api/transport/api_connection.h"
#include "app/billing/payments/payments_store.h"
#include "app/connection/engine/ip_echo_probe.h"
#include "app/connection/engine/xray_service.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/tunnel/tunnel_settings.h"
#include "app/routing/app_bypass_mode.h"
#include "app/routing/routing_settings.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/debug_report_redactor.h"
#include "engine/async/run_on_worker.h"
#include "app/support/diagnostic_errors.h"
#include "app/support/last_diagnostic_server_setting.h"
#include "app/support/macos_network_snapshot.h"
#include "engine/async/clock.h"
#include "engine/core/app_context.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "DiagnosticProbeService";

using Json = nlohmann::ordered_json;

// "AuthGateStatus.authorized" -> "authorized".
std::string afterDot(const std::string& text) {
    // The last dot counts, so "a.b.c" gives "c"; a text without a dot comes back unchanged, and
    // one ending in a dot gives an empty string.
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::string paymentFlowStateName(PaymentFlowState state) {
    switch (state) {
    case PaymentFlowState::idle: return "idle";
    case PaymentFlowState::submitting: return "submitting";
    case PaymentFlowState::awaitingPayment: return "awaitingPayment";
    case PaymentFlowState::success: return "success";
    case PaymentFlowState::error: return "error";
    }
    // Reached when the value matches none of the enumerators. With no default label in the switch,
    // a compiler can still warn about a newly added state.
    return "idle";
}

// An empty check means the caller does not support stopping. A set one reports a stop by throwing,
// so callers need no result to test.
void runCheck(const CancellationCheck& check) {
    if (check) check();
}

void reportProgress(const DiagnosticUploadCallbacks& callbacks, double fraction) {
    if (callbacks.onProgress) callbacks.onProgress(fraction);
}

// Builds the single entry that stands in for a context whose probes are not run, so the matrix
// still lists that context along with the reason.
ProbeResult contextCapability(DiagnosticProbeStatus status, const char* reason) {
    ProbeResult result;
    result.probe = "context_capability";
    result.status = status;
    result.reason = reason;
    return result;
}

// The routing choices as stored, read one after the other.
struct StoredRouting {
    std::vector<std::string> countries;
    std::vector<std::string> domains;
    std::vector<std::string> ipRules;
    std::vector<std::string> excludedApps;
    std::string mode;
};

}  // namespace

// ---- construction ----------------------------------------------------------------------------------

std::unique_ptr<DiagnosticProbeService> DiagnosticProbeService::createDefault(AppContext& context) {
    // The state readers set below are lambdas called while a report is built, so they see the
    // stores as they are then. The endpoints and DNS resolvers are instead computed once here from
    // the context's settings, and a later change to those settings does not reach this service.
    Dependencies deps;
    deps.api = &ApiClient::instance();
    deps.settings = &SettingsStore::instance();
    deps.loadServerList = [] { return ServerService::instance().loadServers(); };
    deps.tunnelActive = [] { return XrayService::instance().isNativeActive(); };
    deps.state.auth = [] {
        const AccountStore& store = AccountStore::instance();
        AuthDiagnostics auth;
        auth.status = afterDot(authGateStatusText(store.status().value()));
        // Identity and subscription are reduced to yes or no, so neither the label nor the id
        // itself enters the report.
        auth.identityPresent = store.identityLabel() && !store.identityLabel()->empty();
        const auto& subscription = store.subscriptionId().value();
        auth.subscriptionIdPresent = subscription && !subscription->empty();
        auth.subscriptionExpiresAtUnix = store.subscriptionExpiresAtUnix().value();
        auth.networkError = store.networkError().value();
        return auth;
    };
    // Read through its published views only, so the billing store can grow without touching this.
    deps.state.payment = [] {
        const PaymentsStore& store = PaymentsStore::instance();
        // The values are given by position: account loaded, flow state name, error text.
        // Reordering the struct's fields would change what each one means here.
        return PaymentDiagnostics{store.account().value().has_value(), paymentFlowStateName(store.flowState().value()),
                                  store.errorText().value()};
    };
    deps.state.versionPolicy = [] { return ClientVersionPolicyService::instance().state().value(); };
    deps.state.xray = [] {
        const XrayService& xray = XrayService::instance();
        XrayDiagnostics out;
        out.running = xray.isNativeActive();
        // selectedServer stays unset when no built-in location is chosen, and the report then
        // shows null.
        if (xray.builtInLocation()) out.selectedServer = xray.builtInLocation()->displayName;
        return out;
    };
    deps.state.autoRenew = [] { return AccountStore::instance().autoRenew().value(); };
    deps.state.locale = [] { return QLocale::system().name().toStdString(); };
    deps.clock = context.clock;
    deps.scheduler = context.scheduler;
    const GrpcEndpoint api = apiEndpoint(context.settings);
    const IpEchoProbe::Endpoint echo = IpEchoProbe::endpointFrom(context.settings);
    // Filled by position, with three texts among the five values; a swapped pair of texts would
    // still compile.
    deps.network = {api.host, api.trustRootsPem, echo.host, echo.port, echo.trustRootsPem};
    deps.processes = context.processRunner;
    deps.protectedDnsResolvers = TunnelSettings::fromRuntimeSettings(context.settings).ipv4Resolvers();
    return std::make_unique<DiagnosticProbeService>(std::move(deps));
}

// network_ and snapshot_ are built from deps_, because the parameter has already been moved from.
// deps_ must therefore be declared before both in the class, since members are initialised in
// declaration order. The process runner is dereferenced here, so it must be set.
DiagnosticProbeService::DiagnosticProbeService(Dependencies dependencies)
    : deps_(std::move(dependencies)), network_(deps_.network, deps_.scheduler),
      snapshot_(std::make_unique<MacosNetworkSnapshot>(*deps_.processes, deps_.protectedDnsResolvers, deps_.toolPrefix)) {}

// Defined in this file because unique_ptr needs the complete MacosNetworkSnapshot type to delete
// it.
DiagnosticProbeService::~DiagnosticProbeService() = default;

// The returned check owns isCancelled, so it can be copied into every coroutine of a run. It asks
// again on each call and throws on true; with an empty isCancelled it does nothing.
CancellationCheck DiagnosticProbeService::throwIfCancelled(std::function<bool()> isCancelled) {
    return [isCancelled = std::move(isCancelled)] {
        if (isCancelled && isCancelled()) throw DiagnosticsCancelledException();
    };
}

// ---- the server to probe ---------------------------------------------------------------------------

QCoro::Task<DiagnosticServerListLoad> DiagnosticProbeService::loadBackendServers() {
    DiagnosticServerListLoad load;
    // The catch block only stores the exception, and the failure result is built after it. A
    // failed load thus becomes an ordinary result, and the run can go on with the stored server.
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing loader takes the same path as a failed load.
        if (!deps_.loadServerList) throw StateError("no server list");
        const auto loadServerList = deps_.loadServerList;  // a copy: the call may outlive this object
        auto loading = loadServerList();
        const std::vector<ServerMap> servers = co_await std::move(loading);
        for (const auto& entry : servers) {
            // Entries that yield no summary are left out, so a list can count as reachable and
            // still be empty.
            if (auto summary = DiagnosticServerSummary::fromServerMap(nlohmann::json(entry)))
                load.servers.push_back(std::move(*summary));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        load.reachable = true;
        load.message = "Backend server list loaded.";
        co_return load;
    }
    // The result's message carries just the type name of the failure, while the exception itself
    // goes to the local log.
    const std::string typeName = describe(failure).typeName;
    Log::failure(kTag, "⚠️ Diagnostic backend server list load failed: " + typeName, failure,
                 "DiagnosticProbeService::loadBackendServers");
    // A fresh result rather than load, so servers added before a failure halfway through the list
    // are dropped.
    DiagnosticServerListLoad failed;
    failed.message = "Backend server list could not be loaded safely (" + typeName + ").";
    co_return failed;
}

// Reads the last server that worked, then the backend's list, and hands both to the chooser. The
// check runs between the steps; it does not interrupt a read or load already under way, so a stop
// takes effect once that has finished.
QCoro::Task<DiagnosticServerChoice> DiagnosticProbeService::chooseDiagnosticServer(CancellationCheck check) {
    runCheck(check);
    auto reading = deps_.settings->load(kLastSuccessfulDiagnosticServer);
    const std::optional<DiagnosticServerSummary> stored = co_await std::move(reading);
    runCheck(check);
    auto loading = loadBackendServers();
    const DiagnosticServerListLoad load = co_await std::move(loading);
    runCheck(check);
    co_return chooseFromStoredAndListed(stored, load);
}

// ---- the probes ------------------------------------------------------------------------------------

namespace {

// The routing choices as stored, one read after the other, with the check before each.
QCoro::Task<StoredRouting> readStoredRouting(SettingsStore& store, CancellationCheck check) {
    // The five reads are separate, so a setting changed in between can give a mix of old and new
    // choices. An empty check skips the stops. The store is held by reference across the
    // suspensions and must outlive the task.
    StoredRouting routing;
    runCheck(check);
    auto countries = store.load(RoutingSettings::bypassCountries);
    routing.countries = co_await std::move(countries);
    runCheck(check);
    auto domains = store.load(RoutingSettings::bypassDomains);
    routing.domains = co_await std::move(domains);
    runCheck(check);
    auto ipRules = store.load(RoutingSettings::bypassIpRules);
    routing.ipRules = co_await std::move(ipRules);
    runCheck(check);
    auto apps = store.load(RoutingSettings::excludedApps);
    routing.excludedApps = co_await std::move(apps);
    runCheck(check);
    auto mode = store.load(RoutingSettings::appBypassMode);
    routing.mode = co_await std::move(mode);
    co_return routing;
}

bool modeSupported(const std::string& mode) { return AppBypassSupport::supportsMode(appBypassModeFromName(mode)); }

}  // namespace

QCoro::Task<DiagnosticSettingsSnapshot> DiagnosticProbeService::snapshotSettings(CancellationCheck check) {
    // Domains, IP rules and apps are cut down to counts below, so their contents do not reach the
    // probe matrix; countries are kept by name.
    auto reading = readStoredRouting(*deps_.settings, check);
    const StoredRouting routing = co_await std::move(reading);
    DiagnosticSettingsSnapshot snapshot;
    snapshot.bypassCountries = routing.countries;
    snapshot.bypassDomainsCount = static_cast<int>(routing.domains.size());
    snapshot.bypassIpRulesCount = static_cast<int>(routing.ipRules.size());
    snapshot.excludedAppsCount = static_cast<int>(routing.excludedApps.size());
    snapshot.appRoutingMode = routing.mode;
    snapshot.appRoutingModeSupported = modeSupported(routing.mode);
    runCheck(check);
    auto killSwitch = deps_.settings->loadKillSwitch();
    snapshot.killSwitchEnabled = co_await std::move(killSwitch);
    co_return snapshot;
}

Json DiagnosticProbeService::helperCapabilities(const DiagnosticSettingsSnapshot& settings) {
    // Apart from the kill switch, these are fixed statements about the macOS build; nothing is
    // queried here.
    Json out = Json::object();
    out["platform"] = "macos";
    out["appBypassBackend"] = "macosTransparentProxyAppIdentity";
    out["appBypassSupported"] = true;
    out["supportsBypassSelected"] = true;
    out["supportsVpnOnlySelected"] = true;
    out["requiresManagedDeployment"] = false;
    out["requiresPrivilegedHelper"] = false;
    out["killSwitchEnabled"] = settings.killSwitchEnabled;
    return out;
}

// Sends no traffic. It passes when there is no bypass to test and is otherwise skipped with a
// reason, so it never reports a failure.
ProbeResult DiagnosticProbeService::configuredBypassProbe(const DiagnosticSettingsSnapshot& settings) {
    ProbeResult result;
    result.probe = "configured_bypass_behavior";
    result.details["bypassCountriesCount"] = settings.bypassCountries.size();
    result.details["bypassDomainsCount"] = settings.bypassDomainsCount;
    result.details["bypassIpRulesCount"] = settings.bypassIpRulesCount;
    result.details["excludedAppsCount"] = settings.excludedAppsCount;
    result.details["appRoutingMode"] = settings.appRoutingMode;
    result.details["appRoutingPlatform"] = settings.appRoutingPlatform;
    result.details["appRoutingModeSupported"] = settings.appRoutingModeSupported;
    result.details["killSwitchEnabled"] = settings.killSwitchEnabled;
    // The routing mode and kill switch do not count as configured bypasses. No countries, 0
    // domains, 0 IP rules and 0 apps passes whatever the mode, while a single excluded app makes
    // the probe skipped.
    const bool nothingConfigured = settings.bypassCountries.empty() && settings.bypassDomainsCount < 1 &&
                                   settings.bypassIpRulesCount < 1 && settings.excludedAppsCount < 1;
    if (nothingConfigured) {
        result.status = DiagnosticProbeStatus::passed;
    } else {
        result.status = DiagnosticProbeStatus::skipped;
        result.reason =
            "Read-only diagnostics cannot force country, domain, IP, or app-specific traffic without mutating routing state.";
    }
    return result;
}

QCoro::Task<ProbeContextResult> DiagnosticProbeService::runContext(CancellationCheck check,
                                                                   DiagnosticRouteContext context,
                                                                   DiagnosticManifest manifest,
                                                                   std::optional<DiagnosticServerSummary> server,
                                                                   DiagnosticSettingsSnapshot settings) {
    // The groups run one after another, and their results are appended in that order. Nothing is
    // caught here, so an exception from any group, a cancellation included, discards the results
    // gathered so far for this context.
    ProbeContextResult result;
    result.context = context;
    result.probes.push_back(network_.backendEvidenceProbe(manifest));
    // The task is a named local and so outlives the loop that moves the probes out of its result.
    // The TCP and HTTP groups follow the same pattern.
    auto dns = network_.dnsProbes(check, manifest, server);
    for (auto& probe : co_await std::move(dns)) result.probes.push_back(std::move(probe));
    auto tcp = network_.tcpProbes(check, context, manifest, server);
    for (auto& probe : co_await std::move(tcp)) result.probes.push_back(std::move(probe));
    auto http = network_.httpProbes(check, context, manifest);
    for (auto& probe : co_await std::move(http)) result.probes.push_back(std::move(probe));
    auto egress = network_.egressProbe(check);
    result.probes.push_back(co_await std::move(egress));
    result.probes.push_back(configuredBypassProbe(settings));
    co_return result;
}

QCoro::Task<ProbeMatrix> DiagnosticProbeService::runProbeMatrix(DiagnosticManifest manifest, CancellationCheck check) {
    // The matrix gets three contexts in a fixed order: direct baseline, active VPN, no routing.
    // One of the first two is really probed, depending on the tunnel. With the tunnel up the
    // outcome is skipped, probed, unsupported; with it down, probed, skipped, unsupported.
    runCheck(check);
    auto choosing = chooseDiagnosticServer(check);
    const DiagnosticServerChoice choice = co_await std::move(choosing);
    runCheck(check);
    auto snapshotting = snapshotSettings(check);
    const DiagnosticSettingsSnapshot settings = co_await std::move(snapshotting);
    runCheck(check);

    // Read once: a tunnel that goes up or down during the run does not change which context runs.
    const bool active = deps_.tunnelActive && deps_.tunnelActive();
    ProbeMatrix matrix;
    if (active) {
        ProbeContextResult skipped;
        skipped.context = DiagnosticRouteContext::directBaseline;
        skipped.probes.push_back(contextCapability(
            DiagnosticProbeStatus::skipped,
            "Active VPN is running; diagnostics cannot force a direct path without mutating routes or proxy settings."));
        matrix.contexts.push_back(std::move(skipped));
    } else {
        auto running = runContext(check, DiagnosticRouteContext::directBaseline, manifest, choice.server, settings);
        matrix.contexts.push_back(co_await std::move(running));
    }
    runCheck(check);
    if (active) {
        auto running = runContext(check, DiagnosticRouteContext::activeVpn, manifest, choice.server, settings);
        matrix.contexts.push_back(co_await std::move(running));
    } else {
        ProbeContextResult skipped;
        skipped.context = DiagnosticRouteContext::activeVpn;
        skipped.probes.push_back(contextCapability(
            DiagnosticProbeStatus::skipped, "VPN is not active; diagnostics do not start VPN or change routing state."));
        matrix.contexts.push_back(std::move(skipped));
    }
    runCheck(check);
    // This context is never probed; its entry states that it is unsupported.
    ProbeContextResult noRouting;
    noRouting.context = DiagnosticRouteContext::noRoutingDiagnostic;
    noRouting.probes.push_back(contextCapability(DiagnosticProbeStatus::unsupported,
                                                 "Safe no-routing diagnostic configuration is not implemented; "
                                                 "diagnostics do not mutate routes, firewall, proxy, or system settings."));
    matrix.contexts.push_back(std::move(noRouting));

    // Taken after the probes, so it marks the end of probing rather than the start. buildReport
    // reads the clock again for the report's own createdAt.
    matrix.createdAt = deps_.clock->now();
    matrix.selectedServer = choice.server;
    matrix.selectionSource = choice.source;
    matrix.selectionReason = choice.reason;
    matrix.backendServerListReachable = choice.backendServerListReachable;
    matrix.settings = settings;
    matrix.helperCapabilities = helperCapabilities(settings);
    co_return matrix;
}

// ---- the report ------------------------------------------------------------------------------------

Json DiagnosticProbeService::redactOptionalText(const std::optional<std::string>& text) {
    // Missing and blank texts both become null, so "  " cannot be told from no text. Anything else
    // is redacted untrimmed.
    if (!text || trim(*text).empty()) return Json();
    return DebugReportRedactor::redactText(*text);
}

Json DiagnosticProbeService::manifestSummary(const DiagnosticManifest& manifest) {
    Json out = Json::object();
    out["schema"] = manifest.manifest_schema();
    out["targetCount"] = manifest.targets_size();
    out["reportMaxBytes"] = manifest.report_max_bytes();
    out["reportRetentionHours"] = manifest.report_retention_hours();
    out["recommendedServerStrategy"] = manifest.recommended_server_strategy();
    // Starting from an array keeps a manifest without targets as [] instead of null.
    auto targets = Json::array();
    for (const auto& target : manifest.targets()) targets.push_back(targetSummary(target));
    out["targets"] = std::move(targets);
    return out;
}

Json DiagnosticProbeService::versionPolicySummary(const ClientVersionPolicyState& state,
                                                  std::chrono::system_clock::time_point now) {
    // The members are the same with or without a policy; without one they hold empty texts, zeros,
    // false or null, so a reader of the report need not test for missing names.
    Json out = Json::object();
    out["mode"] = afterDot(toString(state.mode()));
    const auto& policy = state.policy();
    // The generated _Name functions return an empty text for a number they do not know, so an
    // unknown decision looks the same as no policy here.
    out["decision"] = policy ? usermanager::ClientVersionPolicyDecision_Name(policy->decision()) : "";
    out["severity"] = policy ? usermanager::ClientVersionPolicySeverity_Name(policy->severity()) : "";
    out["reasonCode"] = policy ? redactOptionalText(policy->reason_code()) : Json();
    out["latestVersion"] = policy ? policy->latest_version() : "";
    out["latestBuildNumber"] = policy ? policy->latest_build_number() : 0;
    out["minSupportedVersion"] = policy ? policy->min_supported_version() : "";
    out["minSupportedBuildNumber"] = policy ? policy->min_supported_build_number() : 0;
    out["minSupportedProtocolVersion"] = policy ? policy->min_supported_protocol_version() : 0;
    out["featuresDisabledCount"] = policy ? policy->features_disabled_size() : 0;
    // Just the presence of the links is reported, not their addresses.
    out["hasUpdateUrl"] = policy && !trim(policy->update_url()).empty();
    out["hasSupportUrl"] = policy && !trim(policy->support_url()).empty();
    if (const auto& checked = state.checkedAt()) {
        // In whole seconds: the difference of two far-apart time points does not fit in their own unit.
        using std::chrono::floor;
        using std::chrono::seconds;
        // Both times are floored before subtracting, so the age can be up to a second off: 100.2 s
        // minus 99.9 s gives 100 - 99 = 1.
        const std::int64_t age = floor<seconds>(now.time_since_epoch()).count() - floor<seconds>(checked->time_since_epoch()).count();
        // A check time later than now, as after the clock was set back, gives a negative age and
        // is reported as 0. The upper limit caps very old times.
        out["cacheAgeSeconds"] = std::clamp<std::int64_t>(age, 0, 2147483648LL);
    } else {
        // Null means no check time is known, which differs from 0, a check made just now.
        out["cacheAgeSeconds"] = nullptr;
    }
    return out;
}

QCoro::Task<Json> DiagnosticProbeService::buildReport(std::optional<DiagnosticManifest> manifest, CancellationCheck check) {
    // Read without a check, and separately from the settings that runProbeMatrix snapshots later.
    // If the user changes routing in between, the report's settings section and its matrix can
    // disagree.
    auto reading = readStoredRouting(*deps_.settings, {});
    const StoredRouting routing = co_await std::move(reading);

    // Without a manifest no probe runs, and both probeManifest and probeMatrix are null in the
    // report.
    std::optional<ProbeMatrix> matrix;
    if (manifest) {
        auto probing = runProbeMatrix(*manifest, check);
        matrix = co_await std::move(probing);
    }

    // The state is read after the probes have finished, so it describes the app at that point. A
    // missing reader yields a default value rather than an error.
    const auto& readers = deps_.state;
    const AuthDiagnostics auth = readers.auth ? readers.auth() : AuthDiagnostics{};
    const PaymentDiagnostics payment = readers.payment ? readers.payment() : PaymentDiagnostics{};
    const ClientVersionPolicyState policy = readers.versionPolicy ? readers.versionPolicy() : ClientVersionPolicyState{};
    const XrayDiagnostics xray = readers.xray ? readers.xray() : XrayDiagnostics{};
    const std::optional<bool> autoRenew = readers.autoRenew ? readers.autoRenew() : std::nullopt;
    // One reading serves both createdAt and the policy's cache age, so the two agree.
    const auto now = deps_.clock->now();

    Json report = Json::object();
    report["schema"] = kSchema;
    report["createdAt"] = formatIso8601Utc(now);
    // nlohmann turns a braced list into an object when each element is a pair starting with a
    // string; otherwise it would become an array. The logs section relies on this too.
    report["app"] = Json{{"version", kDiagnosticsVersion},
                         {"buildMode", "release"},
                         {"platform", kPlatform},
                         {"locale", readers.locale ? readers.locale() : std::string()}};
    Json authSection = Json::object();
    authSection["status"] = auth.status;
    authSection["identityPresent"] = auth.identityPresent;
    authSection["subscriptionIdPresent"] = auth.subscriptionIdPresent;
    authSection["subscriptionExpiresAtUnix"] =
        auth.subscriptionExpiresAtUnix ? Json(*auth.subscriptionExpiresAtUnix) : Json();
    authSection["networkError"] = redactOptionalText(auth.networkError);
    report["auth"] = std::move(authSection);
    Json paymentSection = Json::object();
    paymentSection["accountLoaded"] = payment.accountLoaded;
    paymentSection["flowState"] = payment.flowState;
    paymentSection["error"] = redactOptionalText(payment.error);
    report["payment"] = std::move(paymentSection);
    report["clientVersionPolicy"] = versionPolicySummary(policy, now);
    Json settings = Json::object();
    settings["autoRenew"] = autoRenew ? Json(*autoRenew) : Json();
    // Sorted in a copy, so this section does not depend on the order in which countries were
    // stored: "de", "at" is reported as "at", "de".
    std::vector<std::string> sortedCountries = routing.countries;
    std::sort(sortedCountries.begin(), sortedCountries.end());
    settings["bypassCountries"] = sortedCountries;
    settings["bypassDomainsCount"] = routing.domains.size();
    settings["bypassIpRulesCount"] = routing.ipRules.size();
    settings["appRoutingMode"] = routing.mode;
    settings["appRoutingPlatform"] = "macos";
    settings["appRoutingModeSupported"] = modeSupported(routing.mode);
    settings["excludedAppsCount"] = routing.excludedApps.size();
    report["settings"] = std::move(settings);
    Json xraySection = Json::object();
    xraySection["running"] = xray.running;
    xraySection["selectedServer"] = xray.selectedServer ? Json(*xray.selectedServer) : Json();
    xraySection["logsPersisted"] = false;
    xraySection["note"] = "Xray runtime logs are not stored by default; this report contains app state only.";
    report["xray"] = std::move(xraySection);
    report["logs"] = Json{{"persisted", false}, {"redacted", true}, {"entries", Json::array()}};
    report["probeManifest"] = manifest ? manifestSummary(*manifest) : Json();
    report["probeMatrix"] = matrix ? matrix->toJson() : Json();

    // The network section must be added before the redaction below, which covers the whole
    // document; a member added after that would leave this method unredacted. The cancellation
    // check is not used from here on, so a stop waits until the report is finished.
    auto snapshotting = snapshot_->buildSection();
    report["macOSNetwork"] = co_await std::move(snapshotting);
    // Texts from outside are in the report: its redaction runs on a pool thread, not in the window's.
    auto redacting = runOnWorker<Json>([report = std::move(report)] { return DebugReportRedactor::redactReport(report); });
    co_return co_await std::move(redacting);
}

// ---- the upload ------------------------------------------------------------------------------------

usermanager::UploadDiagnosticReportRequest DiagnosticProbeService::makeUploadDiagnosticReportRequest(
    const std::vector<std::pair<std::string, std::string>>& metadata, const std::string& platform,
    std::string reportBytes) {
    // The report bytes go in as they are, which the "identity" encoding declares. Metadata does
    // not pass through the redactor; uploadRequestFor gives it constants. If a key appears twice,
    // the last value wins.
    usermanager::UploadDiagnosticReportRequest request;
    request.set_report_json(std::move(reportBytes));
    request.set_content_encoding("identity");
    request.set_schema(kSchema);
    request.set_app_version(kDiagnosticsVersion);
    request.set_platform(platform);
    for (const auto& [key, value] : metadata) (*request.mutable_metadata())[key] = value;
    return request;
}

usermanager::UploadDiagnosticReportRequest DiagnosticProbeService::buildUploadRequest(const Json& report) const {
    return uploadRequestFor(report);
}

usermanager::UploadDiagnosticReportRequest DiagnosticProbeService::uploadRequestFor(const Json& report) {
    // buildUploadRequest can be given a report that was never redacted, so redaction is not left
    // to the caller. For one from buildReport this is a second pass, which changes nothing.
    const Json redacted = DebugReportRedactor::redactReport(report);
    // Invalid UTF-8 in a value is replaced rather than failing the encoding, so the bytes always
    // decode strictly as UTF-8 below.
    const std::string text = redacted.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Tests the same text that is uploaded, which can catch what redacting value by value cannot.
    // Twelve recovery words in twelve list elements look harmless one at a time, but in the
    // compact JSON just quotes and commas separate them, so they match as a phrase and the report
    // is refused.
    if (DebugReportRedactor::containsSensitiveData(text))
        throw DebugReportUploadException("Diagnostic report still contains forbidden sensitive data after redaction",
                                         DebugReportRedactor::kSensitiveDataCode);
    return makeUploadDiagnosticReportRequest({{"source", kSource}, {"platform", kPlatform}, {"build_mode", "release"}},
                                             kPlatform, text);
}

QCoro::Task<> DiagnosticProbeService::uploadReport(DiagnosticUploadCallbacks callbacks) {
    // This check is never empty, so it can be called directly without runCheck. Each step reports
    // its progress first and then checks, so a cancelled run may still show the fraction of the
    // step it just finished.
    const CancellationCheck check = throwIfCancelled(callbacks.isCancelled);
    reportProgress(callbacks, 0.12);
    check();
    auto fetching = deps_.api->getDiagnosticProbeManifest();
    const DiagnosticManifest manifest = co_await std::move(fetching);
    reportProgress(callbacks, 0.24);
    check();
    if (!manifest.success()) {
        // The server's own message is preferred over the fixed one. An empty code becomes no code,
        // so callers that test code() do not mistake an empty text for a real code.
        throw DebugReportUploadException(
            manifest.message().empty() ? "Diagnostic probe manifest request failed" : manifest.message(),
            manifest.error_code().empty() ? std::nullopt : std::optional<std::string>(manifest.error_code()));
    }
    auto building = buildReport(manifest, check);
    const Json report = co_await std::move(building);
    reportProgress(callbacks, 0.42);
    check();
    // The worker gets its own copy of the report and calls a static method, so it uses neither
    // this coroutine's locals nor the service.
    auto preparing = runOnWorker<usermanager::UploadDiagnosticReportRequest>([report] { return uploadRequestFor(report); });
    usermanager::UploadDiagnosticReportRequest request = co_await std::move(preparing);
    reportProgress(callbacks, 0.58);
    // The last point at which a stop keeps the report from being sent.
    check();
    auto uploading = deps_.api->uploadDiagnosticReport(std::move(request));
    const usermanager::UploadDiagnosticReportResponse answer = co_await std::move(uploading);
    reportProgress(callbacks, 0.92);
    // The answer has already arrived here, so a stop seen now ends the run as cancelled although
    // the server may have accepted the report.
    check();
    if (!answer.success()) {
        throw DebugReportUploadException(
            answer.message().empty() ? "Diagnostic report upload failed" : answer.message(),
            answer.error_code().empty() ? std::nullopt : std::optional<std::string>(answer.error_code()));
    }
    // Reached after a successful answer and nothing else; a refused upload leaves the progress at
    // 0.92 and throws.
    reportProgress(callbacks, 1.0);
}

}  // namespace zelvo
