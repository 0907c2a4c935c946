// The home screen's state and the client's connection controller. It decides whether a connection
// may start, runs the connect and disconnect sequences against XrayService, keeps its connection
// state in line with the native VPN status, loads the locations and measures their latencies, turns
// failures into user texts, hands automatic reconnection to AutoReconnectScheduler, and reacts to
// account-status changes and deep links. It lives while the home screen is shown; its destruction is
// the screen's disposal. Everything runs on the UI thread; overlapping requests are kept apart by
// flags (`busy`, one status sync, one dialog, one plans sheet), never queued.
//
// The view binds to the observables below and calls the operations; it owns no logic of its own.
// Notices are published as state (notice()) and the view shows them; the other-VPN dialog and the
// sheets go through HomeSheets.
//
//   auto state = HomePageState::create(AppContext::current(), sheets);
//   state->initState();            // once the view holds it
//   auto subscription = state->connection().subscribe([&](const HomeConnectionState& s) { ... });
//   spawn(state->toggleConnection(), "HomePage.toggle");
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/auth_gate_status.h"
#include "app/account/snapshot/subscription_plan.h"
#include "app/connection/home/connection_state_machine.h"
#include "app/connection/home/home_notice.h"
#include "app/connection/home/home_sheets.h"
#include "app/connection/locations/server_entry.h"
#include "app/connection/route/route_config_cache.h"
#include "app/routing/app_bypass_mode.h"
#include "app/routing/apps/installed_app_discovery.h"
#include "app/support/tcp_reachability_probe.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/alive_guard.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/observable.h"
#include "engine/async/scheduler.h"
#include "engine/async/subscription.h"

namespace zelvo {

class AccountStore;
class AutoReconnectScheduler;
class Clock;
class ClientVersionPolicyService;
class ConnectionHealthMonitor;
class RouteConnectionConfigService;
class ServerService;
class SettingsStore;
class TrafficStatsMonitor;
class UnstableConnectionNotice;
class XrayService;
struct AppContext;

// The locations as the home screen shows them; published in one update.
struct HomeLocations {
    std::vector<ServerEntry> servers;
    std::optional<ServerEntry> selected;
    bool loading = true;

    bool operator==(const HomeLocations&) const = default;
};

// The installed applications the home screen knows (one per identifier ignoring case, never
// shrinking while the screen lives) and whether a listing has been merged into them; published in one
// update.
struct HomeInstalledApps {
    std::vector<InstalledApp> knownApps;
    bool appsLoaded = false;
    // The full list is being loaded (loadInstalledApps).
    bool appsLoading = false;

    bool operator==(const HomeInstalledApps&) const = default;
};

// The user's routing choices as the home screen holds them while it is shown; published in one update.
// They are loaded from the stored keys at start and written back by each handler: a VPN start reads
// the stored keys, never these. The sets are insertion-ordered vectors.
struct HomeRoutingSettings {
    std::vector<std::string> bypassCountries;   // two-letter codes, as stored
    std::vector<std::string> bypassDomains;     // as entered, not validated
    std::vector<std::string> bypassIpRules;     // as entered, not validated
    std::vector<std::string> bypassServiceIds;  // ids of built-in services
    std::vector<std::string> selectedAppIds;    // in stored order, not validated
    AppBypassMode appBypassMode = AppBypassMode::disabled;

    bool operator==(const HomeRoutingSettings&) const = default;
};

// Which sections of the apps-and-websites card are open; both start closed with each screen.
struct HomeRoutingSections {
    bool directSectionExpanded = false;
    bool appSectionExpanded = false;

