/*
 * Drives the home screen: presses, engine events, account changes and timers become transitions of
 * one connection state, beside the locations, applications, routing choices and notices that the
 * view shows. connect passes its checks, marks the state busy and hands over to connectAttempt,
 * whose failure goes to handleConnectFailure; busy keeps a second sequence out until a closing
 * transition. The engine's events, the status sync and the health monitor can each find the tunnel
 * down, and they ask droppedUnasked before their own transition changes the answer. Routing
 * changes are stored and then applied by restarting the tunnel. Coroutines here can outlive the
 * screen, so those that use members after a wait take a token of alive_ first and check it
 * afterwards.
 */
#include "app/connection/home/home_page_state.h"

#include <algorithm>
#include <set>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/policy/client_version_refusal.h"
#include "app/account/store/account_store.h"
#include "app/api/errors/payment_errors.h"
#include "app/billing/payments/billing_predicates.h"
#include "app/billing/plans/plan_names.h"
#include "app/billing/plans/plan_offer.h"
#include "app/billing/plans/plans_notices.h"
#include "app/billing/purchases/balance_purchase_answers.h"
#include "app/connection/conflict/vpn_conflict_exception.h"
#include "app/connection/engine/vpn_start_errors.h"
#include "app/connection/engine/xray_service.h"
#include "app/connection/home/home_texts.h"
#include "app/connection/home/routing_card_texts.h"
#include "app/connection/locations/last_successful_server.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/monitors/auto_reconnect_scheduler.h"
#include "app/connection/monitors/connection_health_monitor.h"
#include "app/connection/monitors/traffic_stats_monitor.h"
#include "app/connection/monitors/unstable_connection_notice.h"
#include "app/connection/route/route_connection_config.h"
#include "app/connection/routes/routing_choices.h"
#include "app/connection/tunnel/proxy_endpoint.h"
#include "app/shell/services/haptics.h"
#include "app/shell/services/push/push_notification_service.h"
#include "app/routing/app_bypass_rules.h"
#include "app/routing/bypass_service.h"
#include "app/routing/routing_settings.h"
#include "app/shell/settings/settings_store.h"
#include "engine/async/clock.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/async/with_timeout.h"
#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {

namespace {

constexpr const char* kTag = "HomePage";

// Spawned and not awaited, so a slow or failing haptic holds up nothing that follows it.
void errorHaptic() { spawn(playErrorHaptic(), "HomePage.haptic"); }
void selectionHaptic() { spawn(hapticSelectionClick(), "HomePage.haptic"); }

std::string textFormOf(const std::exception_ptr& error) { return describe(error).textForm; }

QCoro::Task<> nothingOpened() { co_return; }

// What `open` gives for `args`; an entry that is not available opens nothing.
template <class... Args, class... Given>
QCoro::Task<> openIfAvailable(const std::function<QCoro::Task<>(Args...)>& open, Given&&... args) {
    // Calling an empty std::function would throw, so a missing entry gives a task that has already
    // ended. This is no coroutine itself: the entry is called at once and its task handed on, so
    // neither `open` nor the arguments are kept in a frame here.
    if (!open) return nothingOpened();
    return open(std::forward<Given>(args)...);
}

// Waits for every write that was started; the first failure, in the given order, reaches the caller
// once all have ended.
QCoro::Task<> awaitAllWrites(std::vector<QCoro::Task<>> writes) {
    // settle turns a failed write into an outcome, so the loop goes on to the rest. With three
    // writes of which the second and third fail, all three are awaited and the second one's error
    // is thrown. An empty list simply ends.
    std::exception_ptr failure;
    for (auto& write : writes) {
        auto settled = settle(std::move(write));
        const auto outcome = co_await std::move(settled);
        if (!outcome.ok() && !failure) failure = outcome.error();
    }
    if (failure) std::rethrow_exception(failure);
}

// Holds the discovery until the listing has ended, so it outlives a screen closed meanwhile.
QCoro::Task<std::vector<InstalledApp>> listAllMacApps(std::shared_ptr<const InstalledAppDiscovery> discovery) {
    auto listing = discovery->listAllApps(AppBypassPlatform::macos);
    co_return co_await std::move(listing);
}

QCoro::Task<std::vector<InstalledApp>> failedListing(std::exception_ptr error) {
    // The co_return below is never reached, but it makes this a coroutine: the exception lands in
    // the returned task and is not thrown at the caller. loadInstalledApps can then treat a
    // missing discovery like a failed listing.
    std::rethrow_exception(error);
    co_return {};
}

// {"a", "b"} gives "a", a line break and "b", with no break at the end; an empty list gives empty
// text.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// The measured list's selection: the entry with the earlier selection's id, else the default.
std::optional<ServerEntry> keepSelection(const std::vector<ServerEntry>& servers, const std::optional<ServerEntry>& selected) {
    // Matched by id and returned from the new list, so the selection picks up the freshly measured
    // latency. An id that is no longer listed falls back to the default entry.
    if (selected) {
        for (const auto& entry : servers)
            if (entry.id == selected->id) return entry;
    }
    return defaultServerEntry(servers);
}

}  // namespace

// ---- free helpers ----------------------------------------------------------------------------------

QString connectErrorTextFor(const std::exception_ptr& error, const AppLocalizations& texts) {
    // Goes through the same note kind as the status line, so the notice and the status under the
    // button say the same thing about one error.
    return statusNoteText(connectErrorNote(error), texts);
}

QString vpnConflictDetails(const std::exception_ptr& error, const AppLocalizations& texts) {
    // Rethrowing is how the type held in an exception_ptr is found. A conflict that lists nothing,
    // and an error of another type, both go on to the text form below.
    try {
        std::rethrow_exception(error);
    } catch (const VpnConflictException& conflict) {
        if (!conflict.conflicts().empty()) {
            QStringList lines;
            for (const auto& line : conflict.conflicts()) lines << QString::fromStdString(line);
            return home_texts::conflictReport(texts, lines);
        }
    } catch (...) {
    }
    std::string text = textFormOf(error);
    static constexpr std::string_view kPrefix = "Bad state:";
    // rfind with position 0 tests the start only. "Bad state: Another VPN" becomes "Another VPN";
    // a text with nothing but blanks after the prefix becomes empty, because the whole rest is
    // then erased.
    if (text.rfind(kPrefix, 0) == 0) {
        text.erase(0, kPrefix.size());
        const auto firstNonBlank = text.find_first_not_of(" \t\r\n\f\v");
        text.erase(0, firstNonBlank == std::string::npos ? text.size() : firstNonBlank);
    }
    return QString::fromStdString(std::string(trim(text)));
}

// Works on the words of the error, compared in lower case: the English phrase counts in any
// interface language, the sentence about choosing a plan only in the language of `texts`. A null
// error is answered with false before anything is read from it.
bool isSubscriptionRequiredError(const std::exception_ptr& error, const AppLocalizations& texts) {
    if (!error) return false;
    const QString text = QString::fromStdString(textFormOf(error)).toLower();
    if (text.contains(QStringLiteral("subscription required"))) return true;
    const QString choosePlan =
        pick(texts, LocalizedText{"Choose a subscription plan.", "Выберите тариф.", "请选择订阅套餐。", "اختر خطة اشتراك."})
            .toLower();
    return text.contains(choosePlan);
}

// ---- creation and disposal ---------------------------------------------------------------------------

std::unique_ptr<HomePageState> HomePageState::create(AppContext& context, HomeSheets sheets) {
    // Fields not listed keep their defaults. Of those, the constructor fills in stopVpn and
    // appDiscovery() makes the discovery on first use.
    HomePageDependencies d{
        .xray = XrayService::instance(),
        .account = AccountStore::instance(),
        .policy = ClientVersionPolicyService::instance(),
        .settings = SettingsStore::instance(),
        .servers = ServerService::instance(),
        .routeConfigs = RouteConnectionConfigService::instance(),
        .health = ConnectionHealthMonitor::instance(),
        .traffic = TrafficStatsMonitor::instance(),
        .deepLinks = PushNotificationService::deepLinks(),
        .scheduler = context.scheduler,
        .clock = context.clock,
        .sheets = std::move(sheets),
    };
    return std::make_unique<HomePageState>(std::move(d));
}

// The later initialisers read deps_, and members are initialised in the order of their
// declaration, so deps_ has to stay declared ahead of them.
HomePageState::HomePageState(HomePageDependencies dependencies)
    : deps_(std::move(dependencies)),
      autoReconnect_(std::make_shared<AutoReconnectScheduler>(AutoReconnectScheduler::timerFactoryOn(deps_.scheduler))),
      unstableNotice_(std::make_shared<UnstableConnectionNotice>(deps_.clock)),
      routeConfigCache_(deps_.routeConfigs, *deps_.clock) {
    if (!deps_.stopVpn) {
        // The closure holds the service and not this object, so a stop that was spawned or copied
        // can still run when the screen is gone. A stopVpn given from outside is left as it is.
        XrayService* xray = &deps_.xray;
        deps_.stopVpn = [xray](bool userInitiated) { return xray->stopNativeVpn(userInitiated); };
    }
}

HomePageState::~HomePageState() {
    // Timers are cancelled here although their callbacks are guarded: the guard only makes a late
    // call do nothing, while a periodic timer would go on firing in the scheduler.
    if (firstFrameTimer_) deps_.scheduler->cancel(*firstFrameTimer_);
    if (connectedTicker_) deps_.scheduler->cancel(*connectedTicker_);
    if (statusSyncTimer_) deps_.scheduler->cancel(*statusSyncTimer_);
    // Held by shared_ptr, so letting go of it here need not end it; cancel() drops a waiting
    // attempt explicitly.
    autoReconnect_->cancel();
    connectionStateSubscription_.cancel();
    userStopSubscription_.cancel();
    crashSubscription_.cancel();
    deepLinkSubscription_.cancel();
    // The monitor keeps running; only what points back here goes.
    healthDegradedListener_.cancel();
    deps_.health.setOnDegraded({});
    settingsListener_.cancel();
    accountStatusListener_.cancel();
    deps_.traffic.reset();
}

// The loads are spawned and not awaited, so a slow or failing one delays neither the others nor
// the subscriptions. The callbacks registered here pass through alive_.guard and do nothing once
// the screen is gone.
void HomePageState::initState() {
    spawn(loadServers(true), "HomePage.loadServers");
    spawn(loadAutoReconnectSetting(), "HomePage.loadAutoReconnectSetting");
    spawn(loadBypassExceptions(), "HomePage.loadBypassExceptions");
    spawn(loadAppBypassSettings(), "HomePage.loadAppBypassSettings");
    spawn(loadInstalledApps(), "HomePage.loadInstalledApps");
    settingsListener_ =
        deps_.settings.autoReconnect().subscribe(alive_.guard([this](bool enabled) { onAutoReconnectSettingChanged(enabled); }));
    // Subscribed before the status sync of the first frame, so whatever the engine publishes in
    // the course of that sync finds a listener.
    connectionStateSubscription_ = deps_.xray.connectionStates().listen(alive_.guard([this](bool isConnected) {
        spawn(onConnectionStateChanged(isConnected), "HomePage.onConnectionStateChanged");
    }));
    userStopSubscription_ = deps_.xray.userStops().listen(alive_.guard([this](const XrayService::Event&) { onUserStop(); }));
    crashSubscription_ = deps_.xray.crashes().listen(alive_.guard([this](const XrayService::Event&) { onCrash(); }));
    accountStatusListener_ =
        deps_.account.status().subscribe(alive_.guard([this](const AuthGateStatus&) { onAccountStatusChanged(); }));
    deepLinkSubscription_ = deps_.deepLinks.listen(alive_.guard([this](const std::string& link) { onDeepLink(link); }));
    // After the first frame.
    firstFrameTimer_ = deps_.scheduler->schedule(std::chrono::milliseconds(0), alive_.guard([this] {
        // The timer has fired and its handle is spent; without the reset the destructor would
        // cancel it again.
        firstFrameTimer_.reset();
        onAccountStatusChanged();
        // Forced, because the state starts with connected false and an unforced sync asks only
        // while connected. This is how a tunnel that was already up when the screen was created
        // gets shown.
        spawn(syncNativeStatus(true), "HomePage.syncNativeStatus");
    }));
}

