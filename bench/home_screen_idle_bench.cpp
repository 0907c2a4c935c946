// What the idle screens cost, side by side in one run: the process's CPU time over a stretch of wall
// time with the window shown and with it hidden, and the resident memory once the screen is up.
//
//   home_screen_idle_bench [--seconds N] [--only NAME | --case NAME]
//
// N defaults to 10; --only runs the cases whose names start with NAME; --case runs the case named NAME in
// this process (for a profiler); QT_QPA_PLATFORM picks the display.
//
// The cases, each in a window of the main window's size:
//   empty window           a bare frame, the floor;
//   sign-in page           the signed-out page with its mascot;
//   connected home views   the home screen's views fed a connected snapshot, no state behind them;
//   connected program      the home page over its state, connected, with the program's timers: the
//                          session ticker, the status sync (which goes on while the window is hidden:
//                          its hidden figure is the connected program closed to the status-bar menu)
//                          and the traffic readings over the VPN
//                          channel to this machine's adapters (the saved configurations file in a
//                          scratch data folder, getifaddrs), the account and locations from the demo
//                          backend, which runs beside the benchmark as a program of its own on loopback.
// Each case runs in a process of its own (this program again, with --case); its memory is that
// process's: all it holds (most of it the pages of its libraries' files, shared with other programs) and
// its own.
//
// Shown / hidden, % of a core, Release build, offscreen (8-core machine shared with other work, so a
// figure moves by a few tenths from run to run):
//                          before the paced layers   paced layers   kept pictures (medians of 4 × 8 s)
//   empty window           0.03 / 0.02               0.03 / 0.02    0.01 / 0.01
//   sign-in page           2.22 / 0.18               1.37 / 0.16    1.04 / 0.01
//   connected home views  27.62 / 0.04               4.81 / 0.03    1.45 / 0.01
//   connected program     18.32 / 0.24               5.40 / 0.23    1.92 / 0.03
// With the card's status text and session time kept as pictures (4 runs, quiet machine, shown):
// sign-in page 0.99, connected home views 1.33 / 1.88 / 1.88 / 1.98, connected program 2.26 / 2.29 / 2.42 /
// 1.58 % of a core.
// One beat for the clocks of a screen (the stars at 10 pictures a second on every second beat of the
// connected mascot, one repaint and one wake-up a beat instead of one per clock), the rings worked out
// for an eighth of their circle with only their band taken back, the card's small mascot kept per
// step, the card's gradient filled as rectangles and its picture under the button opaque. Medians of 4
// interleaved runs against the build before, shown / hidden, % of a core:
//                          before         after
//   sign-in page           0.91 / 0.01    0.86 / 0.01
//   connected home views   1.60 / 0.00    0.82 / 0.01
//   connected program      1.58 / 0.02    1.17 / 0.03
// (after, each run: home views 0.78, 0.80, 0.89, 0.84; program 1.54, 1.05, 1.13, 1.20); memory of the
// connected program 56.8–57.4 / 10.6–10.8 MiB, as before.
// "Paced layers": the pulse rings drawn by the connect button into a copy of its cached glow, its disk
// cached, a frame repainting only the box the mascot and the rings move in, one clock for the star
// field, and each clock at its motion's pace (mascot 10–30, stars then 15 pictures a second). "Kept
// pictures": the bird's glow and the mascot at each step of its loop drawn once, the rings drawn once
// per frame however often the button is repainted, large pictures copied in bands (no wake-ups of the
// raster engine's thread pool), the narrow card opaque (nothing beneath it repainted), the card's
// chips repainted only when their texts change; the hidden figures without the backend's threads.
//
// Memory of the connected program, all it holds / its own, MiB: 61.4 / 12.6 when the cases shared one
// process and memory was read a second after showing (60.0 run alone). App's code linked as the
// program's libApp.so is (its entry point alone exported, unreached code dropped): about 1 MiB less
// (60.0 → 59.0 alone, interleaved runs). Each case in its own process, read at the end of the shown
// stretch, once every kept picture is drawn, with the mascot's pictures keeping only the part of their
// square the mascot covers (0.77 MB instead of 1.66 MB for the connected loop): 58.1 / 11.7. The card's
// gradient kept as a picture only under the connect button (1.1 MB less): 57.1 / 10.6 (medians of 4
// runs; in the same runs empty window 34.8 / 5.1, sign-in page 44.5 / 8.4, connected home views
// 44.0 / 7.9, and shown 0.01, 0.85, 1.65 and 1.65 % of a core for the four cases).
//
// The status sync on a 5 s timer of its own, shown or hidden, instead of every fifth tick of the
// session ticker that stops while hidden (a drop while the window is closed is found). Debug build,
// offscreen, 3 runs of 10 s each before / after, % of a core: hidden 0.05, 0.09, 0.06 / 0.07, 0.08,
// 0.06; shown 1.66, 1.83, 2.18 / 2.26, 2.21, 2.11 (the machine's load fell between the two sets).
#include <QApplication>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/sign_in/sign_in_page.h"
#include "app/account/sign_in/sign_in_page_state.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/identity/client_identity_provider.h"
#include "app/api/identity/device_identity.h"
#include "app/api/identity/secure_storage.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/connection/engine/xray_service.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/home/ui/home_page.h"
#include "app/connection/home/ui/home_page_view.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/monitors/connection_health_monitor.h"
#include "app/connection/monitors/traffic_stats_monitor.h"
#include "app/connection/route/route_connection_config.h"
#include "app/shell/frame/window_policy.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/qt_scheduler.h"
#include "engine/async/spawn.h"
#include "engine/async/system_clock.h"
#include "engine/channels/engine_messenger.h"
#include "macos/Runner/vpn/vpn_channel.h"
#include "macos/system/services/system_services.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"
#include "macos/system/vpn/vpn_manager.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/test_certificate_authority.h"
#include "tests/app/connection/tunnel_test_settings.h"
#include "testing/system_fakes/host_resolvers.h"
#include "tests/app/connection/xray_test_fakes.h"