    bool operator==(const HomeRoutingSections&) const = default;
};

struct HomePageDependencies {
    XrayService& xray;
    AccountStore& account;
    ClientVersionPolicyService& policy;
    SettingsStore& settings;
    ServerService& servers;
    RouteConnectionConfigService& routeConfigs;
    ConnectionHealthMonitor& health;
    TrafficStatsMonitor& traffic;
    // The deep links of push notifications and the system.
    BroadcastStream<std::string>& deepLinks;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    HomeSheets sheets;
    // The texts of the language in effect (notes, notices, errors).
    std::function<const AppLocalizations&()> texts = currentAppLocalizations;
    // The reachability probe behind the latencies.
    std::function<QCoro::Task<TcpProbeResult>(std::string host, int port)> probe = probeTcpReachability;
    // How the engine is stopped; empty: XrayService::stopNativeVpn.
    std::function<QCoro::Task<>(bool userInitiated)> stopVpn = {};
    // The installed-application discovery; empty: the running app's (InstalledAppDiscovery::defaultsFor).
    std::shared_ptr<const InstalledAppDiscovery> appDiscovery = nullptr;
};

class HomePageState {
public:
    // Limits and times of the sequences.
    static constexpr std::chrono::milliseconds kConfigTimeout{25000};
    static constexpr std::chrono::milliseconds kStartTimeout{45000};
    static constexpr std::chrono::milliseconds kConnectMinimumVisible{450};
    static constexpr std::chrono::milliseconds kDisconnectMinimumVisible{900};
    static constexpr std::chrono::milliseconds kTickerPeriod{1000};
    // How often the native status is checked while a connection is up, shown or hidden.
    static constexpr std::chrono::milliseconds kStatusSyncPeriod{5000};
    static constexpr std::chrono::milliseconds kNoticeRepeatWindow{20000};
    static constexpr std::chrono::milliseconds kCrashNoticeWindow{20000};
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    // The channel bonus's notices and those of a plan paid from the balance.
    static constexpr std::chrono::milliseconds kBonusNoticeDuration{3000};
    static constexpr std::chrono::milliseconds kBalanceNoticeDuration{2000};
    static constexpr std::chrono::milliseconds kCrashNoticeDuration{6000};
    static constexpr std::chrono::milliseconds kLatencyConfigTimeout{8000};
    static constexpr std::chrono::milliseconds kSelectedLatencyConfigTimeout{6000};
    // How long the restart after a routing change waits for the engine to stop.
    static constexpr std::chrono::milliseconds kRoutingRestartStopTimeout{12000};
    // How long an application whose icon did not load is given none without asking again. The card is
    // rebuilt every second while connected; without this pause each rebuild would ask the program
    // again (8 s each) for every application that has no icon.
    static constexpr std::chrono::milliseconds kIconRetryPause{30000};

    static constexpr const char* kVpnFeature = "vpn_connection_v1";
    static constexpr const char* kPaymentFeature = "payment_v1";

    // A state over the app's process-wide services (XrayService, AccountStore, the monitors, ...).
    static std::unique_ptr<HomePageState> create(AppContext& context, HomeSheets sheets);

    explicit HomePageState(HomePageDependencies dependencies);
    // The disposal: ticker, pending reconnect, subscriptions and listeners, traffic statistics. The
    // tunnel is not touched.
    ~HomePageState();
    HomePageState(const HomePageState&) = delete;
    HomePageState& operator=(const HomePageState&) = delete;

    // Loads, listeners and subscriptions; the forced status sync follows on the next turn of the
    // event loop (after the first frame).
    void initState();

    // ---- what the view shows -------------------------------------------------------------------
    ObservableView<HomeConnectionState> connection() const { return machine_.view(); }
    const HomeConnectionState& connectionState() const { return machine_.state(); }
    bool connected() const { return machine_.state().connected; }
    bool busy() const { return machine_.state().busy; }
    bool disconnecting() const { return machine_.state().disconnecting; }
    // The status note in the language in effect.
    QString statusNote() const { return statusNoteText(machine_.state().statusNote, texts()); }

    ObservableView<HomeLocations> locations() const { return locations_.view(); }
    bool serversLoading() const { return locations_.value().loading; }
    const std::vector<ServerEntry>& servers() const { return locations_.value().servers; }
    const std::optional<ServerEntry>& selectedServer() const { return locations_.value().selected; }

