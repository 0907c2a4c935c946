/*
 * Keeps the account's fields and its gate status in step with the server. A refresh asks for the
 * app snapshot first and falls back to the self-info plus the profile; the answer is applied to a
 * copy of the fields, which is then published, and the status follows from whether a subscription
 * is active. Calls suspend at each co_await, and in the meantime the store may be destroyed or the
 * user signed out. An alive token covers the first case, and a generation number, raised by
 * logout, lets late answers of the old session be dropped.
 */
#include "app/account/store/account_store.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/account/sign_in_methods/apple_sign_in.h"
#include "app/account/sign_in_methods/google_sign_in.h"
#include "app/account/snapshot/profile_mapping.h"
#include "app/api/errors/error_codes.h"
#include "app/api/errors/error_texts.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/services/analytics_service.h"
#include "app/shell/services/push/push_notification_service.h"
#include "engine/async/clock.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "AccountStore";

std::string trimmedLower(const std::string& text) { return toLowerAscii(trimmed(text)); }

bool isRefusedRefreshMessage(const std::string& normalized) {
    return normalized == "refresh token is invalid" || normalized == "refresh token replay detected";
}

// The gRPC codes UNKNOWN, DEADLINE_EXCEEDED, RESOURCE_EXHAUSTED, INTERNAL and UNAVAILABLE. They
// say nothing about the account, so refreshSessionFailed restores a status instead of showing an
// error.
bool isTransientStatus(int code) { return code == 2 || code == 4 || code == 8 || code == 13 || code == 14; }

}  // namespace

bool isSessionEndingError(const GrpcError& error) {
    // 16 is UNAUTHENTICATED and 7 is PERMISSION_DENIED. The code alone is not enough: the whole
    // message, trimmed and lower-cased, must also be in the list, so " User_Not_Found" ends the
    // session and "token expired" does not.
    if (error.code() != 16 && error.code() != 7) return false;
    static const std::array<std::string_view, 5> messages = {"account_device_revoked", "account_device_not_found",
                                                             "user_not_found", "refresh token is invalid",
                                                             "refresh token replay detected"};
    const std::string normalized = trimmedLower(error.message());
    return std::find(messages.begin(), messages.end(), normalized) != messages.end();
}

bool isSessionEndingResponse(const std::string& errorCode, const std::string& message) {
    const std::string code = errorCodeOrDerived(errorCode, Failure(message));
    if (code == "account_device_revoked" || code == "account_device_not_found" || code == "user_not_found") return true;
    // The two refresh-token refusals are recognised by their text, whatever other code came with
    // them.
    return isRefusedRefreshMessage(trimmedLower(message));
}

std::unique_ptr<AccountStore> AccountStore::createDefault(AppContext& context) {
    AccountStoreHooks hooks;
    hooks.resetPayments = [] { PaymentsStore::instance().reset(); };
    hooks.refreshBilling = [] { return refreshBillingAccount(); };
    // The plugin is captured by itself, so the hook holds no reference to the context.
    hooks.requestAppleIdentity = [plugin = context.appleSignIn] { return requestAppleIdentity(plugin); };
    hooks.requestGoogleIdentity = [] { return GoogleSignIn::instance().requestIdentity(); };
    // Analytics is reported without waiting; the facade never fails.
    hooks.setAnalyticsUserId = [](const std::string& userId) {
        spawn(AnalyticsService::instance().setUserId(userId), "AnalyticsService.setUserId");
    };
    hooks.logLogout = [] { spawn(AnalyticsService::instance().logLogout(), "AnalyticsService.logLogout"); };
    hooks.clearAnalyticsUserId = [] {
        spawn(AnalyticsService::instance().clearUserId(), "AnalyticsService.clearUserId");
    };
    hooks.logLogin = [](const std::string& authMethod) {
        spawn(AnalyticsService::instance().logLogin(authMethod), "AnalyticsService.logLogin");
    };
    hooks.initializePush = [] { return PushNotificationService::instance().initialize(); };
    hooks.unregisterPush = [] { return PushNotificationService::instance().unregister(); };
    return std::make_unique<AccountStore>(AccountStoreDependencies{
        ApiClient::instance(), XrayConnectionService::instance(), context.preferences, context.clock, std::move(hooks)});
}

