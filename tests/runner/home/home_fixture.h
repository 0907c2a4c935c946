// The home controller over the real parts: the fake backend over TLS with the demo account, the API
// client, the account store, the version policy, the location and route services, XrayService on
// App's side of a real in-process channel served by VpnChannel over the scriptable system VPN, and
// the connection monitors. All timers run in virtual time; calls to the backend take real (short)
// time, so run() moves virtual time in small steps while it waits for them.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QThread>
#include <gtest/gtest.h>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/connection/engine/xray_service.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/monitors/auto_reconnect_scheduler.h"
#include "app/connection/monitors/connection_health_monitor.h"
#include "app/connection/monitors/traffic_stats_monitor.h"
#include "app/connection/route/route_connection_config.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "engine/platform/preference_store.h"
#include "engine/async/shared_future.h"
#include "plugins/qsettings_preference_store.h"
#include "testing/backend/demo_backend_data.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/connection/tunnel_test_settings.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/runner/vpn/vpn_channel_fixture.h"
#include "tests/support/home_sheet_recorder.h"

namespace zelvo::testing {

using namespace std::chrono_literals;

// Canned outputs like CannedProcessRunner; from call number `hangFrom` (1-based) on, calls never end.
class HangingProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(std::string program, std::vector<std::string>, std::chrono::milliseconds) override {
        ++count;
        if (hangFrom > 0 && count >= hangFrom) {
            Completer<ProcessResult> never;
            held.push_back(never);
            co_return co_await never.future();
        }
        ProcessResult result;
        if (auto it = results.find(program); it != results.end()) result = it->second;
        co_return result;
    }

    std::map<std::string, ProcessResult> results;
    int hangFrom = 0;
    int count = 0;
    std::vector<Completer<ProcessResult>> held;
};

// The preferences of the fixture, telling `onWrite` each key written or removed before it is; a key
// in `refused` is not written and the write reports failure.
class RecordingPreferenceStore : public PreferenceStore {
public:
    explicit RecordingPreferenceStore(std::shared_ptr<PreferenceStore> inner) : inner_(std::move(inner)) {}

    std::optional<std::string> getString(const std::string& k) const override { return inner_->getString(k); }
    std::optional<bool> getBool(const std::string& k) const override { return inner_->getBool(k); }
    std::optional<std::int64_t> getInt(const std::string& k) const override { return inner_->getInt(k); }
    std::optional<double> getDouble(const std::string& k) const override { return inner_->getDouble(k); }
    std::optional<std::vector<std::string>> getStringList(const std::string& k) const override {
        return inner_->getStringList(k);
    }
    bool contains(const std::string& k) const override { return inner_->contains(k); }
    bool setString(const std::string& k, const std::string& v) override { return write(k) && inner_->setString(k, v); }
    bool setBool(const std::string& k, bool v) override { return write(k) && inner_->setBool(k, v); }
    bool setInt(const std::string& k, std::int64_t v) override { return write(k) && inner_->setInt(k, v); }
    bool setDouble(const std::string& k, double v) override { return write(k) && inner_->setDouble(k, v); }
    bool setStringList(const std::string& k, const std::vector<std::string>& v) override {
        return write(k) && inner_->setStringList(k, v);
    }
    bool remove(const std::string& k) override { return write(k) && inner_->remove(k); }

    std::function<void(const std::string& key)> onWrite;
    std::set<std::string> refused;

private:
    bool write(const std::string& key) {
        if (onWrite) onWrite(key);
        return !refused.contains(key);
    }
    std::shared_ptr<PreferenceStore> inner_;
};

// One visible change of the connection state, with the virtual time it happened at.
struct SeenState {
    HomeConnectionState state;
    std::chrono::steady_clock::time_point at;
};