// ---- the state machine and notices ----------------------------------------------------------------

void HomePageState::transition(ConnectionInput input, std::string_view reason) {
    // Filled in at this one place, just before the input is used, so no caller has to remember it;
    // a value set by a caller is overwritten.
    input.reconnectPending = autoReconnect_->isPending();
    machine_.apply(input, reason);
}

void HomePageState::publishNotice(QString text, HomeNotice::Kind kind, std::chrono::milliseconds duration,
                                  bool replacesVisible) {
    // The serial is drawn from the counter that the unstable-connection banner uses too, so the
    // two never carry the same number.
    notice_.set(HomeNotice{++noticeSerial_, std::move(text), kind, duration, replacesVisible});
}

void HomePageState::showSnack(const QString& text, bool isError, std::chrono::milliseconds duration) {
    // Measured on the monotonic clock, so a change of the system time neither shortens nor
    // stretches the window.
    const auto now = deps_.clock->monotonicNow();
    // Only the last text is remembered, so A, B, A shows three notices. A dropped repeat does not
    // move lastNoticeAt_: the window runs from the notice that was really shown, and a text
    // repeated steadily comes back once the window is over. The haptic is dropped together with
    // the notice.
    if (lastNoticeText_ && *lastNoticeText_ == text && lastNoticeAt_ && now - *lastNoticeAt_ < kNoticeRepeatWindow) return;
    lastNoticeText_ = text;
    lastNoticeAt_ = now;
    if (isError) errorHaptic();
    publishNotice(text, isError ? HomeNotice::Kind::error : HomeNotice::Kind::plain, duration, true);
}

QString HomePageState::connectErrorText(const std::exception_ptr& error) const { return connectErrorTextFor(error, texts()); }

QCoro::Task<> HomePageState::waitMinimumVisible(std::chrono::steady_clock::time_point startedAt,
                                                std::chrono::milliseconds minimum) {
    // With a minimum of 600 ms and 250 ms gone, 350 ms are slept; with 700 ms gone the rest is
    // -100 and nothing is. The cast cuts fractions off the elapsed time, so the wait can come out
    // up to a millisecond longer, not shorter.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(deps_.clock->monotonicNow() - startedAt);
    const auto rest = minimum - elapsed;
    if (rest.count() <= 0) co_return;
    auto sleep = deps_.scheduler->sleep(rest);
    co_await std::move(sleep);
}

// Two flags, because a stop need not come from this screen: userDisconnected_ is kept here, and
// the service's flag covers whoever calls its markUserStop.
bool HomePageState::userStopped() const { return userDisconnected_ || deps_.xray.userStopRequested(); }

// ---- connect -------------------------------------------------------------------------------------------

QCoro::Task<> HomePageState::connect(bool isAutoReconnect) {
    if (busy()) co_return;
    const auto alive = alive_.token();
    // A press by the user takes back an earlier stop and replaces an attempt that is still
    // waiting. An automatic attempt must leave both alone: it is itself run by the scheduler, and
    // the stop flag is not its to clear.
    if (!isAutoReconnect) {
        userDisconnected_ = false;
        cancelAutoReconnect();
    }

    // The last argument keeps automatic attempts silent: a refused feature then ends the attempt
    // without a notice.
    auto gate = checkFeatureEnabled(kVpnFeature, clientVersionRefusalText(texts()), !isAutoReconnect);
    const bool allowed = co_await std::move(gate);
    if (!alive || !allowed) co_return;

    // A failed session refresh leaves connect as an exception from here. connectStarted has not
    // been applied yet, so no state stays busy behind it.
    auto account = ensureAccountReady(isAutoReconnect);
    const bool ready = co_await std::move(account);
    if (!alive || !ready) co_return;

    if (!selectedServer()) {
        // Shown directly: never suppressed as a repeat, and it leaves the visible notice alone.
        errorHaptic();
        publishNotice(home_texts::locationsLoading(texts()), HomeNotice::Kind::error, kNoticeDuration, false);
        co_return;
    }
    // The spent quota may be old news, so the list is loaded once more before the user is turned
    // away. loadServers puts the default entry of the new list into the selection, which is why
    // the selection is copied only after it.
    if (selectedServer()->quotaLimitExceeded) {
        auto reload = loadServers(false);
        co_await std::move(reload);
        if (!alive || !selectedServer()) co_return;
    }
    // A copy: the user can pick another location during the waits below, and this attempt has to
    // stay with the one that passed the checks.
    const ServerEntry selection = *selectedServer();
    if (!selection.connectable || selection.quotaLimitExceeded) {
        errorHaptic();
        showSnack(home_texts::trafficEnded(texts()), true);
        if (!isAutoReconnect) {
            auto profile = openIfAvailable(deps_.sheets.openProfile, ProfileArrival::topUp);
            co_await std::move(profile);
        }
        co_return;
    }

    // Asked before connectStarted, so a conflict is reported without the screen passing through
    // "Connecting..."; the start inside the service checks again. An outcome other than a conflict
    // does not stop the attempt here.
    auto precheck = settle(deps_.xray.ensureNoConflictingVpn());
    const auto checked = co_await std::move(precheck);
    if (!alive) co_return;
    if (!checked.ok() && isVpnConflictError(checked.error())) {
        if (isAutoReconnect) {
            // No dialog for an attempt nobody pressed for; another attempt is scheduled instead,
            // since the other VPN may be gone by then.
            spawn(scheduleAutoReconnect("auto-reconnect-vpn-conflict"), "HomePage.scheduleAutoReconnect");
        } else {
            errorHaptic();
            auto dialog = showVpnConflictDialog(checked.error());
            co_await std::move(dialog);
        }
        co_return;
    }
    // A second request that passed its checks while this one waited finds the first one running.
    if (busy()) co_return;

    // Busy from here on. The ways out have to end in connectSucceeded, connectFailed or
    // subscriptionRequired, which clear it; otherwise connect and disconnect would both keep
    // returning at their first line.
    transition({ConnectionTrigger::connectStarted}, isAutoReconnect ? "automatic connect" : "user connect");
    // Taken after the checks, so the minimum display time counts from the moment "Connecting..."
    // appears and not from the press.
    const auto startedAt = deps_.clock->monotonicNow();
    selectionHaptic();

    // Settled, so that the alive check comes before the failure is handled: handleConnectFailure
    // uses members from its first step on.
    auto attempt = settle(connectAttempt(isAutoReconnect, selection, startedAt));
    const auto attempted = co_await std::move(attempt);
    if (!alive) co_return;
    if (!attempted.ok()) {
        auto failure = handleConnectFailure(isAutoReconnect, attempted.error(), startedAt);
        co_await std::move(failure);
    }
}

QCoro::Task<> HomePageState::connectAttempt(bool, ServerEntry selection, std::chrono::steady_clock::time_point startedAt) {
    const auto alive = alive_.token();
    const std::string networkMessage = home_texts::networkUnavailable(texts()).toStdString();

    // A failure or time-out here leaves the attempt before the engine has been asked for anything,
    // so there is nothing to stop or to drop.
    auto prepare = withTimeout(prepareConnectionConfig(selection), kConfigTimeout, *deps_.scheduler, networkMessage);
    TunnelConfig config = co_await std::move(prepare);
    if (!alive) co_return;
    Log::info(kTag, "🔌 VPN connect config source: grpc");

    // The limit bounds this wait and not the start itself. The outcome is kept instead of thrown
    // so that the clean-up below comes first.
    auto start = settle(withTimeout(deps_.xray.startNativeVpn(config), kStartTimeout, *deps_.scheduler, networkMessage));
    const auto started = co_await std::move(start);
    if (!alive) co_return;
    if (!started.ok()) {
        // Thrown once just to learn its type, swallowed by the handlers, and thrown for good at
        // the end of this block, where it reaches connect.
        try {
            started.rethrow();
        } catch (const TimeoutError&) {
            // The start runs on behind the limit: tell the engine to give it up.
            spawn(deps_.stopVpn(false), "HomePage.stopAfterStartTimeout");
        } catch (...) {
        }
        // Credentials refused or expired are never sent again.
        routeConfigCache_.drop(selection.id);
        // Carries the start's own failure up to handleConnectFailure, after the stop was sent and
        // the cached configuration dropped.
        started.rethrow();
    }

    auto persist = persistLastSuccessfulServer(selection);
    co_await std::move(persist);
    if (!alive) co_return;
    // Without an endpoint in the configuration there is nothing to probe, so the health monitor
    // stays off while the traffic figures still start.
    if (const auto endpoint = proxyEndpointOf(config)) startHealthMonitor(endpoint->address, static_cast<int>(endpoint->port));
    startTrafficStats();

    auto wait = waitMinimumVisible(startedAt, kConnectMinimumVisible);
    co_await std::move(wait);
    if (!alive) co_return;
    // The session ticker is not started here: the engine publishes true for a successful start,
    // and onConnectionStateChanged starts the ticker on that event.
    transition({ConnectionTrigger::connectSucceeded}, "tunnel started");
    selectionHaptic();
    autoReconnect_->reset();
}

QCoro::Task<> HomePageState::handleConnectFailure(bool isAutoReconnect, std::exception_ptr error,
                                                  std::chrono::steady_clock::time_point startedAt) {
    const auto alive = alive_.token();
    // A start failure's text is the user's, in the interface language: the log gets its code and
    // English text.
    const std::string logText = vpnFailureLogText(error);
    Log::write({kTag, LogLevel::Error, "VPN connect failed", logText, std::string("HomePageState::connect")});
    Log::warning(kTag, "⚠️ VPN connect failed: " + logText);

    // Keeps "Connecting..." on screen for its minimum time, so that an immediate failure does not
    // just make it flicker.
    auto wait = waitMinimumVisible(startedAt, kConnectMinimumVisible);
    co_await std::move(wait);
    if (!alive) co_return;

    // Tested before the general failure, because it ends differently: the phase becomes
    // disconnected and not failed, and an automatic attempt stops here without scheduling another.
    if (isSubscriptionRequiredError(error, texts())) {
        stopConnectedTicker();
        stopTrafficStats();
        transition({ConnectionTrigger::subscriptionRequired}, "subscription required");
        if (!isAutoReconnect) {
            auto plans = openPlansSheet();
            co_await std::move(plans);
        }
        co_return;
    }

    // A tunnel reported up during the attempt has already started both; stopping them also sets
    // the session seconds back to zero.
    stopConnectedTicker();
    stopTrafficStats();
    const QString text = connectErrorText(error);
    // The log reason is the error's type name, not its text, which may be in the interface
    // language.
    transition({ConnectionTrigger::connectFailed, false, connectErrorNote(error)}, describe(error).typeName);
    if (isAutoReconnect) {
        // connectFailed has cleared busy by now, and the scheduler's request reads busy() to
        // decide whether it may go on.
        spawn(scheduleAutoReconnect("auto-reconnect-failed"), "HomePage.scheduleAutoReconnect");
        co_return;
    }
    // A conflict needs its details and gets a dialog; other failures fit into one notice.
    if (isVpnConflictError(error)) {
        errorHaptic();
        auto dialog = showVpnConflictDialog(error);
        co_await std::move(dialog);
    } else {
        showSnack(text, true);
    }
}