// The preferences are handed to authIdentityStore_ before they are moved into preferences_.
// Members are initialised in the order the class declares them, not in the order of this list, so
// preferences_ must stay declared after authIdentityStore_.
AccountStore::AccountStore(AccountStoreDependencies dependencies)
    : api_(dependencies.api),
      clock_(std::move(dependencies.clock)),
      hooks_(std::move(dependencies.hooks)),
      subscriptionsRepository_(dependencies.api),
      authIdentityStore_(dependencies.preferences),
      trafficSettingsRepository_(dependencies.api),
      trafficPackagesRepository_(dependencies.xray),
      appSnapshotRepository_(dependencies.xray),
      preferences_(std::move(dependencies.preferences)) {}

QCoro::Task<usermanager::GetSelfInfoResponse> AccountStore::fetchSelfInfo() { return api_.getSelfInfo(); }

QCoro::Task<> AccountStore::refreshBilling() {
    if (!hooks_.refreshBilling) co_return;
    const auto refresh = hooks_.refreshBilling;  // a copy: the call may outlive this object
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

// Tests only that a token is there. Whether the server still accepts it shows in the error of a
// later call.
bool AccountStore::isSignedOut() const {
    const auto& token = api_.cachedAccessToken();
    return !token || token->empty();
}

std::int64_t AccountStore::nowUnixSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count();
}

// ---- fields ------------------------------------------------------------------------------------

AccountSnapshotState AccountStore::snapshotState() const {
    // The apply functions change this copy, and the store's fields stay as they were until
    // publish. The status is copied in for them to read, but publish does not write it back.
    AccountSnapshotState state;
    state.status = status_.value();
    state.subscriptions = subscriptions_.value();
    state.latestSubscriptions = latestSubscriptions_.value();
    state.subscriptionId = subscriptionId_.value();
    state.subscriptionExpiresAtUnix = subscriptionExpiresAtUnix_.value();
    state.profile = profile_.value();
    state.deviceLimitState = deviceLimitState_.value();
    state.channelRewardClaimed = channelRewardClaimed_.value();
    state.autoRenew = autoRenew_.value();
    state.cardBound = cardBound_.value();
    state.trafficPlan = trafficPlan_.value();
    state.serverCatalogue = serverCatalogue_.value();
    state.identityLabel = identityLabel_;
    return state;
}

// Must follow snapshotState with no co_await in between, or a field changed meanwhile would be
// overwritten with its older value. The status is left to the caller, which sets it after the data
// is in place.
void AccountStore::publish(const AccountSnapshotState& state) {
    identityLabel_ = state.identityLabel;
    profile_.set(state.profile);
    subscriptionId_.set(state.subscriptionId);
    subscriptionExpiresAtUnix_.set(state.subscriptionExpiresAtUnix);
    autoRenew_.set(state.autoRenew);
    cardBound_.set(state.cardBound);
    trafficPlan_.set(state.trafficPlan);
    deviceLimitState_.set(state.deviceLimitState);
    channelRewardClaimed_.set(state.channelRewardClaimed);
    latestSubscriptions_.set(state.latestSubscriptions);
    subscriptions_.set(state.subscriptions);
    serverCatalogue_.set(state.serverCatalogue);
}

void AccountStore::carryOut(const AccountApplyResult& result) {
    if (result.analyticsUserId && hooks_.setAnalyticsUserId) hooks_.setAnalyticsUserId(*result.analyticsUserId);
    if (result.identityToSave) {
        // A failed save is logged and goes no further, so the refresh still counts and the
        // published fields stand.
        auto saved = capture([&] { authIdentityStore_.saveIdentity(result.identityToSave); });
        if (!saved.ok()) Log::failure(kTag, "Failed to save the sign-in identity", saved.error());
    }
}