class HomeFixture : public VpnChannelTest {
protected:
    void SetUp() override {
        VpnChannelTest::SetUp();
        api.SetUpApi();
        installDemoBackendData(api.backend);
        api.storeTokens(kDemoAccessToken, kDemoRefreshToken, kDemoUserId);

        preferences = std::make_shared<RecordingPreferenceStore>(api.preferences);
        settings = std::make_unique<SettingsStore>(preferences);
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en"}; });
        hosts->table["www.example.org"] = {0x5DB8D822u};
        hosts->table["api.example.org"] = {0x5DB8D823u};

        XrayService::Dependencies d;
        d.messenger = messengers.appSide();
        d.scheduler = scheduler;
        d.clock = scheduler->clock();
        d.settings = settings.get();
        d.tunnel = testTunnelSettings();
        d.hostResolver = hosts;
        d.processes = realProcesses ? realProcesses : std::shared_ptr<ProcessRunner>(processes);
        d.internetProbe = std::make_shared<ScriptedInternetProbe>();
        xray = std::make_unique<XrayService>(std::move(d));

        xrayFacade = std::make_unique<XrayConnectionService>(*api.client);
        account = std::make_unique<AccountStore>(
            AccountStoreDependencies{*api.client, *xrayFacade, api.preferences, scheduler->clock(), {}});
        policy = std::make_unique<ClientVersionPolicyService>(*api.client, *appearance, scheduler->clock());
        servers = std::make_unique<ServerService>(*api.client, [] { return std::vector<ServerMap>(); }, testTunnelSettings());
        routes = std::make_unique<RouteConnectionConfigService>(*api.client, testTunnelSettings());
        health = std::make_unique<ConnectionHealthMonitor>(ConnectionHealthMonitor::Dependencies{
            scheduler, [this](std::string host, int port) { return probeAnswer(std::move(host), port); }, "api.example.org", 443});
        traffic = std::make_unique<TrafficStatsMonitor>(
            TrafficStatsMonitor::Dependencies{scheduler, scheduler->clock(), messengers.appSide(), {}});

        auto restore = account->restoreSession();
        ASSERT_TRUE(run([&] { return account->status().value() == AuthGateStatus::authorized; }, 30s))
            << authGateStatusText(account->status().value());
    }

    void TearDown() override {
        state.reset();
        api.TearDownApi();
    }