// ---- disconnect and toggle -------------------------------------------------------------------------

QCoro::Task<> HomePageState::disconnect() {
    if (busy()) co_return;
    const auto alive = alive_.token();
    // Set before the stop is sent: the engine publishes false while it runs, and droppedUnasked
    // must then answer that the user wanted it.
    userDisconnected_ = true;
    cancelAutoReconnect();
    const auto startedAt = deps_.clock->monotonicNow();
    transition({ConnectionTrigger::disconnectStarted}, "user disconnect");

    // Settled because the screen has to leave "Disconnecting..." after a failed stop too.
    auto stop = settle(deps_.stopVpn(true));
    const auto stopped = co_await std::move(stop);
    if (!alive) co_return;

    auto wait = waitMinimumVisible(startedAt, kDisconnectMinimumVisible);
    co_await std::move(wait);
    if (!alive) co_return;
    stopConnectedTicker();
    stopTrafficStats();
    transition({ConnectionTrigger::disconnectFinished}, stopped.ok() ? "engine stopped" : "engine stop failed");
    if (!stopped.ok()) {
        // The button that asked has nobody to hand a failure to: it is the user's to see.
        Log::failure(kTag, "VPN disconnect failed", stopped.error(), "HomePageState::disconnect");
        showSnack(home_texts::couldNotDisconnect(texts()), true);
    }
}

QCoro::Task<> HomePageState::toggleConnection() {
    // Decides by connected and not by the phase. A press during a running sequence does nothing
    // either way, since connect and disconnect both return while busy.
    if (!connected()) {
        auto connecting = connect(false);
        co_await std::move(connecting);
    } else {
        auto disconnecting = disconnect();
        co_await std::move(disconnecting);
    }
}

// ---- ticker and status sync ---------------------------------------------------------------------------

void HomePageState::startConnectedTicker() {
    // May be called while one is running: the engine's event and the status sync can both report
    // the same tunnel up. The old timers are cancelled first, so there are never two tickers, and
    // the seconds already counted are kept.
    if (connectedTicker_) deps_.scheduler->cancel(*connectedTicker_);
    connectedTicker_.reset();
    tickerWanted_ = true;
    // countedUpTo_ is the moment up to which session time has been accounted for. From here it
    // moves on in whole seconds, so a fraction left over when the window is hidden is not lost.
    countedUpTo_ = deps_.clock->monotonicNow();
    // While hidden only the wish is recorded in tickerWanted_; setShown counts the missed seconds
    // and starts the ticker later.
    if (shown_) runConnectedTicker(kTickerPeriod);
    // The status is watched whether the window is seen or not: a drop while it is closed to the
    // status-bar menu must still be found, told to the menu and repaired.
    if (statusSyncTimer_) deps_.scheduler->cancel(*statusSyncTimer_);
    statusSyncTimer_ = deps_.scheduler->schedulePeriodic(kStatusSyncPeriod, alive_.guard([this] {
        spawn(syncNativeStatus(false), "HomePage.syncNativeStatus");
    }));
}

void HomePageState::runConnectedTicker(std::chrono::milliseconds firstTick) {
    // With the tunnel down the mark still moves on, only the count does not. Otherwise the time
    // spent down would be added in one go when setShown next catches up.
    const auto tick = [this] {
        if (connected())
            countSeconds(1);
        else
            countedUpTo_ += kTickerPeriod;  // a second not counted
    };
    // A full period needs no alignment and goes straight to the periodic timer; a shorter first
    // tick comes from setShown.
    if (firstTick == kTickerPeriod) {
        connectedTicker_ = deps_.scheduler->schedulePeriodic(kTickerPeriod, alive_.guard(tick));
        return;
    }
    // Back in step with the seconds already counted: the part of a second left, then every second.
    connectedTicker_ = deps_.scheduler->schedule(firstTick, alive_.guard([this, tick] {
        // The one-shot handle is spent. Clearing it before the tick lets the check below tell
        // whether the tick itself led to a new ticker.
        connectedTicker_.reset();
        tick();
        // Publishing the seconds runs listeners, and those may have stopped the ticker, hidden the
        // window or started another one; hence all three are asked again.
        if (tickerWanted_ && shown_ && !connectedTicker_) runConnectedTicker(kTickerPeriod);
    }));
}

void HomePageState::countSeconds(int seconds) {
    // Mark and count move together; changing one alone would make the next catch-up count a second
    // twice or leave it out.
    countedUpTo_ += std::chrono::seconds(seconds);
    connectedSeconds_.set(connectedSeconds_.value() + seconds);
}

// Ends the status watch as well as the clock, and can be called when neither runs. The wish is
// withdrawn too, so showing the window later does not bring the ticker back.
void HomePageState::stopConnectedTicker() {
    if (connectedTicker_) deps_.scheduler->cancel(*connectedTicker_);
    connectedTicker_.reset();
    if (statusSyncTimer_) deps_.scheduler->cancel(*statusSyncTimer_);
    statusSyncTimer_.reset();
    tickerWanted_ = false;
    connectedSeconds_.set(0);
}

void HomePageState::setShown(bool shown) {
    if (shown == shown_) return;
    // Changed before anything is started below, because startTrafficStats and the ticker callback
    // read it.
    shown_ = shown;
    if (!shown) {
        // Nobody sees the session time or the speeds: no clock runs for them.
        if (connectedTicker_) deps_.scheduler->cancel(*connectedTicker_);
        connectedTicker_.reset();
        // trafficWanted_ stays set, so the figures come back when the window does.
        if (trafficWanted_) deps_.traffic.reset();
        return;
    }
    if (trafficWanted_) deps_.traffic.start();
    if (!tickerWanted_) return;
    // The seconds that passed while hidden, then the ticker in step with them.
    const auto elapsed = deps_.clock->monotonicNow() - countedUpTo_;
    // Example with a one-second period: 5.3 s since the mark gives 5 whole seconds, so the count
    // and the mark advance by 5. The 0.3 s left over make the first tick due in 700 ms.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    if (whole.count() > 0) {
        if (connected())
            countSeconds(static_cast<int>(whole.count()));
        else
            countedUpTo_ += whole;
    }
    // countSeconds tells its listeners, and one of them may have stopped the ticker or started
    // another.
    if (!tickerWanted_ || connectedTicker_) return;
    // Rounded up, so the tick does not come before its second is complete.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(countedUpTo_ + kTickerPeriod - deps_.clock->monotonicNow());
    // The clock has moved on since `elapsed` was read, so the rest can reach zero or less; the
    // lower bound keeps the delay positive, the upper one keeps it within a period. A rest of
    // exactly one period takes the periodic path directly.
    runConnectedTicker(std::clamp(rest, std::chrono::milliseconds(1), std::chrono::milliseconds(kTickerPeriod)));
}

QCoro::Task<> HomePageState::syncNativeStatus(bool force) {
    // One question at a time: a slow answer must not pile up with the next period's question.
    if (statusSyncRunning_) co_return;
    // The periodic run asks only in a settled connection. During a sequence an answer could
    // describe the state before it, and statusFound would clear busy.
    if (!force && !(connected() && !busy())) co_return;
    const auto alive = alive_.token();
    statusSyncRunning_ = true;
    auto refresh = settle(deps_.xray.refreshNativeStatus());
    const auto refreshed = co_await std::move(refresh);
    // The running flag is left alone here, since it went away with the object.
    if (!alive) co_return;
    // value() throws when the refresh failed, so a failed refresh and a failure while applying it
    // come out in one place. The flag at the end is then cleared either way; left set, it would
    // end all later syncs at the first line.
    const auto applied = capture([&] {
        const bool active = refreshed.value();
        if (active) {
            // An active tunnel that is already shown changes nothing, so the periodic sync does
            // not restart the ticker.
            if (!connected()) {
                transition({ConnectionTrigger::statusFound, true}, force ? "forced status sync" : "status sync");
                startConnectedTicker();
                startTrafficStats();
            }
        } else if (connected() || force) {
            // Read before the transition below, which clears connected and would turn the answer
            // into false. A forced sync that finds no tunnel at launch also comes here: it moves
            // the phase from initial to disconnected, and with connected false it schedules
            // nothing.
            const bool dropped = droppedUnasked();
            stopConnectedTicker();
            stopTrafficStats();
            stopHealthMonitor();
            transition({ConnectionTrigger::statusFound, false}, force ? "forced status sync" : "status sync");
            if (dropped) spawn(scheduleAutoReconnect("status-disconnect"), "HomePage.scheduleAutoReconnect");
        }
    });
    if (!applied.ok()) Log::failure(kTag, "Native VPN status sync failed", applied.error(), "HomePageState::syncNativeStatus");
    statusSyncRunning_ = false;
}

// ---- listeners ----------------------------------------------------------------------------------------

bool HomePageState::droppedUnasked() const { return connected() && !busy() && !userStopped(); }

QCoro::Task<> HomePageState::onConnectionStateChanged(bool isConnected) {
    // Whichever of the status sync, the health monitor and this event sees a drop first schedules the
    // reconnection; the others find the state already down and the reconnection pending.
    const bool dropped = droppedUnasked();
    // First of all the effects, so that everything started or stopped below already sees the new
    // connected value.
    transition({ConnectionTrigger::tunnelReported, isConnected}, "engine connection state");
    if (isConnected) {
        // A tunnel that is up, whoever started it, ends the user's earlier stop: the next drop
        // counts as unasked again.
        userDisconnected_ = false;
        autoReconnect_->reset();
        startConnectedTicker();
        startTrafficStats();
    } else {
        stopConnectedTicker();
        stopTrafficStats();
        stopHealthMonitor();
        // Stops within a sequence, such as a disconnect or a restart for new routing settings,
        // also report false. busy is set then, droppedUnasked answers false, and no reconnection
        // competes with the sequence.
        if (dropped)
            spawn(scheduleAutoReconnect("status-disconnect"), "HomePage.scheduleAutoReconnect");
    }
    co_return;
}

void HomePageState::onUserStop() {
    // Only notes the wish and drops a waiting attempt. The state itself changes when the engine
    // reports the tunnel down, and that report then finds userStopped() true.
    userDisconnected_ = true;
    cancelAutoReconnect();
}

void HomePageState::onCrash() {
    transition({ConnectionTrigger::crashed}, "engine crashed");
    // Requested without asking about a user stop here; the request carries userStopped() for the
    // scheduler to ask.
    spawn(scheduleAutoReconnect("xray-crash"), "HomePage.scheduleAutoReconnect");
    const auto now = deps_.clock->monotonicNow();
    // Limits the notice alone. Crashes in quick succession still change the state and ask for a
    // reconnection each time, but the red notice appears once per window.
    if (lastCrashNoticeAt_ && now - *lastCrashNoticeAt_ < kCrashNoticeWindow) return;
    lastCrashNoticeAt_ = now;
    publishNotice(home_texts::crashNotice(texts()), HomeNotice::Kind::crash, kCrashNoticeDuration, true);
}