// Clears what belongs to the user but not the status, the error texts or the two plan lists. As
// latestSubscriptions_ stays, a refresh that finds it filled does not ask for the list again.
void AccountStore::resetAccountData() {
    subscriptionId_.set(std::nullopt);
    subscriptionExpiresAtUnix_.set(std::nullopt);
    profile_.set(std::nullopt);
    referralInfo_.set(std::nullopt);
    deviceLimitState_.set(std::nullopt);
    pendingDeviceLimit_.set(std::nullopt);
    channelRewardClaimed_.set(std::nullopt);
    autoRenew_.set(std::nullopt);
    cardBound_.set(std::nullopt);
    trafficPlan_.set(TrafficPlanState::empty());
    serverCatalogue_.set({});
}

void AccountStore::startPushInitialize() {
    if (hooks_.initializePush) spawn(hooks_.initializePush, "AccountStore.initializePush");
}

// The purchase list and the network error are cleared before the status changes, so code that
// reacts to the new status finds them gone. latestSubscriptions_ keeps its plans.
void AccountStore::authorize() {
    subscriptions_.set({});
    networkError_.set(std::nullopt);
    status_.set(AuthGateStatus::authorized);
    startPushInitialize();
}

// ---- fetch and apply -----------------------------------------------------------------------------

QCoro::Task<std::optional<SelfInfoRefreshResult>> AccountStore::refreshFromAppSnapshot(std::uint64_t generation) {
    // The result tells the caller how to go on: none means the snapshot was of no use and the
    // self-info should be asked, while notApplied means the session changed or ended and the
    // caller must stop. An exception from the call passes through to the settle in the outer
    // refresh.
    const auto alive = alive_.token();
    auto fetching = appSnapshotRepository_.getClientAppSnapshot();
    const GetClientAppSnapshotResponse answer = co_await std::move(fetching);
    // The alive token is tested first, because generation_ is a member and must not be read once
    // the store is gone.
    if (!alive || generation_ != generation) co_return SelfInfoRefreshResult::notApplied();
    if (answer.success()) {
        // An answer that succeeds without a usable profile changes nothing and sends the caller to
        // the self-info.
        if (!answer.has_profile() || !answer.profile().success()) co_return std::nullopt;
        AccountSnapshotState state = snapshotState();
        const AccountApplyResult result =
            state.applyClientAppSnapshot(answer, selfInfoFromAppSnapshot(answer), nowUnixSeconds());
        publish(state);
        carryOut(result);
        co_return result.refresh;
    }
    auto ending = endSessionIfDeviceRevoked(answer.error_code(), answer.message());
    const bool ended = co_await std::move(ending);
    if (ended) co_return SelfInfoRefreshResult::notApplied();
    co_return std::nullopt;
}

// The self-info is taken by value, so the coroutine owns it while the profile is being fetched. A
// failed profile call does not fail the refresh: the self-info is then applied alone, with a null
// profile.
QCoro::Task<SelfInfoRefreshResult> AccountStore::applySelfInfo(std::uint64_t generation,
                                                               usermanager::GetSelfInfoResponse selfInfo) {
    const auto alive = alive_.token();
    auto fetching = subscriptionsRepository_.getMe();
    auto fetched = co_await settle(std::move(fetching));
    if (!alive || generation_ != generation) co_return SelfInfoRefreshResult::notApplied();
    AccountSnapshotState state = snapshotState();
    const AccountApplyResult result =
        state.applySelfInfo(selfInfo, fetched.ok() ? &fetched.value() : nullptr, nowUnixSeconds());
    publish(state);
    carryOut(result);
    co_return result.refresh;
}