    ObservableView<int> connectedSeconds() const { return connectedSeconds_.view(); }
    ObservableView<bool> autoReconnectEnabled() const { return autoReconnectEnabled_.view(); }
    ObservableView<bool> connectionUnstable() const { return connectionUnstable_.view(); }
    // The last notice; the view shows each new one (a new serial) as a snack bar.
    ObservableView<std::optional<HomeNotice>> notice() const { return notice_.view(); }
    // Set (to a new number each time) when the health monitor found the connection degraded while
    // the VPN is still up: the view shows the unstable-connection banner again.
    ObservableView<std::optional<std::uint64_t>> unstableBanner() const { return unstableBanner_.view(); }
    ConnectionHealthMonitor& healthMonitor() { return deps_.health; }
    TrafficStatsMonitor& trafficStats() { return deps_.traffic; }

    bool userDisconnected() const { return userDisconnected_; }
    bool conflictDialogOpen() const { return conflictDialogOpen_; }
    bool plansSheetOpen() const { return plansSheetOpen_; }
    bool accountCheckRunning() const { return accountCheckRunning_; }
    bool statusSyncRunning() const { return statusSyncRunning_; }
    bool tickerRunning() const { return connectedTicker_.has_value(); }
    bool statusSyncScheduled() const { return statusSyncTimer_.has_value(); }
    int latencyRequestCounter() const { return latencyRequestCounter_; }
    RouteConfigCache& routeConfigCache() { return routeConfigCache_; }
    AutoReconnectScheduler& autoReconnect() { return *autoReconnect_; }

    // ---- operations ----------------------------------------------------------------------------
    // A connect: failures of the attempt are handled inside; a failing feature gate or account
    // refresh reaches the caller. A request while busy is dropped.
    QCoro::Task<> connect(bool isAutoReconnect = false);
    // A user disconnect: the state ends Disconnected; a failed engine stop is shown as an error
    // notice. A request while busy is dropped.
    QCoro::Task<> disconnect();
    // The connect button.
    QCoro::Task<> toggleConnection();
    // Aligns the state with the native status. Never fails.
    QCoro::Task<> syncNativeStatus(bool force = false);
    QCoro::Task<> loadServers(bool showError = true);
    QCoro::Task<> measureLatencies(std::vector<ServerEntry> entries);
    QCoro::Task<> measureSelectedLatency();
    // A location chosen in the location chooser.
    void selectServer(const ServerEntry& entry);
    void applyServerLatency(std::int64_t serverId, std::optional<int> latencyMs);
    QCoro::Task<bool> checkFeatureEnabled(std::string feature, QString fallbackText, bool showMessage = true);
    QCoro::Task<bool> ensureAccountReady(bool isAutoReconnect);
    // The plans sheet with the error haptic, unless one is open already.
    QCoro::Task<> openPlansSheet();
    // The plans sheet: the account's plans priced above 0 (loading while there are none) and its bonus
    // flag; while it is open the fresh plan list and (signed in) the bonus status are loaded into it.
    QCoro::Task<> showPlansSheet();
    // A plan chosen in the plans sheet: the feature gate, the payment methods and the balance, the
    // payment sheet, and after it the account's refresh.
    QCoro::Task<> openPlanPayment(SubscriptionPlan plan);
    // Closes the sheet on top, says Telegram is needed and opens the profile with its account security;
    // merges the security status once the profile is closed.
    QCoro::Task<> openTelegramLinking();
    // The channel bonus for a Telegram-linked account, with its 3 s notices; true when granted or
    // already issued.
    QCoro::Task<bool> claimChannelBonus();
    // The plan paid from the balance, with its 2 s notices; true when paid.
    QCoro::Task<bool> paySubscriptionFromBalance(SubscriptionPlan plan);
    // The error notice "Link or sign in with Telegram first." for 3 s.
    void showTelegramRequired();
    // The values the open plans sheet shows; null while none is open.
    const PlansSheetSource& plansSheetValues() const { return plansSheetValues_; }
    void showSnack(const QString& text, bool isError = false, std::chrono::milliseconds duration = kNoticeDuration);
    QString connectErrorText(const std::exception_ptr& error) const;
    QCoro::Task<> waitMinimumVisible(std::chrono::steady_clock::time_point startedAt,
                                     std::chrono::milliseconds minimum);
    void startConnectedTicker();
    void stopConnectedTicker();
    void cancelAutoReconnect();
    QCoro::Task<> scheduleAutoReconnect(std::string reason);
    QCoro::Task<> showVpnConflictDialog(std::exception_ptr error);
    QCoro::Task<TunnelConfig> prepareConnectionConfig(const ServerEntry& entry);
    QCoro::Task<> persistLastSuccessfulServer(const ServerEntry& entry);
    void startHealthMonitor(std::string host, int port);
    void stopHealthMonitor();
    void startTrafficStats();
    void stopTrafficStats();
    // The connected ticker counts the session's seconds; beside it, while the ticker is wanted (a
    // connection is up), the native status is synced every kStatusSyncPeriod, shown or hidden, so a
    // tunnel that fell while the window was closed is found and its reconnection scheduled.
    // Whether the screen is seen (true until told otherwise). Hidden, the connected ticker and the
    // traffic statistics stop (the status sync goes on); shown again, the session time catches up
    // with the seconds that passed and the statistics start afresh.
    void setShown(bool shown);
    QCoro::Task<> onConnectionDropped();
    // Hooks that do nothing: after a location choice or a list load, and after routing settings are saved.
    void onSelectedServerChanged(const std::optional<ServerEntry>& entry);
    void notifyRoutingSettingsSaved();