void HomePageState::onAccountStatusChanged() {
    switch (deps_.account.status().value()) {
        case AuthGateStatus::unauthenticated:
            plansSheetOpen_ = false;
            // Set before the stop is spawned, so the tunnel going down after a sign-out is not
            // taken for a drop to repair.
            userDisconnected_ = true;
            // The cached configurations were fetched for the account that has just gone, so the
            // next one must not connect with them.
            routeConfigCache_.clear();
            cancelAutoReconnect();
            spawn(deps_.stopVpn(true), "HomePage.stopOnSignOut");
            break;
        case AuthGateStatus::noSubscription:
            // Opens the plans by itself only over a bare home screen. While accountCheckRunning_
            // is set, ensureAccountReady is handling this same status and opens the sheet on its
            // own; without the check the user could get two.
            if (deps_.sheets.homeIsTopMost && deps_.sheets.homeIsTopMost() && !plansSheetOpen_ && !accountCheckRunning_) {
                // Set before the spawn, so a second status event in between finds the sheet taken.
                plansSheetOpen_ = true;
                spawn(showPlansSheet(), "HomePage.showPlansSheet");
            }
            break;
        default:
            plansSheetOpen_ = false;
            break;
    }
}

void HomePageState::onDeepLink(const std::string& link) {
    // Links of other kinds are left to whoever else listens.
    if (!isTopUpDeepLink(link)) return;
    spawn(openIfAvailable(deps_.sheets.openProfile, ProfileArrival::topUp), "HomePage.openTopUp");
}

void HomePageState::onAutoReconnectSettingChanged(bool enabled) {
    autoReconnectEnabled_.set(enabled);
    // Turning the setting off drops a waiting attempt at once; turning it on starts nothing, and
    // the next drop finds it on.
    if (!enabled) cancelAutoReconnect();
}

QCoro::Task<> HomePageState::loadAutoReconnectSetting() {
    const auto alive = alive_.token();
    auto load = deps_.settings.loadAutoReconnect();
    const bool enabled = co_await std::move(load);
    if (!alive) co_return;
    autoReconnectEnabled_.set(enabled);
}

// ---- automatic reconnection ----------------------------------------------------------------------------

void HomePageState::cancelAutoReconnect() {
    // Asked before cancel(), since afterwards there is nothing pending to tell of.
    const bool wasWaiting = autoReconnect_->isPending();
    autoReconnect_->cancel();
    // No attempt follows any more: the waiting note would promise one.
    if (wasWaiting && !busy() && machine_.state().statusNote.kind == StatusNote::Kind::restoring)
        transition({ConnectionTrigger::noteReplaced, false, {StatusNote::Kind::disconnected}}, "automatic reconnection cancelled");
}

QCoro::Task<> HomePageState::scheduleAutoReconnect(std::string reason) {
    const auto alive = alive_.token();
    // Read from the store for each request and not taken from the value on screen, which may not
    // have been loaded yet; the screen is brought up to date on the way.
    auto load = deps_.settings.loadAutoReconnect();
    const bool enabled = co_await std::move(load);
    if (!alive) co_return;
    autoReconnectEnabled_.set(enabled);

    const auto token = alive_.token();
    // The request only answers questions and carries out steps; whether, when and how often to try
    // is decided in the scheduler. It may call back long after this method has ended, so the
    // callbacks that use the screen check the token first.
    AutoReconnectRequest request;
    request.settingEnabled = enabled;
    request.reason = std::move(reason);
    request.hasLocation = [this, token] { return token && selectedServer().has_value(); };
    // For a closed screen these answer false, which alone would read as "free to connect"; isShown
    // is what tells the scheduler that the screen has gone.
    request.busy = [this, token] { return token && busy(); };
    request.connected = [this, token] { return token && connected(); };
    request.userStopped = [this, token] { return token && userStopped(); };
    request.isShown = [token] { return token.alive(); };
    // Held apart from this object, so the setting can still be read when the screen is gone.
    // Reading it again later lets the scheduler notice a change made during the wait.
    SettingsStore* settings = &deps_.settings;
    request.readSetting = [settings] { return settings->loadAutoReconnect(); };
    request.log = [](const std::string& text) { Log::info(kTag, "🔄 " + text); };
    request.connect = [this, token]() -> QCoro::Task<> {
        if (!token) co_return;
        // Automatic: no plans sheet or conflict dialog opens, and the user's stop flag is not
        // cleared.
        auto connecting = connect(true);
        co_await std::move(connecting);
    };
    request.showWaiting = [this, token](std::chrono::seconds delay) {
        // transition() fills in the pending mark itself, so a down report that follows keeps this
        // waiting note.
        if (token) transition({ConnectionTrigger::noteReplaced, false, {StatusNote::Kind::restoring, delay}}, "automatic reconnection");
    };
    request.showGaveUp = [this, token] {
        if (token) transition({ConnectionTrigger::noteReplaced, false, {StatusNote::Kind::couldNotRestore}}, "automatic reconnection");
    };
    autoReconnect_->schedule(std::move(request));
}

// ---- feature gate, account, sheets -------------------------------------------------------------------

QCoro::Task<bool> HomePageState::checkFeatureEnabled(std::string feature, QString fallbackText, bool showMessage) {
    const auto alive = alive_.token();
    auto check = deps_.policy.isFeatureAllowed(std::move(feature));
    const bool allowed = co_await std::move(check);
    if (allowed) co_return true;
    // The alive check guards only the notice. The refusal is returned in any case, so the caller
    // stops either way.
    if (showMessage && alive) {
        const std::string message = deps_.policy.state().value().displayMessage();
        // The policy's own message goes before the fallback; if both are empty, the refusal stays
        // without a notice.
        const QString text = message.empty() ? fallbackText : QString::fromStdString(message);
        if (!text.isEmpty()) showSnack(text, true);
    }
    co_return false;
}

QCoro::Task<bool> HomePageState::ensureAccountReady(bool isAutoReconnect) {
    const auto alive = alive_.token();
    const AuthGateStatus status = deps_.account.status().value();
    // Two ways to an answer: a press by a user who is not authorised waits for a full session
    // refresh, while an authorised user and automatic attempts take the background refresh further
    // down.
    if (!isAutoReconnect && status != AuthGateStatus::authorized) {
        // The missing subscription is already known, so the plans open without asking the server
        // again.
        if (status == AuthGateStatus::noSubscription) {
            auto plans = openPlansSheet();
            co_await std::move(plans);
            co_return false;
        }
        // Tells onAccountStatusChanged to keep its hands off: the refresh can change the status to
        // noSubscription, and the sheet for that is opened below.
        accountCheckRunning_ = true;
        auto refresh = settle(deps_.account.refreshSession());
        const auto refreshed = co_await std::move(refresh);
        if (!alive) {
            // With the screen closed the flag is not touched, but a failure is still passed on to
            // the caller.
            refreshed.rethrow();
            co_return false;
        }
        if (!refreshed.ok()) {
            // Cleared before the error is thrown; left set, it would keep the plans sheet from
            // opening by itself from then on.
            accountCheckRunning_ = false;
            refreshed.rethrow();
        }
        const AuthGateStatus now = deps_.account.status().value();
        if (now == AuthGateStatus::noSubscription) {
            auto plans = openPlansSheet();
            co_await std::move(plans);
            // Kept set until the sheet has closed, so a status event in the meantime does not open
            // another one.
            if (alive) accountCheckRunning_ = false;
            co_return false;
        }
        accountCheckRunning_ = false;
        co_return now == AuthGateStatus::authorized;
    }

    // Not settled: a failure here ends the connect request with that error.
    auto refresh = deps_.account.refreshInBackground();
    co_await std::move(refresh);
    if (!alive) co_return false;
    if (!isAutoReconnect && deps_.account.status().value() == AuthGateStatus::noSubscription) {
        auto plans = openPlansSheet();
        co_await std::move(plans);
        if (!alive) co_return false;
    }
    // Read again after the refresh and after a possible purchase in the sheet, so a user who has
    // just subscribed goes on to connect without a second press.
    co_return deps_.account.status().value() == AuthGateStatus::authorized;
}

QCoro::Task<> HomePageState::openPlansSheet() {
    // The flag is taken here and given back by showPlansSheet once the sheet has closed, so a
    // request in between ends without opening anything.
    if (plansSheetOpen_) co_return;
    plansSheetOpen_ = true;
    errorHaptic();
    auto show = showPlansSheet();
    co_await std::move(show);
}

bool HomePageState::syncAccountSecurity() {
    return deps_.sheets.syncAccountSecurity ? deps_.sheets.syncAccountSecurity() : false;
}

bool HomePageState::telegramLinkedNow() {
    // Run first and in a statement of its own: folded into the condition after the sign-in method,
    // it would be skipped whenever that already answers yes, and the account's security data would
    // not be brought up to date.
    const bool linked = syncAccountSecurity();
    return linked || deps_.account.authMethod() == std::optional<std::string>("telegram");
}

QCoro::Task<> HomePageState::showPlansSheet() {
    const auto alive = alive_.token();
    PlansSheetRequest request;
    request.telegramLinked = telegramLinkedNow();
    request.plans = plansPricedAboveZero(currentPlanList(deps_.account));
    // With no plan known yet the sheet opens as loading, until loadPlansForSheet has an answer.
    request.plansEmpty = request.plans.empty();
    request.channelRewardClaimed = deps_.account.channelRewardClaimed().value();
    // The values the sheet follows while it is open; a later opening gets values of its own.
    auto values = std::make_shared<Observable<PlansSheetValues>>(PlansSheetValues{
        request.plans, request.plansEmpty, request.telegramLinked, request.channelRewardClaimed.value_or(false)});
    plansSheetValues_ = values;
    request.values = values;
    // The actions may be pressed after the screen has gone, as the sheet has a life of its own;
    // they check the token and then do nothing or answer false.
    request.actions.onClaimBonus = [this, alive]() -> QCoro::Task<bool> {
        if (!alive) co_return false;
        auto claiming = claimChannelBonus();
        co_return co_await std::move(claiming);
    };
    request.actions.onLinkTelegram = [this, alive]() -> QCoro::Task<> {
        if (!alive) co_return;
        auto linking = openTelegramLinking();
        co_await std::move(linking);
    };
    request.actions.onSelectPlan = [this, alive](SubscriptionPlan plan) -> QCoro::Task<> {
        if (!alive) co_return;
        auto choosing = openPlanPayment(std::move(plan));
        co_await std::move(choosing);
    };

    // Kept as a task and awaited only after the loads below are under way: awaited here, it would
    // hold them back until the sheet is closed.
    auto sheet = settle(openIfAvailable(deps_.sheets.showPlansSheet, std::move(request)));
    // The sheet is up: fresh plans and, when signed in, the bonus status, applied while it stays open.
    spawn(loadPlansForSheet(values), "HomePage.loadPlansForSheet");
    // The reward belongs to an account, so nothing is asked when signed out.
    if (!deps_.account.isSignedOut()) spawn(loadRewardForSheet(values), "HomePage.loadRewardForSheet");
    const auto shown = co_await std::move(sheet);
    if (!alive) co_return;
    // Only if these are still this sheet's values: a later opening has put its own in their place,
    // and they must not be taken from it.
    if (plansSheetValues_ == values) plansSheetValues_.reset();
    plansSheetOpen_ = false;
    syncAccountSecurity();
    // Thrown last, after the flag and the values are cleaned up, so a sheet that failed to open
    // does not block the next one.
    shown.rethrow();
}