// Takes no generation, so a caller compares it after the await. The returned list is empty when
// the store is gone or the server refuses; when the call itself fails, it is the list already
// published.
QCoro::Task<std::vector<SubscriptionPlan>> AccountStore::loadSubscriptions() {
    const auto alive = alive_.token();
    auto listing = subscriptionsRepository_.listSubscriptions();
    auto answer = co_await settle(std::move(listing));
    if (!alive) co_return std::vector<SubscriptionPlan>{};
    if (!answer.ok()) co_return subscriptions_.value();
    if (!answer.value().success()) co_return std::vector<SubscriptionPlan>{};
    std::vector<SubscriptionPlan> plans = subscriptionPlansOf(answer.value().subscriptions());
    latestSubscriptions_.set(plans);
    // An authorized account has its purchase list emptied by authorize(), so only
    // latestSubscriptions_ is updated for it.
    if (status_.value() != AuthGateStatus::authorized) subscriptions_.set(plans);
    co_return plans;
}

// Unlike loadSubscriptions, this empties the purchase list on failure, so no old offers stay in
// it; latestSubscriptions_ keeps its value then. Only a refusal by the server sets the session
// error, as a failed call has no code or message to show.
QCoro::Task<> AccountStore::loadSubscriptionsForPurchase(std::uint64_t generation) {
    const auto alive = alive_.token();
    auto listing = subscriptionsRepository_.listSubscriptions();
    auto answer = co_await settle(std::move(listing));
    if (!alive || generation_ != generation) co_return;
    if (!answer.ok()) {
        subscriptions_.set({});
        co_return;
    }
    const usermanager::ListSubscriptionsResponse& list = answer.value();
    if (!list.success()) {
        sessionErrorText_ = signInErrorMessage(list.error_code(), list.message());
        subscriptions_.set({});
        co_return;
    }
    std::vector<SubscriptionPlan> plans = subscriptionPlansOf(list.subscriptions());
    subscriptions_.set(plans);
    // The second set may move the plans, as the first one has already used them.
    latestSubscriptions_.set(std::move(plans));
}

// ---- session end ---------------------------------------------------------------------------------

QCoro::Task<bool> AccountStore::endSessionIfDeviceRevoked(std::string errorCode, std::string message) {
    // A code the server sends as the code is taken as it is; the message table only names codes for
    // messages, and has no row for the bare code of a missing device. Without a code, the message's.
    const std::string code = trimmed(errorCode);
    std::optional<std::string> revoked;
    if (code == "account_device_revoked" || code == "account_device_not_found") {
        revoked = code;
    } else {
        // A code other than those two is looked up in place of the message; the message is used
        // only when the code is blank.
        revoked = errorCodeOf(Failure(code.empty() ? message : errorCode));
    }
    // An empty optional equals neither text, so an error the table does not know gives false and
    // the session goes on.
    if (revoked != "account_device_revoked" && revoked != "account_device_not_found") co_return false;
    networkError_.set(std::nullopt);
    // Set before logout, which leaves this text alone, so the reason is still there after the
    // sign-out.
    sessionErrorText_ = signInErrorMessage(errorCode, message);
    auto signingOut = logout();
    co_await std::move(signingOut);
    co_return true;
}

// Everything in memory is cleared before the first await, so the store is signed out at once, even
// if clearing the stored session takes time or fails. A failure there is only logged.
QCoro::Task<> AccountStore::logout() {
    // Comes first so that refreshes under way drop their answers: one started at generation 4
    // finds 5 when its answer arrives and applies nothing.
    ++generation_;
    if (hooks_.resetPayments) hooks_.resetPayments();
    if (hooks_.logLogout) hooks_.logLogout();
    if (hooks_.clearAnalyticsUserId) hooks_.clearAnalyticsUserId();
    identityLabel_.reset();
    authMethod_.reset();
    resetAccountData();
    subscriptions_.set({});
    status_.set(AuthGateStatus::unauthenticated);

    auto clearing = clearSession();
    auto cleared = co_await settle(std::move(clearing));
    if (!cleared.ok()) Log::failure(kTag, "⚠️ Failed to clear auth session during logout: ", cleared.error());
}