    // ---- installed applications ----
    ObservableView<HomeInstalledApps> installedApps() const { return installedApps_.view(); }
    const std::vector<InstalledApp>& knownApps() const { return installedApps_.value().knownApps; }
    bool appsLoaded() const { return installedApps_.value().appsLoaded; }
    bool appsLoading() const { return installedApps_.value().appsLoading; }
    // The selected application identifiers, in stored order.
    const std::vector<std::string>& selectedAppIds() const { return routing_.value().selectedAppIds; }
    void setSelectedAppIds(std::vector<std::string> ids);
    // Once per screen: every macOS application joins knownApps and appsLoaded is set, in one update.
    // Does nothing while a load runs or once a listing was merged; a failure only clears appsLoading,
    // so a later call tries again.
    QCoro::Task<> loadInstalledApps();
    // One page of the macOS applications for the picker; while the screen lives its applications
    // join knownApps and appsLoaded is set, in one update. Page 1 of a blank query also offers the
    // selected applications the listing did not find (withSelectedApps); `total` stays the listing's.
    // Failures of the listing reach the caller.
    QCoro::Task<InstalledAppPage> loadInstalledAppsPage(int page = 1, std::string query = {});
    // The known records in their order, then each incoming one whose identifier (ignoring case) is new;
    // a known record is never replaced.
    static std::vector<InstalledApp> mergeKnownApps(const std::vector<InstalledApp>& known,
                                                    const std::vector<InstalledApp>& incoming);
    // `apps` (one per identifier ignoring case), then a placeholder for each selected identifier not
    // among them: named as the known application of that identifier, else by the identifier.
    std::vector<InstalledApp> withSelectedApps(const std::vector<InstalledApp>& apps) const;
    std::shared_ptr<const InstalledAppDiscovery> appDiscovery();