namespace zelvo {
namespace {

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The process's resident memory in MiB.
// A figure of the process's memory from /proc/self/status, in MiB: "VmRSS:" all it holds in memory,
// "RssAnon:" its own (heap, stacks, pictures), without the pages of its libraries' files, which the
// system shares with other programs and can drop.
double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::stod(line.substr(length)) / 1024.0;
    return 0;
}

// Runs the event loop for `ms` of wall time and gives the CPU time it took.
double cpuOver(int ms) {
    const double before = cpuMilliseconds();
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuMilliseconds() - before;
}

// Runs the event loop until `done` holds, at most `limitMs` of wall time. Gives whether it held.
bool runUntil(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (done()) return true;
        cpuOver(20);
    }
    return done();
}

QWidget* framed(QWidget* view) {
    auto* frame = new QWidget;
    applyAppTheme(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    if (view) layout->addWidget(view);
    AppLocalizations::provide(frame, AppLanguage::en);
    frame->resize(static_cast<int>(kMainWindowSize.width), static_cast<int>(kMainWindowSize.height));
    return frame;
}

ServerEntry frankfurt() {
    ServerEntry entry;
    entry.id = 1;
    entry.name = "Frankfurt";
    entry.code = "DE";
    entry.latencyMs = 42;
    return entry;
}

QWidget* connectedHomeViews(std::shared_ptr<Scheduler> scheduler) {
    auto* page = new HomePageView(std::move(scheduler));
    HomeViewInputs inputs;
    inputs.servers = {frankfurt()};
    inputs.selected = frankfurt();
    inputs.connected = true;
    inputs.connectedSeconds = 3600;
    inputs.trafficPlan.planMode = "ZELVO_5G";
    inputs.trafficPlan.trafficBalanceBytes = 20LL * 1073741824;
    page->setInputs(inputs);
    return framed(new HomeShell(page));
}

// An API client against a fake backend of its own with the demo data, signed in as the demo account
// when `signedIn`, and the stores over it.
// The demo backend as a program of its own beside this one, as the real backend runs elsewhere: its
// threads and memory are not counted as the client's.
class DemoBackendProcess {
public:
    explicit DemoBackendProcess(const QString& folder) {
        QDir().mkpath(folder);
        const QString ca = folder + "/ca.pem";
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QCoreApplication::applicationDirPath() + "/zelvo-demo-backend", {"--ca-file", ca});
        QDeadlineTimer deadline(20000);
        const QByteArray prefix = "listening on 127.0.0.1:";
        while (port_ == 0 && !deadline.hasExpired() && process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(prefix)) port_ = line.mid(prefix.size()).toInt();
            }
        }
        QFile file(ca);
        if (port_ == 0 || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "the demo backend did not start beside the benchmark\n");
            std::exit(1);
        }
        trustRoots_ = file.readAll().toStdString();
    }
    ~DemoBackendProcess() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
    }
    GrpcEndpoint endpoint() const { return {"127.0.0.1", port_, testing::kTestApiAuthority, trustRoots_}; }

private:
    QProcess process_;
    int port_ = 0;
    std::string trustRoots_;
};