QCoro::Task<> AccountStore::clearSession() {
    const auto alive = alive_.token();
    // Started, never awaited: it may wait seconds for the platform's push token, and a sign-out must
    // not leave the session stored meanwhile (the program may quit at any moment). A call it has
    // already sent keeps the token it read; its failure is dropped, as the server forgets a stale push
    // token by itself.
    if (hooks_.unregisterPush) {
        spawn(
            [unregister = hooks_.unregisterPush]() -> QCoro::Task<> {
                auto unregistering = settle(unregister);
                const auto unregistered = co_await std::move(unregistering);
                if (!unregistered.ok())
                    Log::failure(kTag, "⚠️ Push unregister during logout failed: ", unregistered.error());
            },
            "AccountStore.unregisterPush");
    }
    // If this throws, the identity and the sign-in method below are not cleared; the exception
    // ends in logout's settle.
    auto clearing = subscriptionsRepository_.clearTokens();
    co_await std::move(clearing);
    if (!alive) co_return;
    authIdentityStore_.saveIdentity(std::nullopt);
    authIdentityStore_.saveAuthMethod(std::nullopt);
}

// ---- full refresh --------------------------------------------------------------------------------

QCoro::Task<> AccountStore::refreshSession() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    // Read before the status becomes checkingSubscription, since the failure handler may have to
    // put the earlier one back.
    const AuthGateStatus previous = status_.value();
    if (isSignedOut()) {
        resetAccountData();
        status_.set(AuthGateStatus::unauthenticated);
        co_return;
    }
    status_.set(AuthGateStatus::checkingSubscription);
    sessionErrorText_.reset();

    auto steps = refreshSessionSteps(generation);
    // The steps throw on a failed call. Settling them here brings those failures to one handler,
    // while refusals inside an answer are dealt with in the steps themselves.
    auto outcome = co_await settle(std::move(steps));
    if (outcome.ok() || !alive) co_return;
    auto handling = refreshSessionFailed(generation, previous, outcome.error());
    co_await std::move(handling);
}

QCoro::Task<> AccountStore::refreshSessionSteps(std::uint64_t generation) {
    const auto alive = alive_.token();
    auto fromSnapshot = refreshFromAppSnapshot(generation);
    const std::optional<SelfInfoRefreshResult> snapshot = co_await std::move(fromSnapshot);
    if (!alive) co_return;
    if (snapshot) {
        // The session ended or changed while the call ran, so the status belongs to whatever
        // changed it and must not be touched.
        if (!snapshot->applied) co_return;
        if (snapshot->hasActiveSubscription) {
            authorize();
            co_return;
        }
        networkError_.set(std::nullopt);
        status_.set(AuthGateStatus::noSubscription);
        // Tested after the snapshot was published, so plans already held save a second call.
        if (latestSubscriptions_.value().empty()) {
            auto loading = loadSubscriptionsForPurchase(generation);
            co_await std::move(loading);
        }
        co_return;
    }

    auto fetching = fetchSelfInfo();
    const usermanager::GetSelfInfoResponse selfInfo = co_await std::move(fetching);
    if (!alive || generation_ != generation) co_return;

    if (!selfInfo.success()) {
        auto ending = endSessionIfDeviceRevoked(selfInfo.error_code(), selfInfo.message());
        if (co_await std::move(ending)) co_return;
        // The generation needs no test here, because applySelfInfo compares it before it
        // publishes.
        if (!alive) co_return;
        // Even a refused self-info is applied, because the result, which also takes in the
        // profile, may still report an active subscription; the account is then authorized despite
        // the refusal.
        auto applying = applySelfInfo(generation, selfInfo);
        const SelfInfoRefreshResult applied = co_await std::move(applying);
        if (!alive || !applied.applied) co_return;
        if (applied.hasActiveSubscription) {
            authorize();
            co_return;
        }
        // With a profile at hand only the subscription's id and expiry are dropped, and the rest
        // stays on show. Without one, all account data goes.
        if (!profile_.value()) {
            resetAccountData();
        } else {
            subscriptionId_.set(std::nullopt);
            subscriptionExpiresAtUnix_.set(std::nullopt);
        }
        // Set before the plans are loaded, so if the server refuses the list as well, that later
        // error replaces this one.
        sessionErrorText_ = signInErrorMessage(selfInfo.error_code(), selfInfo.message());
        status_.set(AuthGateStatus::noSubscription);
        if (latestSubscriptions_.value().empty()) {
            auto loading = loadSubscriptionsForPurchase(generation);
            co_await std::move(loading);
        }
        co_return;
    }

    auto applying = applySelfInfo(generation, selfInfo);
    const SelfInfoRefreshResult applied = co_await std::move(applying);
    if (!alive || !applied.applied) co_return;
    // Either source is enough. The time is read again, as the profile call may have taken a while.
    if (selfInfoHasActiveSubscription(selfInfo, nowUnixSeconds()) || applied.hasActiveSubscription) {
        // The status is not yet authorized here, so loadSubscriptions fills the purchase list too,
        // and authorize() then empties it.
        if (latestSubscriptions_.value().empty()) {
            auto loading = loadSubscriptions();
            co_await std::move(loading);
            if (!alive || generation_ != generation) co_return;
        }
        authorize();
        co_return;
    }
    status_.set(AuthGateStatus::noSubscription);
    // authorize() starts push for an active subscription; this branch does not pass through it and
    // starts push itself.
    startPushInitialize();
    auto loading = loadSubscriptionsForPurchase(generation);
    co_await std::move(loading);
}