void HomePageState::updatePlansSheet(const PlansSheetSource& values, const std::function<void(PlansSheetValues&)>& change) {
    // Drops answers that arrive for a closed sheet. If sheet A is closed and B opened while A's
    // plans are still loading, the late answer holds A's values, which differ from the current
    // ones, and B stays untouched.
    if (!values || plansSheetValues_ != values) return;
    PlansSheetValues next = values->value();
    change(next);
    // Taken afresh with each change, so a link made while the sheet is open shows up with the next
    // answer.
    next.telegramLinked = telegramLinkedNow();
    values->set(std::move(next));
}

QCoro::Task<> HomePageState::loadPlansForSheet(PlansSheetSource values) {
    const auto alive = alive_.token();
    auto loading = settle(deps_.account.loadSubscriptions());
    const auto loaded = co_await std::move(loading);
    if (!alive) co_return;
    // A failed load counts as an empty list, and loading still ends below, so the sheet does not
    // wait for ever.
    const std::vector<SubscriptionPlan> plans = loaded.ok() ? plansPricedAboveZero(loaded.value()) : std::vector<SubscriptionPlan>{};
    updatePlansSheet(values, [&](PlansSheetValues& next) {
        next.plans = plans;
        next.loading = false;
    });
}

QCoro::Task<> HomePageState::loadRewardForSheet(PlansSheetSource values) {
    const auto alive = alive_.token();
    auto loading = settle(deps_.account.loadChannelRewardStatus());
    // The outcome is not looked at: the value is read from the account store below, and a status
    // that is still unknown there counts as not claimed.
    co_await std::move(loading);
    if (!alive) co_return;
    updatePlansSheet(values, [&](PlansSheetValues& next) {
        next.rewardClaimed = deps_.account.channelRewardClaimed().value().value_or(false);
    });
}

QCoro::Task<> HomePageState::openPlanPayment(SubscriptionPlan plan) {
    const auto alive = alive_.token();
    auto gate = checkFeatureEnabled(kPaymentFeature, clientVersionRefusalText(texts()), true);
    const bool allowed = co_await std::move(gate);
    if (!allowed || !alive) co_return;

    // Both are started before the first is awaited, so they run side by side. Their failures are
    // dropped, and the payment sheet opens with whatever is known.
    auto methods = settle(openIfAvailable(deps_.sheets.loadPaymentMethods));
    auto account = settle(openIfAvailable(deps_.sheets.refreshPaymentsAccount));
    co_await std::move(methods);
    co_await std::move(account);
    if (!alive) co_return;

    PlanPaymentRequest request;
    request.plan = std::move(plan);
    request.telegramLinked = telegramLinkedNow();
    request.onLinkTelegram = [this, alive] {
        if (alive) spawn(openTelegramLinking(), "HomePage.openTelegramLinking");
    };
    request.onPayPlanFromBalance = [this, alive](SubscriptionPlan chosen) -> QCoro::Task<bool> {
        if (!alive) co_return false;
        auto paying = paySubscriptionFromBalance(std::move(chosen));
        co_return co_await std::move(paying);
    };
    auto sheet = openIfAvailable(deps_.sheets.showPaymentSheet, std::move(request));
    co_await std::move(sheet);
    if (!alive) co_return;

    // The sheet may have changed balance, subscription and reward, so all three are read again,
    // side by side. Failures of the first two are dropped; the account refresh's own is thrown,
    // but only after the security data has been synced.
    if (!deps_.account.isSignedOut()) {
        auto payments = settle(openIfAvailable(deps_.sheets.refreshPaymentsAccount));
        auto reward = settle(openIfAvailable(deps_.sheets.loadChannelRewardStatus));
        auto background = settle(deps_.account.refreshInBackground());
        co_await std::move(payments);
        co_await std::move(reward);
        const auto refreshed = co_await std::move(background);
        if (!alive) co_return;
        syncAccountSecurity();
        refreshed.rethrow();
    }
}

void HomePageState::showTelegramRequired() {
    showSnack(plans_notices::telegramRequired(texts()), true, kBonusNoticeDuration);
}

QCoro::Task<> HomePageState::openTelegramLinking() {
    const auto alive = alive_.token();
    // The open sheet is closed before the profile opens, so the user does not come back to its old
    // values.
    if (deps_.sheets.closeTopSheet) deps_.sheets.closeTopSheet();
    showTelegramRequired();
    if (!deps_.sheets.openProfile) co_return;
    // Settled and its outcome ignored: the sync afterwards reads what the account holds, however
    // the profile was left.
    auto profile = settle(deps_.sheets.openProfile(ProfileArrival::security));
    co_await std::move(profile);
    if (!alive) co_return;
    syncAccountSecurity();
}

QCoro::Task<bool> HomePageState::claimChannelBonus() {
    const auto alive = alive_.token();
    // Checked before the call, so a user without a link is told what is needed and no request is
    // sent.
    if (!telegramLinkedNow()) {
        showTelegramRequired();
        co_return false;
    }
    auto claiming = settle(deps_.account.claimChannelSubscriptionReward());
    const auto answer = co_await std::move(claiming);
    if (!alive) co_return false;
    if (!answer.ok()) {
        showSnack(plans_notices::bonusCallFailed(texts()), true, kBonusNoticeDuration);
        co_return false;
    }
    // True only for a granted bonus. A call that failed and a refusal by the server both give
    // false, but the first has a general text and the second one made from its error code.
    if (answer.value().success()) {
        syncAccountSecurity();
        showSnack(plans_notices::bonusGranted(texts(), answer.value()), false, kBonusNoticeDuration);
        co_return true;
    }
    showSnack(channelRewardErrorText(texts(), answer.value().error_code()), true, kBonusNoticeDuration);
    co_return false;
}

QCoro::Task<bool> HomePageState::paySubscriptionFromBalance(SubscriptionPlan plan) {
    const auto alive = alive_.token();
    auto paying = settle(deps_.account.purchaseSubscriptionWithBalance(plan.id));
    const auto answer = co_await std::move(paying);
    if (!alive) co_return false;
    if (!answer.ok()) {
        showSnack(plans_notices::balancePaymentFailed(texts()), true, kBalanceNoticeDuration);
        co_return false;
    }
    // Tested ahead of success and of the general message, so a low balance gets its own wording
    // and not the server's.
    if (answer.value().insufficient_funds()) {
        showSnack(plans_notices::notEnoughFunds(texts()), true, kBalanceNoticeDuration);
        co_return false;
    }
    if (answer.value().success()) {
        showSnack(plans_notices::paidFromBalance(texts(), planDisplayName(texts(), plan)), false, kBalanceNoticeDuration);
        co_return true;
    }
    showSnack(paymentErrorMessage(answer.value().error_code(), answer.value().message(), texts()), true,
              kBalanceNoticeDuration);
    co_return false;
}

QCoro::Task<> HomePageState::showVpnConflictDialog(std::exception_ptr error) {
    // One dialog at a time. A second conflict found while it is open is not shown; the state
    // transition has already been made by the caller where one was due.
    if (conflictDialogOpen_) co_return;
    const auto alive = alive_.token();
    const QString details = vpnConflictDetails(error, texts());
    conflictDialogOpen_ = true;
    auto dialog = settle(openIfAvailable(deps_.sheets.showVpnConflictDialog, details));
    const auto shown = co_await std::move(dialog);
    if (!alive) co_return;
    // Cleared before the rethrow, so a dialog that failed to open does not suppress the next.
    conflictDialogOpen_ = false;
    shown.rethrow();
}

// ---- locations ----------------------------------------------------------------------------------------

QCoro::Task<TunnelConfig> HomePageState::prepareConnectionConfig(const ServerEntry& entry) {
    const AppLocalizations& language = texts();
    // The connect attempt and both latency measurements come through here and so use the same
    // cache; dropping or clearing an entry there affects all of them.
    auto prepare = routeConfigCache_.prepareConnectionConfig(entry, language.localeName(), language);
    co_return co_await std::move(prepare);
}

QCoro::Task<> HomePageState::persistLastSuccessfulServer(const ServerEntry& entry) {
    // The qualified name is needed, since the member of the same name hides the free function. The
    // time is the wall clock's: the value is stored, and a monotonic time means nothing in a later
    // run.
    auto persist = zelvo::persistLastSuccessfulServer(deps_.settings, entry, deps_.clock->now());
    co_await std::move(persist);
}

void HomePageState::publishServers(std::vector<ServerEntry> servers) {
    HomeLocations next;
    // Worked out before the list is moved away on the next line, and from the current selection,
    // so a location picked while the measuring ran is kept.
    next.selected = keepSelection(servers, locations_.value().selected);
    next.servers = std::move(servers);
    next.loading = locations_.value().loading;
    locations_.set(std::move(next));
}

QCoro::Task<> HomePageState::loadServers(bool showError) {
    const auto alive = alive_.token();
    {
        HomeLocations loading = locations_.value();
        // The old list and selection stay in place while loading, so a reload does not empty the
        // screen.
        loading.loading = true;
        locations_.set(std::move(loading));
    }
    auto load = settle(deps_.servers.loadServersOrFallback());
    const auto loaded = co_await std::move(load);
    if (!alive) co_return;
    // value() throws for a failed load, so a load that failed and a list that could not be turned
    // into entries share one failure path.
    const auto listed = capture([&] { return listedServerEntries(loaded.value()); });
    if (!listed.ok()) {
        // Taken afresh after the wait; only the loading mark changes, and an earlier list stays
        // usable.
        HomeLocations failed = locations_.value();
        failed.loading = false;
        locations_.set(std::move(failed));
        if (showError) showSnack(home_texts::couldNotLoadLocations(texts()), true);
        co_return;
    }
    HomeLocations next;
    next.servers = listed.value();
    next.selected = defaultServerEntry(next.servers);
    next.loading = false;
    // Published before the measurements are spawned: measureSelectedLatency starts by reading the
    // published selection and would otherwise see the old one.
    locations_.set(next);
    spawn(measureLatencies(next.servers), "HomePage.measureLatencies");
    // The selected location is also measured alone, so its figure need not wait for the slowest of
    // the others.
    spawn(measureSelectedLatency(), "HomePage.measureSelectedLatency");
    onSelectedServerChanged(std::nullopt);
}

void HomePageState::selectServer(const ServerEntry& entry) {
    HomeLocations next = locations_.value();
    next.selected = entry;
    locations_.set(std::move(next));
    onSelectedServerChanged(entry);
}

void HomePageState::applyServerLatency(std::int64_t serverId, std::optional<int> latencyMs) {
    // The list and the selection hold separate copies of an entry, so both are changed in one
    // value and published once. An empty latency clears an earlier figure.
    HomeLocations next = locations_.value();
    for (auto& entry : next.servers)
        if (entry.id == serverId) entry = entry.withLatency(latencyMs);
    if (next.selected && next.selected->id == serverId) next.selected = next.selected->withLatency(latencyMs);
    locations_.set(std::move(next));
}