    // ---- routing choices ----
    ObservableView<HomeRoutingSettings> routingSettings() const { return routing_.view(); }
    const HomeRoutingSettings& routing() const { return routing_.value(); }
    // The loaders of the screen's start (initState starts all three). Each applies its result in one
    // update while the screen lives; failures of the first two reach the caller.
    QCoro::Task<> loadBypassExceptions();
    QCoro::Task<> loadAppBypassSettings();
    // The handlers of the routing controls. Each updates the state, writes its keys and waits for them
    // (editExceptions writes first and updates after), then runs restartVpnForRoutingChange. A failed
    // write is told in an error notice, the choices are read back from the store (so the card shows
    // what the next connection will use) and the restart is skipped.
    // The applications chosen in the picker; a disabled mode becomes bypassSelected.
    QCoro::Task<> applySelectedApps(std::vector<std::string> chosen);
    // Drops the entries exactly equal to `id`; the mode stays.
    QCoro::Task<> removeSelectedApp(std::string id);
    // Disabled goes through setPerAppRoutingEnabled(false).
    QCoro::Task<> setAppBypassMode(AppBypassMode mode);
    // Refused with an error notice while connected. On keeps a chosen mode (bypassSelected when none);
    // off keeps the selection.
    QCoro::Task<> setPerAppRoutingEnabled(bool enabled);
    // Adds the country at the end or removes it; ignored while connected.
    QCoro::Task<> toggleDirectRegion(std::string code);
    // Opens the exceptions sheet on copies of the choices; a Save is stored and applied, a dismissal
    // changes nothing.
    QCoro::Task<> editExceptions();
    // Applies stored routing changes to a running tunnel: only while connected, not busy and with a
    // location, it stops the tunnel (waiting kRoutingRestartStopTimeout at most) and connects again as
    // an automatic reconnect, which reads the stored keys.
    QCoro::Task<> restartVpnForRoutingChange();

    // ---- the apps-and-websites card ----
    ObservableView<HomeRoutingSections> routingSections() const { return sections_.view(); }
    void toggleDirectSection();
    void toggleAppSection();
    // The subtitle of "Open directly": the services, the countries, then the counts of the stored
    // domain and IP rules (valid or not), the first three after "Direct: " and " +N" for the rest.
    QString directRoutingSummary() const;
    // The subtitle of "VPN by app": off, the count of apps in their mode, or the mode without apps.
    QString appRoutingSummary() const;
    // What stands in place of the application list while nothing is selected.
    QString appRoutingHint() const;
    // The known application with this identifier ignoring case (a lookup in a map), if any.
    const InstalledApp* knownApp(const std::string& id) const;
    // An application's icon: the cached bytes, else its own bytes (cached), else the one load under
    // way for it, else a new load whose bytes are cached. A load that brings nothing is forgotten, and
    // for kIconRetryPause the icon is given as none without a new load.
    IconFuture appIconFuture(const InstalledApp& app);
    bool iconLoadPending(const std::string& id) const { return pendingIconLoads_.contains(lowerCased(id)); }
    // chooseApps runs: the list is loading, the picker is open or its choice is being applied.
    bool choosingApps() const { return choosingApps_; }
    // Loads the first page of applications and opens the picker on it; the chosen identifiers go
    // through applySelectedApps. A listing that fails or finds nothing is told in an error notice.
    QCoro::Task<> chooseApps();

    // ---- listeners -----------------------------------------------------------------------------
    QCoro::Task<> onConnectionStateChanged(bool isConnected);
    void onUserStop();
    void onCrash();
    void onAccountStatusChanged();
    void onDeepLink(const std::string& link);
    void onAutoReconnectSettingChanged(bool enabled);
    QCoro::Task<> loadAutoReconnectSetting();

private:
    const AppLocalizations& texts() const { return deps_.texts(); }
    void transition(ConnectionInput input, std::string_view reason);
    void publishNotice(QString text, HomeNotice::Kind kind, std::chrono::milliseconds duration, bool replacesVisible);
    void publishServers(std::vector<ServerEntry> servers);
    QCoro::Task<> connectAttempt(bool isAutoReconnect, ServerEntry selection,
                                 std::chrono::steady_clock::time_point startedAt);
    QCoro::Task<> handleConnectFailure(bool isAutoReconnect, std::exception_ptr error,
                                       std::chrono::steady_clock::time_point startedAt);
    QCoro::Task<ServerEntry> measureOne(ServerEntry entry);
    bool userStopped() const;
    // The security status merged from the account; Telegram linked there or signed in with Telegram.
    bool telegramLinkedNow();
    // Re-reads the account's security status when the frame gave a way to; whether Telegram is linked.
    bool syncAccountSecurity();
    QCoro::Task<> loadPlansForSheet(PlansSheetSource values);
    QCoro::Task<> loadRewardForSheet(PlansSheetSource values);
    // Changes the values of the plans sheet that shows `values`, if it is still the open one.
    void updatePlansSheet(const PlansSheetSource& values, const std::function<void(PlansSheetValues&)>& change);
    // Connected, not in a sequence and not stopped by the user: a drop nobody asked for.
    bool droppedUnasked() const;
    void runConnectedTicker(std::chrono::milliseconds firstTick);
    // Waits for the writes of a routing handler; true when all went through. Otherwise the user is
    // told and the choices are read back from the store.
    QCoro::Task<bool> storeRoutingChoices(std::vector<QCoro::Task<>> writes);
    QCoro::Task<bool> storeRoutingChoices(QCoro::Task<> write);
    // Adds `seconds` to the session time.
    void countSeconds(int seconds);