QCoro::Task<> AccountStore::refreshSessionFailed(std::uint64_t generation, AuthGateStatus previous,
                                                 std::exception_ptr failure) {
    if (generation_ != generation) co_return;
    // A first refresh that fails for a passing reason lets the user in: loading with code 14
    // becomes authorized, whereas noSubscription with code 14 stays noSubscription.
    const AuthGateStatus restore = previous == AuthGateStatus::loading ? AuthGateStatus::authorized : previous;
    const auto* grpc = errorAs<GrpcError>(failure);
    const bool timedOut = errorAs<TimeoutError>(failure) != nullptr;
    if ((grpc && isTransientStatus(grpc->code())) || timedOut) {
        networkError_.set(std::nullopt);
        status_.set(restore);
        co_return;
    }
    if (grpc && (grpc->code() == 7 || grpc->code() == 16)) {
        // An authorized user is signed out only by a message that ends the session. From any other
        // status, 7 or 16 is enough: "token expired" keeps an authorized account but signs out one
        // that was still loading.
        if (previous == AuthGateStatus::authorized && !isSessionEndingError(*grpc)) {
            networkError_.set(std::nullopt);
            status_.set(AuthGateStatus::authorized);
            co_return;
        }
        auto signingOut = logout();
        co_await std::move(signingOut);
        co_return;
    }
    // What is left is neither transient nor about access, so the error is shown together with the
    // plans on offer.
    sessionErrorText_ = signInErrorTextFor(Failure(failure));
    status_.set(AuthGateStatus::noSubscription);
    auto loading = loadSubscriptionsForPurchase(generation);
    co_await std::move(loading);
}

// ---- background refresh --------------------------------------------------------------------------

QCoro::Task<> AccountStore::refreshInBackground() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    if (isSignedOut()) {
        resetAccountData();
        status_.set(AuthGateStatus::unauthenticated);
        co_return;
    }
    // Only an authorized account is refreshed quietly. Any other status takes the full refresh,
    // which shows checkingSubscription on the way.
    if (status_.value() != AuthGateStatus::authorized) {
        auto refreshing = refreshSession();
        co_await std::move(refreshing);
        co_return;
    }
    // The status stays authorized while these steps run, and changes only if they find the
    // subscription or the session gone.
    auto steps = refreshInBackgroundSteps(generation);
    auto outcome = co_await settle(std::move(steps));
    if (outcome.ok() || !alive) co_return;
    auto handling = refreshInBackgroundFailed(generation, outcome.error());
    co_await std::move(handling);
}