QCoro::Task<ServerEntry> HomePageState::measureOne(ServerEntry entry) {
    const auto alive = alive_.token();
    std::optional<std::string> address = entry.address;
    std::optional<int> port = entry.port;
    // Only an entry without a complete address needs a configuration, and one that could not be
    // connected to anyway is not asked for. Such an entry goes on without an address and comes
    // back with no latency.
    if ((!address || !port) && entry.connectable && !entry.quotaLimitExceeded) {
        auto prepare = settle(withTimeout(prepareConnectionConfig(entry), kLatencyConfigTimeout, *deps_.scheduler,
                                          "latency endpoint"));
        const auto prepared = co_await std::move(prepare);
        // The entry is given back as it came: the members needed for the probe are gone.
        if (!alive) co_return entry;
        if (prepared.ok()) {
            const auto endpoint = proxyEndpointOf(prepared.value());
            // Both are replaced by what the configuration says, including one that was known, so
            // address and port belong to the same endpoint.
            address = endpoint ? std::optional<std::string>(endpoint->address) : std::nullopt;
            port = endpoint ? std::optional<int>(static_cast<int>(endpoint->port)) : std::nullopt;
        } else {
            Log::warning(kTag, "Failed to resolve latency endpoint for " + entry.name + ": " + textFormOf(prepared.error()));
        }
    }
    std::optional<int> latency;
    if (address && port) {
        const auto probeOf = deps_.probe;  // a copy: the call may outlive this object
        auto probe = probeOf(*address, *port);
        const TcpProbeResult result = co_await std::move(probe);
        if (result.reachable && result.latencyMs) latency = static_cast<int>(*result.latencyMs);
    }
    co_return entry.withLatency(latency);
}

QCoro::Task<> HomePageState::measureLatencies(std::vector<ServerEntry> entries) {
    const auto alive = alive_.token();
    std::vector<QCoro::Task<ServerEntry>> measuring;
    measuring.reserve(entries.size());
    // Each call starts its measurement, so they all run side by side before the first is awaited;
    // the whole takes about as long as the slowest.
    for (const auto& entry : entries) measuring.push_back(measureOne(entry));
    std::vector<ServerEntry> measured;
    measured.reserve(entries.size());
    for (auto& task : measuring) {
        // Awaited in the order of the list, not of completion, so the measured list keeps the
        // order of the given one.
        ServerEntry entry = co_await std::move(task);
        measured.push_back(std::move(entry));
    }
    if (!alive) co_return;
    publishServers(std::move(measured));
    // A selection that came out without a figure is tried once more alone, with a limit of its
    // own. This cannot loop, because measureSelectedLatency does not call back here.
    if (!selectedServer() || !selectedServer()->latencyMs) spawn(measureSelectedLatency(), "HomePage.measureSelectedLatency");
}

QCoro::Task<> HomePageState::measureSelectedLatency() {
    // A figure that is already there is kept; nothing is measured a second time.
    if (!selectedServer() || selectedServer()->latencyMs) co_return;
    const auto alive = alive_.token();
    const ServerEntry selection = *selectedServer();
    if (!selection.connectable || selection.quotaLimitExceeded) {
        applyServerLatency(selection.id, std::nullopt);
        co_return;
    }
    // Numbers the requests, so only the latest may write. If request 4 is waiting when another
    // call makes the counter 5, it finds 4 different from 5 when it wakes and leaves its result
    // unused.
    const int request = ++latencyRequestCounter_;
    // Captures by reference, which holds because the locals live in this coroutine's frame and the
    // frame awaits the inner task before it ends.
    auto measure = [&]() -> QCoro::Task<> {
        auto prepare = withTimeout(prepareConnectionConfig(selection), kSelectedLatencyConfigTimeout, *deps_.scheduler,
                                   "selected server latency");
        const TunnelConfig config = co_await std::move(prepare);
        if (!alive || latencyRequestCounter_ != request) co_return;
        const auto endpoint = proxyEndpointOf(config);
        // Having no endpoint is an answer and not an error: the figure is cleared without a
        // warning.
        if (!endpoint) {
            applyServerLatency(selection.id, std::nullopt);
            co_return;
        }
        const auto probeOf = deps_.probe;  // a copy: the call may outlive this object
        auto probe = probeOf(endpoint->address, static_cast<int>(endpoint->port));
        const TcpProbeResult result = co_await std::move(probe);
        if (!alive || latencyRequestCounter_ != request) co_return;
        applyServerLatency(selection.id, result.reachable && result.latencyMs ? std::optional<int>(static_cast<int>(*result.latencyMs))
                                                                               : std::nullopt);
    };
    auto measuring = settle(measure);
    const auto measured = co_await std::move(measuring);
    if (measured.ok()) co_return;
    Log::warning(kTag, "Failed to measure selected server latency: " + textFormOf(measured.error()));
    // A failure clears the figure only while it belongs to the latest request; the warning above
    // is written even for an outdated one.
    if (alive && latencyRequestCounter_ == request) applyServerLatency(selection.id, std::nullopt);
}

void HomePageState::onSelectedServerChanged(const std::optional<ServerEntry>&) {}
void HomePageState::notifyRoutingSettingsSaved() {}

// ---- monitors -----------------------------------------------------------------------------------------

void HomePageState::startHealthMonitor(std::string host, int port) {
    // Callback and listener are in place before the monitor starts, so its first finding is not
    // missed. Starting again simply replaces both.
    deps_.health.setOnDegraded(alive_.guard([this] { spawn(onConnectionDropped(), "HomePage.onConnectionDropped"); }));
    healthDegradedListener_ =
        deps_.health.degraded().subscribe(alive_.guard([this](bool degraded) { connectionUnstable_.set(degraded); }));
    deps_.health.start(std::move(host), port);
}

void HomePageState::stopHealthMonitor() {
    deps_.health.stop();
    deps_.health.setOnDegraded({});
    healthDegradedListener_.cancel();
    // Set by hand, because the listener has just been cancelled and could no longer deliver a
    // "false"; the unstable mark would otherwise stay on after the tunnel is gone.
    connectionUnstable_.set(false);
}

void HomePageState::startTrafficStats() {
    // The wish is recorded even while the window is hidden; setShown starts the figures when it is
    // seen again.
    trafficWanted_ = true;
    if (shown_) deps_.traffic.start();
}

void HomePageState::stopTrafficStats() {
    trafficWanted_ = false;
    deps_.traffic.reset();
}

QCoro::Task<> HomePageState::onConnectionDropped() {
    const auto alive = alive_.token();
    // The monitor only knows that its probe fails. The native status decides what that means:
    // still active is an unstable line, and the state stays connected; inactive is a real drop.
    auto refresh = settle(deps_.xray.refreshNativeStatus());
    const auto refreshed = co_await std::move(refresh);
    if (!alive) co_return;
    // Without an answer nothing is changed: calling the tunnel down on a failed question could end
    // a connection that works.
    if (!refreshed.ok()) {
        Log::failure(kTag, "Native VPN status check after a dropped connection failed", refreshed.error());
        co_return;
    }
    if (refreshed.value()) {
        errorHaptic();
        // The value is a fresh serial, so a second finding while the banner is still set counts as
        // a change and reaches the view.
        unstableBanner_.set(std::optional<std::uint64_t>(++noticeSerial_));
        if (!deps_.sheets.showUnstableConnectionDialog) co_return;
        // The banner comes with each finding; whether the dialog is due as well is for the notice
        // object to decide.
        auto dialog = unstableNotice_->showDialogIfDue(deps_.sheets.showUnstableConnectionDialog);
        co_await std::move(dialog);
        co_return;
    }
    // Taken after the question on purpose: if the answer was also published as an event,
    // onConnectionStateChanged has handled the drop by now, this is false and no second
    // reconnection is asked for.
    const bool dropped = droppedUnasked();
    stopConnectedTicker();
    stopTrafficStats();
    stopHealthMonitor();
    transition({ConnectionTrigger::connectionDropped}, "health monitor found the tunnel down");
    if (dropped) spawn(scheduleAutoReconnect("status-disconnect"), "HomePage.scheduleAutoReconnect");
}

// ---- installed applications ----

std::shared_ptr<const InstalledAppDiscovery> HomePageState::appDiscovery() {
    // Made on first use and then shared: the page loads, the icon loads and the picker all hold
    // the same one.
    if (!deps_.appDiscovery)
        deps_.appDiscovery =
            std::make_shared<const InstalledAppDiscovery>(InstalledAppDiscovery::defaultsFor(AppContext::current()));
    return deps_.appDiscovery;
}

QCoro::Task<InstalledAppPage> HomePageState::loadInstalledAppsPage(int page, std::string query) {
    const auto alive = alive_.token();
    // Held here, so the listing outlives this state should the screen close meanwhile.
    const std::shared_ptr<const InstalledAppDiscovery> discovery = appDiscovery();
    // Worked out before the listing, because the query is moved away in the call.
    const bool firstBlankPage = page == 1 && trimmed(query).empty();
    auto listing = discovery->listApps(AppBypassPlatform::macos, page, std::move(query));
    InstalledAppPage listed = co_await std::move(listing);
    // The page is still handed to the caller, who may be a picker that outlived the screen; only
    // the screen's own list is left alone.
    if (!alive) co_return listed;
    HomeInstalledApps next{mergeKnownApps(knownApps(), listed.apps), true, appsLoading()};
    publishInstalledApps(std::move(next));
    // A chosen application that is not on the first page is added there so that it can be seen and
    // unticked. With a search text this is not done, as it would show entries that do not match.
    if (firstBlankPage) listed.apps = withSelectedApps(listed.apps);
    co_return listed;
}

std::vector<InstalledApp> HomePageState::mergeKnownApps(const std::vector<InstalledApp>& known,
                                                        const std::vector<InstalledApp>& incoming) {
    // The first entry with a key wins and the known list goes first: known {A, B} with incoming
    // {B, C} gives {A, B, C}, with B as it was known before.
    std::set<std::string> keys;
    std::vector<InstalledApp> out;
    for (const auto* list : {&known, &incoming})
        for (const InstalledApp& app : *list)
            if (keys.insert(app.key()).second) out.push_back(app);
    return out;
}

std::vector<InstalledApp> HomePageState::withSelectedApps(const std::vector<InstalledApp>& apps) const {
    std::set<std::string> keys;
    std::vector<InstalledApp> out;
    for (const InstalledApp& app : apps)
        if (keys.insert(app.key()).second) out.push_back(app);
    for (const std::string& id : selectedAppIds()) {
        // Ids are compared in lower case, as in knownApp, so two chosen ids that differ only in
        // case give one entry.
        const std::string key = lowerCased(id);
        if (!keys.insert(key).second) continue;
        // Stands in for a chosen application that is not in the given list. Its name comes from
        // the known list when it is found there; otherwise the id serves as the name, so the user
        // can still recognise and remove it.
        InstalledApp placeholder;
        placeholder.id = id;
        placeholder.name = id;
        for (const InstalledApp& known : knownApps())
            if (known.key() == key) {
                placeholder.name = known.name;
                break;
            }
        placeholder.detail = id;
        out.push_back(std::move(placeholder));
    }
    return out;
}

void HomePageState::setSelectedAppIds(std::vector<std::string> ids) {
    // Changes only what is shown; storing is the business of the methods that call
    // storeRoutingChoices.
    HomeRoutingSettings next = routing_.value();
    next.selectedAppIds = std::move(ids);
    routing_.set(std::move(next));
}