    HomePageDependencies deps_;
    ConnectionStateMachine machine_;
    Observable<HomeLocations> locations_;
    Observable<int> connectedSeconds_{0};
    Observable<bool> autoReconnectEnabled_{false};
    Observable<bool> connectionUnstable_{false};
    Observable<std::optional<HomeNotice>> notice_;
    Observable<std::optional<std::uint64_t>> unstableBanner_;
    std::uint64_t noticeSerial_ = 0;

    Subscription connectionStateSubscription_;
    Subscription userStopSubscription_;
    Subscription crashSubscription_;
    Subscription deepLinkSubscription_;
    Subscription settingsListener_;
    Subscription accountStatusListener_;
    Subscription healthDegradedListener_;

    std::optional<TimerId> connectedTicker_;
    std::optional<TimerId> statusSyncTimer_;  // runs while tickerWanted_, whether shown or not
    bool shown_ = true;
    bool tickerWanted_ = false;   // started and not stopped (it may be paused while hidden)
    bool trafficWanted_ = false;  // likewise the traffic statistics
    std::chrono::steady_clock::time_point countedUpTo_{};  // the moment connectedSeconds stands for
    std::optional<TimerId> firstFrameTimer_;
    std::shared_ptr<AutoReconnectScheduler> autoReconnect_;
    std::shared_ptr<UnstableConnectionNotice> unstableNotice_;
    bool userDisconnected_ = false;
    std::optional<QString> lastNoticeText_;
    std::optional<std::chrono::steady_clock::time_point> lastNoticeAt_;
    std::optional<std::chrono::steady_clock::time_point> lastCrashNoticeAt_;
    bool conflictDialogOpen_ = false;
    bool plansSheetOpen_ = false;
    PlansSheetSource plansSheetValues_;
    bool accountCheckRunning_ = false;
    int latencyRequestCounter_ = 0;
    RouteConfigCache routeConfigCache_;
    bool statusSyncRunning_ = false;
    Observable<HomeInstalledApps> installedApps_;
    Observable<HomeRoutingSettings> routing_;
    Observable<HomeRoutingSections> sections_;
    void publishInstalledApps(HomeInstalledApps next);
    std::unordered_map<std::string, std::size_t> knownAppIndex_;  // lower-cased id -> knownApps index
    std::map<std::string, QByteArray> appIconCache_;
    std::map<std::string, IconFuture> pendingIconLoads_;
    std::map<std::string, std::chrono::steady_clock::time_point> iconMissingSince_;
    bool choosingApps_ = false;
    AliveGuard alive_;
};

// The user text of a connect failure in `texts`' language.
QString connectErrorTextFor(const std::exception_ptr& error, const AppLocalizations& texts);
// The other-VPN dialog's details: the error's text form without a leading "Bad state:" and the blanks
// after it, trimmed.
// For a conflict found by the check: its report in `texts`' language.
QString vpnConflictDetails(const std::exception_ptr& error, const AppLocalizations& texts);
// True for the backend's "subscription required" refusals, in any language of the texts.
bool isSubscriptionRequiredError(const std::exception_ptr& error, const AppLocalizations& texts);

}  // namespace zelvo