QCoro::Task<> AccountStore::refreshInBackgroundSteps(std::uint64_t generation) {
    const auto alive = alive_.token();
    auto fromSnapshot = refreshFromAppSnapshot(generation);
    const std::optional<SelfInfoRefreshResult> snapshot = co_await std::move(fromSnapshot);
    if (!alive) co_return;
    if (snapshot) {
        if (!snapshot->applied) co_return;
        auto finishing = finishBackgroundRefresh(generation, snapshot->hasActiveSubscription);
        co_await std::move(finishing);
        co_return;
    }

    auto fetching = fetchSelfInfo();
    const usermanager::GetSelfInfoResponse selfInfo = co_await std::move(fetching);
    if (!alive || generation_ != generation) co_return;

    if (!selfInfo.success()) {
        // Both references point into selfInfo, which lives in this coroutine's frame and so
        // outlasts the awaits below.
        const std::string& code = selfInfo.error_code();
        const std::string& message = selfInfo.message();
        auto ending = endSessionIfDeviceRevoked(code, message);
        if (co_await std::move(ending)) co_return;
        if (!alive) co_return;
        // Wider than the check above: a missing user or a refused refresh token also signs out,
        // but without setting a session error.
        if (isSessionEndingResponse(code, message)) {
            auto signingOut = logout();
            co_await std::move(signingOut);
            co_return;
        }
        // The server says outright that there is no subscription, so the account data is cleared
        // and the plans are offered.
        if (isSubscriptionMissingError(code, Failure(message))) {
            resetAccountData();
            networkError_.set(std::nullopt);
            sessionErrorText_ = signInErrorMessage(code, message);
            status_.set(AuthGateStatus::noSubscription);
            auto loading = loadSubscriptionsForPurchase(generation);
            co_await std::move(loading);
            co_return;
        }
        // Any other refusal leaves the account authorized with the data it already has.
        clearNetworkError();
        co_return;
    }

    auto applying = applySelfInfo(generation, selfInfo);
    const SelfInfoRefreshResult applied = co_await std::move(applying);
    if (!alive || !applied.applied) co_return;
    const bool active = selfInfoHasActiveSubscription(selfInfo, nowUnixSeconds()) || applied.hasActiveSubscription;
    auto finishing = finishBackgroundRefresh(generation, active);
    co_await std::move(finishing);
}

// The active case sets no status, because a background refresh starts from authorized. Otherwise
// the gate moves to noSubscription first, and the purchase list follows when it has loaded.
QCoro::Task<> AccountStore::finishBackgroundRefresh(std::uint64_t generation, bool hasActiveSubscription) {
    const auto alive = alive_.token();
    if (hasActiveSubscription) {
        // The plan list is loaded once; later refreshes keep it.
        if (latestSubscriptions_.value().empty()) {
            auto loading = loadSubscriptions();
            co_await std::move(loading);
            if (!alive || generation_ != generation) co_return;
        }
        networkError_.set(std::nullopt);
        co_return;
    }
    networkError_.set(std::nullopt);
    status_.set(AuthGateStatus::noSubscription);
    auto loading = loadSubscriptionsForPurchase(generation);
    co_await std::move(loading);
}

QCoro::Task<> AccountStore::refreshInBackgroundFailed(std::uint64_t generation, std::exception_ptr failure) {
    // A late failure of an earlier session must not sign out the one that replaced it.
    if (generation_ != generation) co_return;
    const auto* grpc = errorAs<GrpcError>(failure);
    // Milder than the full refresh: 16 with "refresh token is invalid" signs out, 16 with another
    // message keeps the account as it is, and so does a failure such as code 14 or a timeout.
    if (grpc && (grpc->code() == 7 || grpc->code() == 16)) {
        networkError_.set(std::nullopt);
        if (isSessionEndingError(*grpc)) {
            auto signingOut = logout();
            co_await std::move(signingOut);
        }
        co_return;
    }
    clearNetworkError();
}

}  // namespace zelvo