QCoro::Task<> HomePageState::loadInstalledApps() {
    // Runs once: a load under way or a finished one ends the call, while a failed one leaves
    // appsLoaded unset, so a later call tries again.
    if (appsLoading() || appsLoaded()) co_return;
    const auto alive = alive_.token();
    {
        HomeInstalledApps loading = installedApps_.value();
        loading.appsLoading = true;
        publishInstalledApps(std::move(loading));
    }
    // Creating the discovery can throw. Captured and turned into a failed task, it takes the same
    // way as a failed listing, and the loading mark set above is taken back.
    const auto discovery = capture([&] { return appDiscovery(); });
    auto listing = settle(discovery.ok() ? listAllMacApps(discovery.value()) : failedListing(discovery.error()));
    const auto listed = co_await std::move(listing);
    if (!alive) co_return;
    // Read again after the wait, so pages that the picker loaded meanwhile are merged with and not
    // overwritten.
    HomeInstalledApps next = installedApps_.value();
    next.appsLoading = false;
    if (listed.ok()) {
        next.knownApps = mergeKnownApps(next.knownApps, listed.value());
        next.appsLoaded = true;
    } else {
        Log::warning(kTag, "Failed to load installed apps: " + textFormOf(listed.error()));
    }
    publishInstalledApps(std::move(next));
}

// ---- routing choices ----

QCoro::Task<> HomePageState::loadBypassExceptions() {
    const auto alive = alive_.token();
    // The four reads are started together and awaited afterwards, so they overlap instead of
    // adding up.
    auto countries = deps_.settings.load(RoutingSettings::bypassCountries);
    auto domains = deps_.settings.load(RoutingSettings::bypassDomains);
    auto ipRules = deps_.settings.load(RoutingSettings::bypassIpRules);
    auto services = deps_.settings.load(RoutingSettings::bypassServiceIds);
    std::vector<std::string> loadedCountries = co_await std::move(countries);
    std::vector<std::string> loadedDomains = co_await std::move(domains);
    std::vector<std::string> loadedIpRules = co_await std::move(ipRules);
    const std::vector<std::string> loadedServices = co_await std::move(services);
    if (!alive) co_return;
    // Copied only after the last wait. The application settings load at the same time into the
    // same value, and a copy taken earlier would put their old state back.
    HomeRoutingSettings next = routing_.value();
    next.bypassCountries = std::move(loadedCountries);
    next.bypassDomains = std::move(loadedDomains);
    next.bypassIpRules = std::move(loadedIpRules);
    next.bypassServiceIds = normalizedBypassServiceIds(loadedServices);
    routing_.set(std::move(next));
}

QCoro::Task<> HomePageState::loadAppBypassSettings() {
    const auto alive = alive_.token();
    auto apps = deps_.settings.load(RoutingSettings::excludedApps);
    auto modeName = deps_.settings.load(RoutingSettings::appBypassMode);
    std::vector<std::string> loadedApps = co_await std::move(apps);
    const std::string loadedMode = co_await std::move(modeName);
    if (!alive) co_return;
    const AppBypassMode mode = appBypassModeFromName(loadedMode);
    AppBypassSupport::supportsMode(mode);
    // Copied after the waits, for the same reason as in loadBypassExceptions: the two share one
    // value and may end in any order.
    HomeRoutingSettings next = routing_.value();
    next.selectedAppIds = std::move(loadedApps);
    next.appBypassMode = mode;
    routing_.set(std::move(next));
}

QCoro::Task<bool> HomePageState::storeRoutingChoices(QCoro::Task<> write) {
    // Wraps the one write so that both forms share the failure handling; the write itself is
    // already under way.
    std::vector<QCoro::Task<>> writes;
    writes.push_back(std::move(write));
    auto storing = storeRoutingChoices(std::move(writes));
    co_return co_await std::move(storing);
}

QCoro::Task<bool> HomePageState::storeRoutingChoices(std::vector<QCoro::Task<>> writes) {
    const auto alive = alive_.token();
    auto writing = settle(awaitAllWrites(std::move(writes)));
    const auto written = co_await std::move(writing);
    // The callers go on only with true: false means that the choice is not stored, and a restart
    // would apply something else than the user chose.
    if (written.ok()) co_return true;
    // Logged before the alive check, so a failed save is on record even when the screen was closed
    // meanwhile.
    Log::failure(kTag, "Failed to save routing settings", written.error(), "HomePageState::storeRoutingChoices");
    if (!alive) co_return false;
    showSnack(routing_texts::couldNotSaveRouting(texts()), true);
    // The next connection reads the store, so the card shows what the store holds, whichever writes
    // went through.
    auto exceptions = settle(loadBypassExceptions());
    auto apps = settle(loadAppBypassSettings());
    const auto exceptionsLoaded = co_await std::move(exceptions);
    const auto appsLoaded = co_await std::move(apps);
    // Read-back failures are only logged: the user has been told about the failed save already,
    // and the card keeps what it shows.
    if (!exceptionsLoaded.ok()) Log::failure(kTag, "Failed to read routing settings back", exceptionsLoaded.error());
    if (!appsLoaded.ok()) Log::failure(kTag, "Failed to read routing settings back", appsLoaded.error());
    co_return false;
}

QCoro::Task<> HomePageState::applySelectedApps(std::vector<std::string> chosen) {
    const auto alive = alive_.token();
    const AppBypassMode current = routing().appBypassMode;
    // Choosing applications while the rules are off turns them on, as "everything except these"; a
    // mode already chosen is kept.
    const AppBypassMode mode = current == AppBypassMode::disabled ? AppBypassMode::bypassSelected : current;
    AppBypassRules rules;
    rules.mode = mode;
    rules.apps = std::move(chosen);
    // Normalising drops every invalid identifier, so the check passes; anything else it finds is a fault.
    const AppBypassRules normalized = rules.normalizedFor(AppBypassPlatform::macos);
    normalized.validate();

    // Shown at once, before it is stored. If the save fails, storeRoutingChoices reads the store
    // back and so undoes this.
    HomeRoutingSettings next = routing();
    next.selectedAppIds = normalized.apps;
    // The mode chosen above, not the normalised one: an empty choice keeps the mode.
    next.appBypassMode = mode;
    routing_.set(std::move(next));

    std::vector<QCoro::Task<>> writes;
    writes.push_back(deps_.settings.save(RoutingSettings::excludedApps, normalized.apps));
    writes.push_back(deps_.settings.save(RoutingSettings::appBypassMode, appBypassModeName(mode)));
    auto written = storeRoutingChoices(std::move(writes));
    const bool stored = co_await std::move(written);
    // Restarts only for a stored choice, because the next start reads its routing from the store.
    if (!alive || !stored) co_return;
    auto restart = restartVpnForRoutingChange();
    co_await std::move(restart);
}

QCoro::Task<> HomePageState::removeSelectedApp(std::string id) {
    const auto alive = alive_.token();
    HomeRoutingSettings next = routing();
    // An exact comparison, unlike the lookups by lower-cased key: the id has to be given as it
    // stands in the list. An id that is not there leaves the list as it was.
    std::erase(next.selectedAppIds, id);
    // Copied before the value is moved into routing_, since the write needs the list afterwards.
    const std::vector<std::string> remaining = next.selectedAppIds;
    const AppBypassMode mode = next.appBypassMode;
    routing_.set(std::move(next));

    std::vector<QCoro::Task<>> writes;
    writes.push_back(deps_.settings.save(RoutingSettings::excludedApps, remaining));
    // The mode is stored along with the list even though it did not change, so the store holds the
    // pair the card shows.
    writes.push_back(deps_.settings.save(RoutingSettings::appBypassMode, appBypassModeName(mode)));
    auto written = storeRoutingChoices(std::move(writes));
    const bool stored = co_await std::move(written);
    if (!alive || !stored) co_return;
    auto restart = restartVpnForRoutingChange();
    co_await std::move(restart);
}

QCoro::Task<> HomePageState::setAppBypassMode(AppBypassMode mode) {
    // Switching off takes the path of the main switch, which refuses while connected. The other
    // modes may be changed with the tunnel up and are applied by the restart below.
    if (mode == AppBypassMode::disabled) {
        auto disable = setPerAppRoutingEnabled(false);
        co_await std::move(disable);
        co_return;
    }
    const auto alive = alive_.token();
    AppBypassSupport::supportsMode(mode);
    HomeRoutingSettings next = routing();
    next.appBypassMode = mode;
    routing_.set(std::move(next));
    auto written = storeRoutingChoices(deps_.settings.save(RoutingSettings::appBypassMode, appBypassModeName(mode)));
    const bool stored = co_await std::move(written);
    if (!alive || !stored) co_return;
    auto restart = restartVpnForRoutingChange();
    co_await std::move(restart);
}

QCoro::Task<> HomePageState::setPerAppRoutingEnabled(bool enabled) {
    if (connected()) {
        showSnack(home_texts::disconnectToChangeAppRules(texts()), true);
        co_return;
    }
    const auto alive = alive_.token();
    const AppBypassMode current = routing().appBypassMode;
    // Switching on keeps a mode that is already active: vpnOnlySelected stays, disabled becomes
    // bypassSelected. Switching off gives disabled from either mode.
    const AppBypassMode mode = !enabled                                ? AppBypassMode::disabled
                               : current == AppBypassMode::disabled ? AppBypassMode::bypassSelected
                                                                    : current;
    HomeRoutingSettings next = routing();
    next.appBypassMode = mode;
    routing_.set(std::move(next));
    auto written = storeRoutingChoices(deps_.settings.save(RoutingSettings::appBypassMode, appBypassModeName(mode)));
    const bool stored = co_await std::move(written);
    if (!alive || !stored) co_return;
    // The tunnel was down at the check above but may have come up while the write ran; in that
    // case this restarts it, otherwise it does nothing.
    auto restart = restartVpnForRoutingChange();
    co_await std::move(restart);
}

QCoro::Task<> HomePageState::toggleDirectRegion(std::string code) {
    // Ignored without a notice while connected.
    if (connected()) co_return;
    const auto alive = alive_.token();
    HomeRoutingSettings next = routing();
    auto& countries = next.bypassCountries;
    // A listed code is removed and another is added at the end, so the order is the order of
    // choosing, which directRoutingSummary shows.
    if (const auto found = std::find(countries.begin(), countries.end(), code); found != countries.end())
        countries.erase(found);
    else
        countries.push_back(code);
    // `countries` refers into `next`, which is moved away on the following line, so the write gets
    // a copy.
    const std::vector<std::string> countriesToStore = countries;
    routing_.set(std::move(next));
    auto written = storeRoutingChoices(deps_.settings.save(RoutingSettings::bypassCountries, countriesToStore));
    const bool stored = co_await std::move(written);
    if (!alive || !stored) co_return;
    notifyRoutingSettingsSaved();
    auto restart = restartVpnForRoutingChange();
    co_await std::move(restart);
}

QCoro::Task<> HomePageState::editExceptions() {
    if (!deps_.sheets.editExceptions) co_return;
    const auto alive = alive_.token();
    // The sheet edits domains and address rules as text with one entry per line, and countries and
    // services as lists.
    ExceptionsSheetValues values{routing().bypassCountries, routing().bypassServiceIds, joinedLines(routing().bypassDomains),
                                 joinedLines(routing().bypassIpRules)};
    const auto openSheet = deps_.sheets.editExceptions;  // a copy: the sheet may outlive this object
    auto sheet = openSheet(std::move(values));
    const std::optional<ExceptionsSheetResult> result = co_await std::move(sheet);
    // No result means that the sheet was left without saving.
    if (!result || !alive) co_return;

    // Stored first, the four as one (a half-saved set would mix two choices at the next start): the
    // screen shows only what was saved.
    auto written = storeRoutingChoices(deps_.settings.saveTogether({
        SettingsStore::change(RoutingSettings::bypassCountries, result->countries),
        SettingsStore::change(RoutingSettings::bypassDomains, result->domains),
        SettingsStore::change(RoutingSettings::bypassIpRules, result->ipRules),
        SettingsStore::change(RoutingSettings::bypassServiceIds, result->serviceIds),
    }));
    const bool stored = co_await std::move(written);
    if (!alive || !stored) co_return;

    // Taken afresh after the sheet and the write, so an application mode changed in the meantime
    // is not set back; only the four lists from the sheet are replaced.
    HomeRoutingSettings next = routing();
    next.bypassCountries = result->countries;
    next.bypassDomains = result->domains;
    next.bypassIpRules = result->ipRules;
    next.bypassServiceIds = result->serviceIds;
    routing_.set(std::move(next));
    notifyRoutingSettingsSaved();
    auto restart = restartVpnForRoutingChange();
    co_await std::move(restart);
}