class Backend {
public:
    Backend(const QString& folder, std::shared_ptr<Clock> clock, bool signedIn)
        : backend_(folder), preferences_(std::make_shared<QSettingsPreferenceStore>(folder + "/prefs.ini")) {
        SecureStorage storage(secure_, preferences_);
        client_ = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                              ClientIdentityProvider(storage, "direct"), backend_.endpoint());
        if (signedIn) {
            for (const auto& [key, value] : {std::pair{kAccessTokenKey, testing::kDemoAccessToken},
                                             std::pair{kRefreshTokenKey, testing::kDemoRefreshToken},
                                             std::pair{kUserIdKey, testing::kDemoUserId}})
                spawn(secure_->write(key, value), "bench.storeToken");
        }
        settings_ = std::make_unique<SettingsStore>(preferences_);
        appearance_ = std::make_unique<AppearanceController>(*settings_, [] { return std::vector<std::string>{"en"}; });
        xrayFacade_ = std::make_unique<XrayConnectionService>(*client_);
        account_ = std::make_unique<AccountStore>(AccountStoreDependencies{*client_, *xrayFacade_, preferences_, clock, {}});
        policy_ = std::make_unique<ClientVersionPolicyService>(*client_, *appearance_, clock);
    }

    ApiClient& client() { return *client_; }
    SettingsStore& settings() { return *settings_; }
    AppearanceController& appearance() { return *appearance_; }
    AccountStore& account() { return *account_; }
    ClientVersionPolicyService& policy() { return *policy_; }

private:
    DemoBackendProcess backend_;
    std::shared_ptr<InMemorySecureStore> secure_ = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<PreferenceStore> preferences_;
    std::unique_ptr<ApiClient> client_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<AppearanceController> appearance_;
    std::unique_ptr<XrayConnectionService> xrayFacade_;
    std::unique_ptr<AccountStore> account_;
    std::unique_ptr<ClientVersionPolicyService> policy_;
};

// The signed-out sign-in page, its mascot on the real clock.
class SignedOut {
public:
    SignedOut(const QString& folder, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Clock> clock)
        : backend_(folder, clock, false) {
        auto* state = new SignInPageState(SignInPageDependencies{backend_.account(), RecoveryPhraseGenerator(), scheduler,
                                                                 clock, {}, {}, {}, {}, {}});
        window_.reset(framed(new SignInPage(state, SignInPageViewDependencies{backend_.appearance(), nullptr})));
    }
    QWidget* window() const { return window_.get(); }

private:
    Backend backend_;
    std::unique_ptr<QWidget> window_;
};

// The connected home page over its state and the program's VPN channel on this machine's adapters.
class ConnectedProgram {
public:
    ConnectedProgram(const QString& folder, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Clock> clock)
        : services_(system::SystemServices::forThisMachine(scheduler, QCoreApplication::applicationFilePath().toStdString())),
          channel_(std::make_unique<VpnChannel>(*services_, scheduler)),
          backend_(folder, clock, true) {
        channel_->setup(messengers_.hostSide());
        XrayService::Dependencies d;
        d.messenger = messengers_.appSide();
        d.scheduler = scheduler;
        d.clock = clock;
        d.settings = &backend_.settings();
        d.tunnel = testing::testTunnelSettings();
        d.hostResolver = std::make_shared<testing::FixedHostResolver>();
        d.processes = std::make_shared<testing::CannedProcessRunner>();
        d.internetProbe = std::make_shared<testing::ScriptedInternetProbe>();
        xray_ = std::make_unique<XrayService>(std::move(d));
        servers_ = std::make_unique<ServerService>(backend_.client(), [] { return std::vector<ServerMap>(); }, testing::testTunnelSettings());
        routes_ = std::make_unique<RouteConnectionConfigService>(backend_.client(), testing::testTunnelSettings());
        const auto reachable = [](std::string, int) -> QCoro::Task<TcpProbeResult> { co_return TcpProbeResult{42, true}; };
        health_ = std::make_unique<ConnectionHealthMonitor>(
            ConnectionHealthMonitor::Dependencies{scheduler, reachable, "api.example.org", 443});
        traffic_ = std::make_unique<TrafficStatsMonitor>(TrafficStatsMonitor::Dependencies{scheduler, clock, messengers_.appSide(), {}});
        scheduler_ = scheduler;
        clock_ = clock;
    }

