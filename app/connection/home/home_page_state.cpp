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
#include "app/connection/engine/xray_service.h"
#include "app/connection/home/home_texts.h"
#include "app/connection/locations/last_successful_server.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/monitors/auto_reconnect_scheduler.h"
#include "app/connection/monitors/connection_health_monitor.h"
#include "app/connection/monitors/traffic_stats_monitor.h"
#include "app/connection/monitors/unstable_connection_notice.h"
#include "app/connection/route/route_connection_config.h"
#include "app/connection/tunnel/proxy_endpoint.h"
#include "app/shell/services/haptics.h"
#include "app/shell/services/push/push_notification_service.h"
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

void errorHaptic() { spawn(playErrorHaptic(), "HomePage.haptic"); }
void selectionHaptic() { spawn(hapticSelectionClick(), "HomePage.haptic"); }

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string textFormOf(const std::exception_ptr& error) { return describe(error).textForm; }

// The measured list's selection: the entry with the earlier selection's id, else the default.
std::optional<ServerEntry> keepSelection(const std::vector<ServerEntry>& servers, const std::optional<ServerEntry>& selected) {
    if (selected) {
        for (const auto& entry : servers)
            if (entry.id == selected->id) return entry;
    }
    return defaultServerEntry(servers);
}

}  // namespace

// ---- free helpers ----------------------------------------------------------------------------------

QString connectErrorTextFor(const std::exception_ptr& error, const AppLocalizations& texts) {
    if (isVpnConflictError(error)) return home_texts::anotherVpnBlocking(texts);
    const std::string text = lowerAscii(textFormOf(error));
    if (text.find("network") != std::string::npos || text.find("timeout") != std::string::npos ||
        text.find("unavailable") != std::string::npos)
        return home_texts::networkUnavailable(texts);
    return home_texts::couldNotConnect(texts);
}

QString vpnConflictDetails(const std::exception_ptr& error, const AppLocalizations& texts) {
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
    if (text.rfind(kPrefix, 0) == 0) {
        text.erase(0, kPrefix.size());
        const auto firstNonBlank = text.find_first_not_of(" \t\r\n\f\v");
        text.erase(0, firstNonBlank == std::string::npos ? text.size() : firstNonBlank);
    }
    return QString::fromStdString(std::string(trim(text)));
}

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

HomePageState::HomePageState(HomePageDependencies dependencies)
    : deps_(std::move(dependencies)),
      autoReconnect_(std::make_shared<AutoReconnectScheduler>(AutoReconnectScheduler::timerFactoryOn(deps_.scheduler))),
      unstableNotice_(std::make_shared<UnstableConnectionNotice>(deps_.clock)),
      routeConfigCache_(deps_.routeConfigs, *deps_.clock) {
    if (!deps_.stopVpn) {
        XrayService* xray = &deps_.xray;
        deps_.stopVpn = [xray](bool userInitiated) { return xray->stopNativeVpn(userInitiated); };
    }
}

HomePageState::~HomePageState() {
    if (firstFrameTimer_) deps_.scheduler->cancel(*firstFrameTimer_);
    if (connectedTicker_) deps_.scheduler->cancel(*connectedTicker_);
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

void HomePageState::initState() {
    spawn(loadServers(true), "HomePage.loadServers");
    spawn(loadAutoReconnectSetting(), "HomePage.loadAutoReconnectSetting");
    settingsListener_ =
        deps_.settings.autoReconnect().subscribe(alive_.guard([this](bool enabled) { onAutoReconnectSettingChanged(enabled); }));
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
        firstFrameTimer_.reset();
        onAccountStatusChanged();
        spawn(syncNativeStatus(true), "HomePage.syncNativeStatus");
    }));
}

// ---- the state machine and notices ----------------------------------------------------------------

void HomePageState::transition(ConnectionInput input, std::string_view reason) { machine_.apply(input, reason, texts()); }

void HomePageState::publishNotice(QString text, HomeNotice::Kind kind, std::chrono::milliseconds duration,
                                  bool replacesVisible) {
    notice_.set(HomeNotice{++noticeSerial_, std::move(text), kind, duration, replacesVisible});
}