QCoro::Task<> HomePageState::restartVpnForRoutingChange() {
    // With no tunnel up there is nothing to apply, as the next start reads the stored choices
    // anyway. A running sequence is left alone.
    if (!connected() || busy() || !selectedServer()) co_return;
    const auto alive = alive_.token();
    cancelAutoReconnect();
    // Marks the state busy for the time of the stop, so presses are ignored and the engine's
    // report of the tunnel down is not taken for a drop to repair.
    transition({ConnectionTrigger::connectStarted}, "routing settings changed");

    const auto stopVpn = deps_.stopVpn;  // a copy: the stop may outlive this object
    // Not the user's stop: marked as one, it would set the stop flags and keep later drops from
    // being repaired.
    auto stop = settle(withTimeout(stopVpn(false), kRoutingRestartStopTimeout, *deps_.scheduler,
                                   "stop before applying routing settings"));
    const auto stopped = co_await std::move(stop);
    // A failed or late stop does not end the restart: leaving here would keep the state busy.
    if (!stopped.ok()) Log::failure(kTag, "Failed to stop VPN before applying routing settings", stopped.error());
    if (!alive) co_return;
    stopConnectedTicker();
    // Has to come before the reconnect: it clears busy, and connect returns at its first line
    // while that is set.
    transition({ConnectionTrigger::disconnectFinished}, "stopped to apply routing settings");
    // An automatic attempt, so a failure here schedules a reconnection instead of opening a dialog
    // for something the user did not press.
    auto reconnect = connect(true);
    co_await std::move(reconnect);
}

// ---- the apps-and-websites card ----

void HomePageState::publishInstalledApps(HomeInstalledApps next) {
    // The index holds positions in exactly this list, so both change here together and changes to
    // the applications go through this method. It is rebuilt before the set, so a listener that
    // looks an application up already gets the new positions.
    knownAppIndex_.clear();
    for (std::size_t i = 0; i < next.knownApps.size(); ++i) knownAppIndex_.emplace(next.knownApps[i].key(), i);
    installedApps_.set(std::move(next));
}

const InstalledApp* HomePageState::knownApp(const std::string& id) const {
    // The pointer leads into the published list and holds only until the next
    // publishInstalledApps; it is null for an id that is not known.
    const auto found = knownAppIndex_.find(lowerCased(id));
    return found == knownAppIndex_.end() ? nullptr : &knownApps()[found->second];
}

void HomePageState::toggleDirectSection() {
    HomeRoutingSections next = sections_.value();
    next.directSectionExpanded = !next.directSectionExpanded;
    sections_.set(next);
}

void HomePageState::toggleAppSection() {
    HomeRoutingSections next = sections_.value();
    next.appSectionExpanded = !next.appSectionExpanded;
    sections_.set(next);
}

QString HomePageState::directRoutingSummary() const {
    // Services and countries count one entry each, all domains together one, and all address rules
    // together one. Two services, two countries and seven domains make five entries: the text
    // shows both services and the first country and then " +2".
    const AppLocalizations& t = texts();
    const HomeRoutingSettings& r = routing();
    QStringList entries;
    for (const std::string& id : r.bypassServiceIds) entries << QString::fromStdString(bypassServiceLabel(id, t.localeName()));
    for (const std::string& code : r.bypassCountries) entries << QString::fromStdString(code).toUpper();
    if (!r.bypassDomains.empty()) entries << routing_texts::domainsCount(t, r.bypassDomains.size());
    if (!r.bypassIpRules.empty()) entries << routing_texts::ipRulesCount(t, r.bypassIpRules.size());
    if (entries.isEmpty()) return routing_texts::localServicesProtected(t);
    QString text = routing_texts::directPrefix(t) + entries.mid(0, 3).join(" · ");
    if (entries.size() > 3) text += " +" + QString::number(entries.size() - 3);
    return text;
}

QString HomePageState::appRoutingSummary() const {
    const AppLocalizations& t = texts();
    // With nothing chosen, both active modes show their own name instead of a count of zero; when
    // the rules are off, the count plays no part.
    const std::size_t count = routing().selectedAppIds.size();
    switch (routing().appBypassMode) {
        case AppBypassMode::disabled: return routing_texts::offListKept(t);
        case AppBypassMode::vpnOnlySelected:
            return count ? routing_texts::appsThroughVpn(t, count) : routing_texts::modeOnlySelected(t);
        case AppBypassMode::bypassSelected:
            return count ? routing_texts::appsOutsideVpn(t, count) : routing_texts::modeEverythingExcept(t);
    }
    return {};
}

QString HomePageState::appRoutingHint() const {
    switch (routing().appBypassMode) {
        case AppBypassMode::vpnOnlySelected: return routing_texts::hintVpnOnly(texts());
        case AppBypassMode::bypassSelected: return routing_texts::hintBypass(texts());
        case AppBypassMode::disabled: break;
    }
    return routing_texts::perAppOff(texts());
}

namespace {

IconFuture readyIcon(std::optional<QByteArray> bytes) {
    // A future that is done already, so appIconFuture can answer from the cache and from a load in
    // the same way; no bytes means no icon.
    Completer<std::optional<QByteArray>> done;
    done.setValue(std::move(bytes));
    return done.future();
}

}  // namespace

IconFuture HomePageState::appIconFuture(const InstalledApp& app) {
    const std::string key = app.key();
    // Sources are tried from cheap to dear: the cache, the bytes the application brought along, a
    // load under way, and only then a new load.
    if (const auto cached = appIconCache_.find(key); cached != appIconCache_.end() && !cached->second.isEmpty())
        return readyIcon(cached->second);
    if (app.iconBytes && !app.iconBytes->isEmpty()) {
        // Kept under the key, so another copy of the same application that comes without bytes
        // finds the icon too.
        appIconCache_[key] = *app.iconBytes;
        return readyIcon(*app.iconBytes);
    }
    // Several rows may ask for the same icon at once; they share the one load.
    if (const auto pending = pendingIconLoads_.find(key); pending != pendingIconLoads_.end()) return pending->second;
    const auto now = deps_.clock->monotonicNow();
    if (const auto missing = iconMissingSince_.find(key); missing != iconMissingSince_.end()) {
        // An application without an icon is asked about again only after the pause, so a list that
        // redraws does not start a load each time. Once the pause is over the mark goes and a
        // fresh load begins.
        if (now - missing->second < kIconRetryPause) return readyIcon(std::nullopt);
        iconMissingSince_.erase(missing);
    }
    // Takes everything as parameters and captures nothing: parameters are kept in the coroutine's
    // frame, while captures would live in this local closure, which is gone when the method
    // returns. `self` is touched only behind the token.
    auto load = [](HomePageState* self, AliveGuard::Token alive, std::shared_ptr<const InstalledAppDiscovery> discovery,
                   InstalledApp app, std::string key) -> QCoro::Task<std::optional<QByteArray>> {
        auto loading = settle(discovery->loadIcon(std::move(app)));
        const auto loaded = co_await std::move(loading);
        std::optional<QByteArray> bytes;
        // Empty bytes are treated like a missing icon and get the retry pause below, so an icon
        // that cannot be drawn is not cached.
        if (loaded.ok() && loaded.value() && !loaded.value()->isEmpty()) bytes = loaded.value();
        if (!loaded.ok()) Log::warning(kTag, "Failed to load an app icon: " + textFormOf(loaded.error()));
        if (alive) {
            if (bytes) {
                self->appIconCache_[key] = *bytes;
            } else {
                self->iconMissingSince_[key] = self->deps_.clock->monotonicNow();
            }
            if (!self->appIconCache_.contains(key)) self->pendingIconLoads_.erase(key);
        }
        co_return bytes;
    };
    IconFuture future(load(this, alive_.token(), appDiscovery(), app, key));
    // A load that ended at once has left its traces already; only one under way is shared.
    if (!future.isDone()) pendingIconLoads_.insert_or_assign(key, future);
    return future;
}

QCoro::Task<> HomePageState::chooseApps() {
    // One picker at a time: a second press while the list loads or the picker is open does nothing.
    if (!deps_.sheets.chooseApps || choosingApps_) co_return;
    const auto alive = alive_.token();
    choosingApps_ = true;
    // Gives the flag back on every way out, a thrown exception included. The token check is needed
    // because this frame may end after the screen has gone.
    struct Choosing {
        HomePageState* self;
        AliveGuard::Token alive;
        ~Choosing() {
            if (alive) self->choosingApps_ = false;
        }
    } choosing{this, alive};
    // The first page without a search text is the one that loadInstalledAppsPage completes with
    // the chosen applications, so the picker opens with them in view.
    auto loading = settle(loadInstalledAppsPage(1, {}));
    auto loaded = co_await std::move(loading);
    if (!alive) co_return;
    if (!loaded.ok()) {
        Log::warning(kTag, "Failed to load the app list: " + textFormOf(loaded.error()));
        showSnack(routing_texts::couldNotLoadApps(texts()), true);
        co_return;
    }
    InstalledAppPage first = loaded.value();
    // An empty page gets a notice instead of a picker with nothing to pick.
    if (first.apps.empty()) {
        showSnack(routing_texts::noAppsFound(texts()), true);
        co_return;
    }
    AppSelectionRequest request;
    request.firstPage = std::move(first);
    request.selectedAppIds = selectedAppIds();
    // The same rule as in applySelectedApps, so the picker announces the mode that its result will
    // be stored with.
    request.mode = routing().appBypassMode == AppBypassMode::disabled ? AppBypassMode::bypassSelected : routing().appBypassMode;
    // The picker may outlive this screen: then it gets no icons, and its pages come from the listing
    // alone.
    request.iconLoader = [this, alive](const InstalledApp& app) { return alive ? appIconFuture(app) : readyIcon(std::nullopt); };
    // Holds the discovery itself, so pages can still be listed when the member is gone.
    request.pageLoader = [this, alive, discovery = appDiscovery()](int page, std::string query) -> QCoro::Task<InstalledAppPage> {
        if (alive) return loadInstalledAppsPage(page, std::move(query));
        return discovery->listApps(AppBypassPlatform::macos, page, std::move(query));
    };
    const auto openPicker = deps_.sheets.chooseApps;  // a copy: the picker may outlive this object
    auto picking = openPicker(std::move(request));
    const std::optional<std::vector<std::string>> chosen = co_await std::move(picking);
    // No value means that the picker was cancelled. An empty list is a real choice: it clears the
    // selection and is stored.
    if (!chosen || !alive) co_return;
    auto applying = applySelectedApps(*chosen);
    co_await std::move(applying);
}

}  // namespace zelvo