    // Signs in, brings the tunnel up and opens the page; false when a step did not finish.
    bool open() {
        spawn(backend_.account().restoreSession(), "bench.restoreSession");
        if (!runUntil([&] { return backend_.account().status().value() == AuthGateStatus::authorized; }, 15000)) return false;
        // The tunnel is up when the window opens, as after a restart of the program.
        auto manager = system::VpnManager::create(services_->vpn, system::VpnManagerKind::tunnelProvider);
        auto protocol = std::make_shared<system::TunnelProviderProtocol>();
        protocol->providerBundleIdentifier = VpnChannel::kPacketTunnelBundleIdentifier;
        protocol->serverAddress = "127.0.0.1";
        manager->setProtocolConfiguration(protocol);
        manager->setEnabled(true);
        bool saved = false;
        manager->saveToPreferences([&](auto) { saved = true; });
        if (!runUntil([&] { return saved; }, 5000)) return false;
        manager->connection().startVPNTunnel();
        if (!runUntil([&] { return manager->connection().status() == system::vpn_status::connected; }, 5000)) return false;

        HomePageDependencies d{
            .xray = *xray_,
            .account = backend_.account(),
            .policy = backend_.policy(),
            .settings = backend_.settings(),
            .servers = *servers_,
            .routeConfigs = *routes_,
            .health = *health_,
            .traffic = *traffic_,
            .deepLinks = deepLinks_,
            .scheduler = scheduler_,
            .clock = clock_,
            .sheets = {},
            .probe = [](std::string, int) -> QCoro::Task<TcpProbeResult> { co_return TcpProbeResult{42, true}; },
        };
        page_ = new HomePage(std::make_unique<HomePageState>(std::move(d)), backend_.account().trafficPlan(), scheduler_);
        window_.reset(framed(page_));
        window_->show();
        return runUntil([&] { return page_->state().connected() && !page_->state().serversLoading(); }, 15000);
    }
    QWidget* window() const { return window_.get(); }

private:
    std::shared_ptr<system::SystemServices> services_;
    EngineMessenger messengers_;
    std::unique_ptr<VpnChannel> channel_;
    Backend backend_;
    std::unique_ptr<XrayService> xray_;
    std::unique_ptr<ServerService> servers_;
    std::unique_ptr<RouteConnectionConfigService> routes_;
    std::unique_ptr<ConnectionHealthMonitor> health_;
    std::unique_ptr<TrafficStatsMonitor> traffic_;
    BroadcastStream<std::string> deepLinks_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<Clock> clock_;
    HomePage* page_ = nullptr;
    std::unique_ptr<QWidget> window_;  // last: goes first
};

void measure(const char* name, QWidget* window, int seconds) {
    window->show();
    cpuOver(1000);  // the first frames and the stars' delays
    const double shown = cpuOver(seconds * 1000);
    // At the end of the shown stretch: by then every picture the screen keeps has been drawn.
    const double resident = statusMiB("VmRSS:");
    const double own = statusMiB("RssAnon:");
    window->hide();
    cpuOver(1000);
    const double hidden = cpuOver(seconds * 1000);
    const double wall = seconds * 1000.0;
    std::printf("%-22s shown: %8.1f ms CPU (%5.2f %% of a core)   hidden: %8.1f ms CPU (%5.2f %% of a core)   "
                "memory: %6.1f MiB (own %5.1f MiB)\n",
                name, shown, 100 * shown / wall, hidden, 100 * hidden / wall, resident, own);
    std::fflush(stdout);
}

}  // namespace
}  // namespace zelvo

// The cases in the order they are printed.
constexpr const char* kCases[] = {"empty window", "sign-in page", "connected home views", "connected program"};

// Runs one case in this process and prints its line; false when the case did not come up.
bool runCase(const std::string& name, const QString& folder, int seconds) {
    auto scheduler = std::make_shared<zelvo::QtScheduler>();
    auto clock = std::make_shared<zelvo::SystemClock>();
    if (name == "empty window") {
        std::unique_ptr<QWidget> empty(zelvo::framed(nullptr));
        zelvo::measure("empty window", empty.get(), seconds);
    } else if (name == "sign-in page") {
        zelvo::SignedOut signIn(folder + "/sign-in", scheduler, clock);
        zelvo::measure("sign-in page", signIn.window(), seconds);
    } else if (name == "connected home views") {
        std::unique_ptr<QWidget> home(zelvo::connectedHomeViews(scheduler));
        zelvo::measure("connected home views", home.get(), seconds);
    } else if (name == "connected program") {
        zelvo::ConnectedProgram program(folder + "/program", scheduler, clock);
        if (!program.open()) {
            std::fprintf(stderr, "the connected program did not come up\n");
            return false;
        }
        zelvo::measure("connected program", program.window(), seconds);
    } else {
        std::fprintf(stderr, "no case named \"%s\"\n", name.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    int seconds = 10;
    std::string only;
    std::string oneCase;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) oneCase = argv[++i];
    }
    // The saved VPN configurations and the settings go to a scratch folder, never the user's own.
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    QApplication app(argc, argv);
    if (!oneCase.empty()) return runCase(oneCase, scratch.path(), seconds) ? 0 : 1;

    std::printf("idle CPU over %d s, window %gx%g, platform %s\n", seconds, zelvo::kMainWindowSize.width,
                zelvo::kMainWindowSize.height, qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    // Each case in a process of its own: its memory is what that screen holds, not also what the cases
    // before it left behind.
    for (const char* name : kCases) {
        if (!only.empty() && std::string(name).rfind(only, 0) != 0) continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--case", name, "--seconds", QString::number(seconds)});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "the case \"%s\" failed\n", name);
            return 1;
        }
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