void HomePageState::showSnack(const QString& text, bool isError, std::chrono::milliseconds duration) {
    const auto now = deps_.clock->monotonicNow();
    if (lastNoticeText_ && *lastNoticeText_ == text && lastNoticeAt_ && now - *lastNoticeAt_ < kNoticeRepeatWindow) return;
    lastNoticeText_ = text;
    lastNoticeAt_ = now;
    if (isError) errorHaptic();
    publishNotice(text, isError ? HomeNotice::Kind::error : HomeNotice::Kind::plain, duration, true);
}

QString HomePageState::connectErrorText(const std::exception_ptr& error) const { return connectErrorTextFor(error, texts()); }

QCoro::Task<> HomePageState::waitMinimumVisible(std::chrono::steady_clock::time_point startedAt,
                                                std::chrono::milliseconds minimum) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(deps_.clock->monotonicNow() - startedAt);
    const auto rest = minimum - elapsed;
    if (rest.count() <= 0) co_return;
    auto sleep = deps_.scheduler->sleep(rest);
    co_await std::move(sleep);
}

bool HomePageState::userStopped() const { return userDisconnected_ || deps_.xray.userStopRequested(); }

// ---- connect -------------------------------------------------------------------------------------------

QCoro::Task<> HomePageState::connect(bool isAutoReconnect) {
    if (busy()) co_return;
    const auto alive = alive_.token();
    if (!isAutoReconnect) {
        userDisconnected_ = false;
        cancelAutoReconnect();
    }

    auto gate = checkFeatureEnabled(kVpnFeature, clientVersionRefusalText(texts()), !isAutoReconnect);
    const bool allowed = co_await std::move(gate);
    if (!alive || !allowed) co_return;

    auto account = ensureAccountReady(isAutoReconnect);
    const bool ready = co_await std::move(account);
    if (!alive || !ready) co_return;

    if (!selectedServer()) {
        // Shown directly: never suppressed as a repeat, and it leaves the visible notice alone.
        errorHaptic();
        publishNotice(home_texts::locationsLoading(texts()), HomeNotice::Kind::error, kNoticeDuration, false);
        co_return;
    }
    if (selectedServer()->quotaLimitExceeded) {
        auto reload = loadServers(false);
        co_await std::move(reload);
        if (!alive || !selectedServer()) co_return;
    }
    const ServerEntry selection = *selectedServer();
    if (!selection.connectable || selection.quotaLimitExceeded) {
        errorHaptic();
        showSnack(home_texts::trafficEnded(texts()), true);
        if (!isAutoReconnect) {
            auto profile = deps_.sheets.openProfile(ProfileArrival::topUp);
            co_await std::move(profile);
        }
        co_return;
    }

    auto precheck = settle(deps_.xray.ensureNoConflictingVpn());
    const auto checked = co_await std::move(precheck);
    if (!alive) co_return;
    if (!checked.ok() && isVpnConflictError(checked.error())) {
        if (isAutoReconnect) {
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

    transition({ConnectionTrigger::connectStarted}, isAutoReconnect ? "automatic connect" : "user connect");
    const auto startedAt = deps_.clock->monotonicNow();
    selectionHaptic();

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

    auto prepare = withTimeout(prepareConnectionConfig(selection), kConfigTimeout, *deps_.scheduler, networkMessage);
    TunnelConfig config = co_await std::move(prepare);
    if (!alive) co_return;
    Log::info(kTag, "🔌 VPN connect config source: grpc");

    auto start = settle(withTimeout(deps_.xray.startNativeVpn(config), kStartTimeout, *deps_.scheduler, networkMessage));
    const auto started = co_await std::move(start);
    if (!alive) co_return;
    if (!started.ok()) {
        try {
            started.rethrow();
        } catch (const TimeoutError&) {
            // The start runs on behind the limit: tell the engine to give it up.
            spawn(deps_.stopVpn(false), "HomePage.stopAfterStartTimeout");
        } catch (...) {
        }
        // Credentials refused or expired are never sent again.
        routeConfigCache_.drop(selection.id);
        started.rethrow();
    }

    auto persist = persistLastSuccessfulServer(selection);
    co_await std::move(persist);
    if (!alive) co_return;
    if (const auto endpoint = proxyEndpointOf(config)) startHealthMonitor(endpoint->address, static_cast<int>(endpoint->port));
    startTrafficStats();

    auto wait = waitMinimumVisible(startedAt, kConnectMinimumVisible);
    co_await std::move(wait);
    if (!alive) co_return;
    transition({ConnectionTrigger::connectSucceeded}, "tunnel started");
    selectionHaptic();
    autoReconnect_->reset();
}

QCoro::Task<> HomePageState::handleConnectFailure(bool isAutoReconnect, std::exception_ptr error,
                                                  std::chrono::steady_clock::time_point startedAt) {
    const auto alive = alive_.token();
    Log::failure(kTag, "VPN connect failed", error, "HomePageState::connect");
    Log::warning(kTag, "⚠️ VPN connect failed: " + textFormOf(error));

    auto wait = waitMinimumVisible(startedAt, kConnectMinimumVisible);
    co_await std::move(wait);
    if (!alive) co_return;

    if (isSubscriptionRequiredError(error, texts())) {
        stopConnectedTicker();
        deps_.traffic.reset();
        transition({ConnectionTrigger::subscriptionRequired}, "subscription required");
        if (!isAutoReconnect) {
            auto plans = openPlansSheet();
            co_await std::move(plans);
        }
        co_return;
    }

    stopConnectedTicker();
    deps_.traffic.reset();
    const QString text = connectErrorText(error);
    transition({ConnectionTrigger::connectFailed, false, text}, describe(error).typeName);
    if (isAutoReconnect) {
        spawn(scheduleAutoReconnect("auto-reconnect-failed"), "HomePage.scheduleAutoReconnect");
        co_return;
    }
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
    userDisconnected_ = true;
    cancelAutoReconnect();
    const auto startedAt = deps_.clock->monotonicNow();
    transition({ConnectionTrigger::disconnectStarted}, "user disconnect");

    auto stop = settle(deps_.stopVpn(true));
    const auto stopped = co_await std::move(stop);
    if (!alive) co_return;

    auto wait = waitMinimumVisible(startedAt, kDisconnectMinimumVisible);
    co_await std::move(wait);
    if (!alive) co_return;
    stopConnectedTicker();
    deps_.traffic.reset();
    transition({ConnectionTrigger::disconnectFinished}, stopped.ok() ? "engine stopped" : "engine stop failed");
    if (!stopped.ok()) {
        // The button that asked has nobody to hand a failure to: it is the user's to see.
        Log::failure(kTag, "VPN disconnect failed", stopped.error(), "HomePageState::disconnect");
        showSnack(home_texts::couldNotDisconnect(texts()), true);
    }
}

QCoro::Task<> HomePageState::toggleConnection() {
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
    if (connectedTicker_) deps_.scheduler->cancel(*connectedTicker_);
    connectedTicker_ = deps_.scheduler->schedulePeriodic(kTickerPeriod, alive_.guard([this] {
        if (!connected()) return;
        const int seconds = connectedSeconds_.value() + 1;
        connectedSeconds_.set(seconds);
        if (seconds % kStatusSyncEveryTicks == 0) spawn(syncNativeStatus(false), "HomePage.syncNativeStatus");
    }));
}

void HomePageState::stopConnectedTicker() {
    if (connectedTicker_) deps_.scheduler->cancel(*connectedTicker_);
    connectedTicker_.reset();
    connectedSeconds_.set(0);
}

QCoro::Task<> HomePageState::syncNativeStatus(bool force) {
    if (statusSyncRunning_) co_return;
    if (!force && !(connected() && !busy())) co_return;
    const auto alive = alive_.token();
    statusSyncRunning_ = true;
    auto refresh = settle(deps_.xray.refreshNativeStatus());
    const auto refreshed = co_await std::move(refresh);
    if (!alive) co_return;
    const auto applied = capture([&] {
        const bool active = refreshed.value();
        if (active) {
            if (!connected()) {
                transition({ConnectionTrigger::statusFound, true}, force ? "forced status sync" : "status sync");
                startConnectedTicker();
                startTrafficStats();
            }
        } else if (connected() || force) {
            const bool dropped = droppedUnasked();
            stopConnectedTicker();
            deps_.traffic.reset();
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
    transition({ConnectionTrigger::tunnelReported, isConnected}, "engine connection state");
    if (isConnected) {
        userDisconnected_ = false;
        autoReconnect_->reset();
        startConnectedTicker();
        startTrafficStats();
    } else {
        stopConnectedTicker();
        deps_.traffic.reset();
        stopHealthMonitor();
        if (dropped)
            spawn(scheduleAutoReconnect("status-disconnect"), "HomePage.scheduleAutoReconnect");
    }
    co_return;
}

void HomePageState::onUserStop() {
    userDisconnected_ = true;
    cancelAutoReconnect();
}

void HomePageState::onCrash() {
    transition({ConnectionTrigger::crashed}, "engine crashed");
    spawn(scheduleAutoReconnect("xray-crash"), "HomePage.scheduleAutoReconnect");
    const auto now = deps_.clock->monotonicNow();
    if (lastCrashNoticeAt_ && now - *lastCrashNoticeAt_ < kCrashNoticeWindow) return;
    lastCrashNoticeAt_ = now;
    publishNotice(home_texts::crashNotice(texts()), HomeNotice::Kind::crash, kCrashNoticeDuration, true);
}

void HomePageState::onAccountStatusChanged() {
    switch (deps_.account.status().value()) {
        case AuthGateStatus::unauthenticated:
            plansSheetOpen_ = false;
            userDisconnected_ = true;
            routeConfigCache_.clear();
            cancelAutoReconnect();
            spawn(deps_.stopVpn(true), "HomePage.stopOnSignOut");
            break;
        case AuthGateStatus::noSubscription:
            if (deps_.sheets.homeIsTopMost && deps_.sheets.homeIsTopMost() && !plansSheetOpen_ && !accountCheckRunning_) {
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
    if (!isTopUpDeepLink(link)) return;
    spawn(deps_.sheets.openProfile(ProfileArrival::topUp), "HomePage.openTopUp");
}

void HomePageState::onAutoReconnectSettingChanged(bool enabled) {
    autoReconnectEnabled_.set(enabled);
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

void HomePageState::cancelAutoReconnect() { autoReconnect_->cancel(); }

QCoro::Task<> HomePageState::scheduleAutoReconnect(std::string reason) {
    const auto alive = alive_.token();
    auto load = deps_.settings.loadAutoReconnect();
    const bool enabled = co_await std::move(load);
    if (!alive) co_return;
    autoReconnectEnabled_.set(enabled);

    const auto token = alive_.token();
    AutoReconnectRequest request;
    request.settingEnabled = enabled;
    request.giveUpText = home_texts::couldNotRestore(texts());
    request.reason = std::move(reason);
    request.hasLocation = [this, token] { return token && selectedServer().has_value(); };
    request.busy = [this, token] { return token && busy(); };
    request.connected = [this, token] { return token && connected(); };
    request.userStopped = [this, token] { return token && userStopped(); };
    request.isShown = [token] { return token.alive(); };
    SettingsStore* settings = &deps_.settings;
    request.readSetting = [settings] { return settings->loadAutoReconnect(); };
    request.log = [](const std::string& text) { Log::info(kTag, "🔄 " + text); };
    request.connect = [this, token]() -> QCoro::Task<> {
        if (!token) co_return;
        auto connecting = connect(true);
        co_await std::move(connecting);
    };
    request.delayText = [this, token](std::chrono::seconds delay) {
        return token ? home_texts::restoringIn(texts(), delay) : QString();
    };
    request.setNote = [this, token](const QString& note) {
        if (token) transition({ConnectionTrigger::noteReplaced, false, note}, "automatic reconnection");
    };
    autoReconnect_->schedule(std::move(request));
}

// ---- feature gate, account, sheets -------------------------------------------------------------------

QCoro::Task<bool> HomePageState::checkFeatureEnabled(std::string feature, QString fallbackText, bool showMessage) {
    const auto alive = alive_.token();
    auto check = deps_.policy.isFeatureAllowed(std::move(feature));
    const bool allowed = co_await std::move(check);
    if (allowed) co_return true;
    if (showMessage && alive) {
        const std::string message = deps_.policy.state().value().displayMessage();
        const QString text = message.empty() ? fallbackText : QString::fromStdString(message);
        if (!text.isEmpty()) showSnack(text, true);
    }
    co_return false;
}

QCoro::Task<bool> HomePageState::ensureAccountReady(bool isAutoReconnect) {
    const auto alive = alive_.token();
    const AuthGateStatus status = deps_.account.status().value();
    if (!isAutoReconnect && status != AuthGateStatus::authorized) {
        if (status == AuthGateStatus::noSubscription) {
            auto plans = openPlansSheet();
            co_await std::move(plans);
            co_return false;
        }
        accountCheckRunning_ = true;
        auto refresh = settle(deps_.account.refreshSession());
        const auto refreshed = co_await std::move(refresh);
        if (!alive) {
            refreshed.rethrow();
            co_return false;
        }
        if (!refreshed.ok()) {
            accountCheckRunning_ = false;
            refreshed.rethrow();
        }
        const AuthGateStatus now = deps_.account.status().value();
        if (now == AuthGateStatus::noSubscription) {
            auto plans = openPlansSheet();
            co_await std::move(plans);
            if (alive) accountCheckRunning_ = false;
            co_return false;
        }
        accountCheckRunning_ = false;
        co_return now == AuthGateStatus::authorized;
    }

    auto refresh = deps_.account.refreshInBackground();
    co_await std::move(refresh);
    if (!alive) co_return false;
    if (!isAutoReconnect && deps_.account.status().value() == AuthGateStatus::noSubscription) {
        auto plans = openPlansSheet();
        co_await std::move(plans);
        if (!alive) co_return false;
    }
    co_return deps_.account.status().value() == AuthGateStatus::authorized;
}

QCoro::Task<> HomePageState::openPlansSheet() {
    if (plansSheetOpen_) co_return;
    plansSheetOpen_ = true;
    errorHaptic();
    auto show = showPlansSheet();
    co_await std::move(show);
}

bool HomePageState::telegramLinkedNow() {
    const bool linked = deps_.sheets.syncAccountSecurity ? deps_.sheets.syncAccountSecurity() : false;
    return linked || deps_.account.authMethod() == std::optional<std::string>("telegram");
}

QCoro::Task<> HomePageState::showPlansSheet() {
    const auto alive = alive_.token();
    PlansSheetRequest request;
    request.telegramLinked = telegramLinkedNow();
    request.plans = plansPricedAboveZero(currentPlanList(deps_.account));
    request.plansEmpty = request.plans.empty();
    request.channelRewardClaimed = deps_.account.channelRewardClaimed().value();
    // The values the sheet follows while it is open; a later opening gets values of its own.
    auto values = std::make_shared<Observable<PlansSheetValues>>(PlansSheetValues{
        request.plans, request.plansEmpty, request.telegramLinked, request.channelRewardClaimed.value_or(false)});
    plansSheetValues_ = values;
    request.values = values;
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

    auto sheet = settle(deps_.sheets.showPlansSheet(std::move(request)));
    // The sheet is up: fresh plans and, when signed in, the bonus status, applied while it stays open.
    spawn(loadPlansForSheet(values), "HomePage.loadPlansForSheet");
    if (!deps_.account.isSignedOut()) spawn(loadRewardForSheet(values), "HomePage.loadRewardForSheet");
    const auto shown = co_await std::move(sheet);
    if (!alive) co_return;
    if (plansSheetValues_ == values) plansSheetValues_.reset();
    plansSheetOpen_ = false;
    deps_.sheets.syncAccountSecurity();
    shown.rethrow();
}

void HomePageState::updatePlansSheet(const PlansSheetSource& values, const std::function<void(PlansSheetValues&)>& change) {
    if (!values || plansSheetValues_ != values) return;
    PlansSheetValues next = values->value();
    change(next);
    next.telegramLinked = telegramLinkedNow();
    values->set(std::move(next));
}

QCoro::Task<> HomePageState::loadPlansForSheet(PlansSheetSource values) {
    const auto alive = alive_.token();
    auto loading = settle(deps_.account.loadSubscriptions());
    const auto loaded = co_await std::move(loading);
    if (!alive) co_return;
    const std::vector<SubscriptionPlan> plans = loaded.ok() ? plansPricedAboveZero(loaded.value()) : std::vector<SubscriptionPlan>{};
    updatePlansSheet(values, [&](PlansSheetValues& next) {
        next.plans = plans;
        next.loading = false;
    });
}

QCoro::Task<> HomePageState::loadRewardForSheet(PlansSheetSource values) {
    const auto alive = alive_.token();
    auto loading = settle(deps_.account.loadChannelRewardStatus());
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

    auto methods = settle(deps_.sheets.loadPaymentMethods());
    auto account = settle(deps_.sheets.refreshPaymentsAccount());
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
    auto sheet = deps_.sheets.showPaymentSheet(std::move(request));
    co_await std::move(sheet);
    if (!alive) co_return;

    if (!deps_.account.isSignedOut()) {
        auto payments = settle(deps_.sheets.refreshPaymentsAccount());
        auto reward = settle(deps_.sheets.loadChannelRewardStatus());
        auto background = settle(deps_.account.refreshInBackground());
        co_await std::move(payments);
        co_await std::move(reward);
        const auto refreshed = co_await std::move(background);
        if (!alive) co_return;
        deps_.sheets.syncAccountSecurity();
        refreshed.rethrow();
    }
}

void HomePageState::showTelegramRequired() {
    showSnack(plans_notices::telegramRequired(texts()), true, kBonusNoticeDuration);
}

QCoro::Task<> HomePageState::openTelegramLinking() {
    const auto alive = alive_.token();
    if (deps_.sheets.closeTopSheet) deps_.sheets.closeTopSheet();
    showTelegramRequired();
    if (!deps_.sheets.openProfile) co_return;
    auto profile = settle(deps_.sheets.openProfile(ProfileArrival::security));
    co_await std::move(profile);
    if (!alive) co_return;
    deps_.sheets.syncAccountSecurity();
}

QCoro::Task<bool> HomePageState::claimChannelBonus() {
    const auto alive = alive_.token();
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
    if (answer.value().success()) {
        deps_.sheets.syncAccountSecurity();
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
    if (conflictDialogOpen_) co_return;
    const auto alive = alive_.token();
    const QString details = vpnConflictDetails(error, texts());
    conflictDialogOpen_ = true;
    auto dialog = settle(deps_.sheets.showVpnConflictDialog(details));
    const auto shown = co_await std::move(dialog);
    if (!alive) co_return;
    conflictDialogOpen_ = false;
    shown.rethrow();
}

// ---- locations ----------------------------------------------------------------------------------------

QCoro::Task<TunnelConfig> HomePageState::prepareConnectionConfig(const ServerEntry& entry) {
    const AppLocalizations& language = texts();
    auto prepare = routeConfigCache_.prepareConnectionConfig(entry, language.localeName(), language);
    co_return co_await std::move(prepare);
}

QCoro::Task<> HomePageState::persistLastSuccessfulServer(const ServerEntry& entry) {
    auto persist = zelvo::persistLastSuccessfulServer(deps_.settings, entry, deps_.clock->now());
    co_await std::move(persist);
}

void HomePageState::publishServers(std::vector<ServerEntry> servers) {
    HomeLocations next;
    next.selected = keepSelection(servers, locations_.value().selected);
    next.servers = std::move(servers);
    next.loading = locations_.value().loading;
    locations_.set(std::move(next));
}

QCoro::Task<> HomePageState::loadServers(bool showError) {
    const auto alive = alive_.token();
    {
        HomeLocations loading = locations_.value();
        loading.loading = true;
        locations_.set(std::move(loading));
    }
    auto load = settle(deps_.servers.loadServersOrFallback());
    const auto loaded = co_await std::move(load);
    if (!alive) co_return;
    const auto listed = capture([&] { return listedServerEntries(loaded.value()); });
    if (!listed.ok()) {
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
    locations_.set(next);
    spawn(measureLatencies(next.servers), "HomePage.measureLatencies");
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
    if ((!address || !port) && entry.connectable && !entry.quotaLimitExceeded) {
        auto prepare = settle(withTimeout(prepareConnectionConfig(entry), kLatencyConfigTimeout, *deps_.scheduler,
                                          "latency endpoint"));
        const auto prepared = co_await std::move(prepare);
        if (!alive) co_return entry;
        if (prepared.ok()) {
            const auto endpoint = proxyEndpointOf(prepared.value());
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
    for (const auto& entry : entries) measuring.push_back(measureOne(entry));
    std::vector<ServerEntry> measured;
    measured.reserve(entries.size());
    for (auto& task : measuring) {
        ServerEntry entry = co_await std::move(task);
        measured.push_back(std::move(entry));
    }
    if (!alive) co_return;
    publishServers(std::move(measured));
    if (!selectedServer() || !selectedServer()->latencyMs) spawn(measureSelectedLatency(), "HomePage.measureSelectedLatency");
}

QCoro::Task<> HomePageState::measureSelectedLatency() {
    if (!selectedServer() || selectedServer()->latencyMs) co_return;
    const auto alive = alive_.token();
    const ServerEntry selection = *selectedServer();
    if (!selection.connectable || selection.quotaLimitExceeded) {
        applyServerLatency(selection.id, std::nullopt);
        co_return;
    }
    const int request = ++latencyRequestCounter_;
    auto measure = [&]() -> QCoro::Task<> {
        auto prepare = withTimeout(prepareConnectionConfig(selection), kSelectedLatencyConfigTimeout, *deps_.scheduler,
                                   "selected server latency");
        const TunnelConfig config = co_await std::move(prepare);
        if (!alive || latencyRequestCounter_ != request) co_return;
        const auto endpoint = proxyEndpointOf(config);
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
    if (alive && latencyRequestCounter_ == request) applyServerLatency(selection.id, std::nullopt);
}

void HomePageState::onSelectedServerChanged(const std::optional<ServerEntry>&) {}
void HomePageState::notifyRoutingSettingsSaved() {}

// ---- monitors -----------------------------------------------------------------------------------------

void HomePageState::startHealthMonitor(std::string host, int port) {
    deps_.health.setOnDegraded(alive_.guard([this] { spawn(onConnectionDropped(), "HomePage.onConnectionDropped"); }));
    healthDegradedListener_ =
        deps_.health.degraded().subscribe(alive_.guard([this](bool degraded) { connectionUnstable_.set(degraded); }));
    deps_.health.start(std::move(host), port);
}

void HomePageState::stopHealthMonitor() {
    deps_.health.stop();
    deps_.health.setOnDegraded({});
    healthDegradedListener_.cancel();
    connectionUnstable_.set(false);
}

void HomePageState::startTrafficStats() { deps_.traffic.start(); }

QCoro::Task<> HomePageState::onConnectionDropped() {
    const auto alive = alive_.token();
    auto refresh = settle(deps_.xray.refreshNativeStatus());
    const auto refreshed = co_await std::move(refresh);
    if (!alive) co_return;
    if (!refreshed.ok()) {
        Log::failure(kTag, "Native VPN status check after a dropped connection failed", refreshed.error());
        co_return;
    }
    if (refreshed.value()) {
        errorHaptic();
        unstableBanner_.set(std::optional<std::uint64_t>(++noticeSerial_));
        if (!deps_.sheets.showUnstableConnectionDialog) co_return;
        auto dialog = unstableNotice_->showDialogIfDue(deps_.sheets.showUnstableConnectionDialog);
        co_await std::move(dialog);
        co_return;
    }
    const bool dropped = droppedUnasked();
    stopConnectedTicker();
    deps_.traffic.reset();
    stopHealthMonitor();
    transition({ConnectionTrigger::connectionDropped}, "health monitor found the tunnel down");
    if (dropped) spawn(scheduleAutoReconnect("status-disconnect"), "HomePage.scheduleAutoReconnect");
}

// ---- installed applications ----

std::shared_ptr<const InstalledAppDiscovery> HomePageState::appDiscovery() {
    if (!deps_.appDiscovery)
        deps_.appDiscovery =
            std::make_shared<const InstalledAppDiscovery>(InstalledAppDiscovery::defaultsFor(AppContext::current()));
    return deps_.appDiscovery;
}

QCoro::Task<InstalledAppPage> HomePageState::loadInstalledAppsPage(int page, std::string query) {
    const auto alive = alive_.token();
    // Held here, so the listing outlives this state should the screen close meanwhile.
    const std::shared_ptr<const InstalledAppDiscovery> discovery = appDiscovery();
    const bool firstBlankPage = page == 1 && trimmed(query).empty();
    auto listing = discovery->listApps(AppBypassPlatform::macos, page, std::move(query));
    InstalledAppPage listed = co_await std::move(listing);
    if (!alive) co_return listed;
    HomeInstalledApps next{mergeKnownApps(knownApps(), listed.apps), true};
    installedApps_.set(std::move(next));
    if (firstBlankPage) listed.apps = withSelectedApps(listed.apps);
    co_return listed;
}

std::vector<InstalledApp> HomePageState::mergeKnownApps(const std::vector<InstalledApp>& known,
                                                        const std::vector<InstalledApp>& incoming) {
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
    for (const std::string& id : selectedAppIds_) {
        const std::string key = lowerCased(id);
        if (!keys.insert(key).second) continue;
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

}  // namespace zelvo