    // What a state over the parts above is made of.
    HomePageDependencies dependencies() {
        return HomePageDependencies{
            .xray = *xray,
            .account = *account,
            .policy = *policy,
            .settings = *settings,
            .servers = *servers,
            .routeConfigs = *routes,
            .health = *health,
            .traffic = *traffic,
            .deepLinks = deepLinks,
            .scheduler = scheduler,
            .clock = scheduler->clock(),
            .sheets = recordingHomeSheets(sheets),
            .texts = [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); },
            .probe = [this](std::string host, int port) { return probeAnswer(std::move(host), port); },
            .stopVpn = stopVpn,
        };
    }

    // The state over the parts above; initialised and its locations loaded.
    void createState(bool loadLocations = true) {
        HomePageDependencies d = dependencies();
        if (adjustDependencies) adjustDependencies(d);
        state = std::make_unique<HomePageState>(std::move(d));
        seen = state->connection().subscribe([this](const HomeConnectionState& s) {
            history.push_back({s, scheduler->clock()->monotonicNow()});
        });
        notices = state->notice().subscribe([this](const std::optional<HomeNotice>& n) {
            if (n) shownNotices.push_back(*n);
        });
        state->initState();
        if (loadLocations) {
            ASSERT_TRUE(run([&] { return !state->serversLoading() && state->selectedServer(); }, 30s));
            // The forced status sync after the first frame.
            ASSERT_TRUE(run([&] { return state->connectionState().phase != ConnectionPhase::initial; }));
            settleLatencies();
        }
    }

    // Lets the latency measurements of a load finish (each asks the backend for a configuration),
    // then waits until the backend has had no call for half a second, so that an answer a test
    // scripts next goes to the call the test makes.
    void settleLatencies() {
        run([&] {
            for (const auto& s : state->servers())
                if (!s.latencyChecked) return false;
            return true;
        }, 30s);
        std::size_t calls = api.backend.server().calls().size();
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - quietSince < 500ms) {
            drainEvents();
            QThread::usleep(2000);
            if (const std::size_t now = api.backend.server().calls().size(); now != calls) {
                calls = now;
                quietSince = std::chrono::steady_clock::now();
            }
        }
        drainEvents();
    }

    // Moves virtual time in `step`s, delivering events and giving the backend's threads a moment,
    // until `done` holds or `limit` of virtual time has passed. Gives whether `done` held. Virtual time
    // runs about ten times faster than real time, and holds still for a moment after the backend
    // received a call, so that the answer is back before a limit of virtual time can pass it by.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s,
             std::chrono::milliseconds step = 10ms) {
        const auto start = scheduler->clock()->monotonicNow();
        std::size_t calls = api.backend.server().calls().size();
        auto lastCall = std::chrono::steady_clock::now() - 1s;
        while (true) {
            drainEvents();
            if (done()) return true;
            if (scheduler->clock()->monotonicNow() - start >= limit) return false;
            QThread::usleep(1000);
            const std::size_t now = api.backend.server().calls().size();
            if (now != calls) {
                calls = now;
                lastCall = std::chrono::steady_clock::now();
            }
            if (std::chrono::steady_clock::now() - lastCall < 300ms) continue;
            scheduler->advance(step);
        }
    }
    // Moves virtual time on by `span`.
    void pass(std::chrono::milliseconds span, std::chrono::milliseconds step = 10ms) {
        run([] { return false; }, span, step);
    }
    // Runs `task` to its end; gives its failure (null on success).
    std::exception_ptr finish(QCoro::Task<> task, std::chrono::milliseconds limit = 120s) {
        bool ended = false;
        std::exception_ptr error;
        auto wrapper = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
            ended = true;
        };
        auto running = wrapper();
        EXPECT_TRUE(run([&] { return ended; }, limit)) << "the task did not end";
        return error;
    }

    // The first time the state entered `phase`, if it did.
    std::optional<std::chrono::steady_clock::time_point> enteredAt(ConnectionPhase phase) const {
        for (const auto& s : history)
            if (s.state.phase == phase) return s.at;
        return std::nullopt;
    }
    std::vector<ConnectionPhase> phases() const {
        std::vector<ConnectionPhase> out;
        for (const auto& s : history)
            if (out.empty() || out.back() != s.state.phase) out.push_back(s.state.phase);
        return out;
    }
    std::vector<QString> noticeTexts() const {
        std::vector<QString> out;
        for (const auto& n : shownNotices) out.push_back(n.text);
        return out;
    }
    std::size_t routeConfigCalls() const { return api.backend.callsTo(kXrayManager, "GenerateRouteConnectionConfig").size(); }
    std::string packetTunnelStatus() const {
        for (const auto& c : vpn->saved(system::VpnManagerKind::tunnelProvider))
            return VpnChannel::statusName(vpn->currentStatus(c.identifier));
        return "none";
    }

    QCoro::Task<TcpProbeResult> probeAnswer(std::string host, int) {
        probedHosts.push_back(std::move(host));
        if (!probeReachable) co_return TcpProbeResult{std::nullopt, false};
        co_return TcpProbeResult{std::optional<std::int64_t>(probeLatency), true};
    }

    // A policy that switches `capability` off, with `message` as its text.
    void refuseFeature(const std::string& capability, const std::string& message) {
        api.backend.on<usermanager::GetClientVersionPolicyRequest, usermanager::GetClientVersionPolicyResponse>(
            kUserManager, "GetClientVersionPolicy", [capability, message](const auto&, const auto&) {
                usermanager::GetClientVersionPolicyResponse policy;
                policy.set_success(true);
                policy.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
                policy.set_severity(usermanager::CLIENT_VERSION_POLICY_SEVERITY_INFO);
                policy.add_features_disabled(capability);
                policy.set_body(message);
                policy.set_cache_ttl_seconds(60);
                return policy;
            });
    }

    // The API pieces of ApiFixture, kept as a member: this fixture is a VpnChannelTest.
    struct Api : ApiFixture {
        using ApiFixture::backend;
        using ApiFixture::client;
        using ApiFixture::preferences;
        using ApiFixture::storeTokens;
        void SetUpApi() { ApiFixture::SetUp(); }
        void TearDownApi() { ApiFixture::TearDown(); }
        void TestBody() override {}
    } api;

    AppLanguage language = AppLanguage::en;
    std::shared_ptr<HangingProcessRunner> processes = std::make_shared<HangingProcessRunner>();
    // Set before SetUp: XrayService runs its programs with this instead of `processes`.
    std::shared_ptr<ProcessRunner> realProcesses;
    std::shared_ptr<FixedHostResolver> hosts = std::make_shared<FixedHostResolver>();
    std::shared_ptr<RecordingPreferenceStore> preferences;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<XrayService> xray;
    std::unique_ptr<XrayConnectionService> xrayFacade;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<ClientVersionPolicyService> policy;
    std::unique_ptr<ServerService> servers;
    std::unique_ptr<RouteConnectionConfigService> routes;
    std::unique_ptr<ConnectionHealthMonitor> health;
    std::unique_ptr<TrafficStatsMonitor> traffic;
    BroadcastStream<std::string> deepLinks;
    std::shared_ptr<HomeSheetRecorder> sheets = std::make_shared<HomeSheetRecorder>();
    std::function<QCoro::Task<>(bool)> stopVpn;
    // Changes createState's dependencies before the state is made.
    std::function<void(HomePageDependencies&)> adjustDependencies;
    std::int64_t probeLatency = 42;
    bool probeReachable = true;
    std::vector<std::string> probedHosts;

    std::unique_ptr<HomePageState> state;
    Subscription seen;
    Subscription notices;
    std::vector<SeenState> history;
    std::vector<HomeNotice> shownNotices;
};

}  // namespace zelvo::testing
