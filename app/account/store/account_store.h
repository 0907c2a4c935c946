// The signed-in account as the screens see it: the sign-in gate status, the plans, the subscription,
// the profile, the device seats, the traffic plan and the route catalogue.
//
// Screens read and listen through the ObservableView accessors; a field is published only when its
// content changes. Two refreshes fill it from the backend:
//   refreshSession       the full one (session restore, after a sign-in or a purchase): moves the
//                        status through `checkingSubscription` to `authorized` or `noSubscription`;
//   refreshInBackground  the light one (timers, the home screen): keeps `authorized` unless the
//                        account lost its subscription or the session ended.
// Both try the app snapshot first and fall back to the self-info. Transient failures (gRPC status 2,
// 4, 8, 13, 14, connection failures and time-outs) keep the session; a revoked device and the answers
// that end the session sign out.
//
// `generation` orders the refreshes against sign-out and sign-in: every refresh takes it at its start
// and drops what it fetched when it finds it moved after a wait. Refreshes are not serialised.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/auth_gate_status.h"
#include "app/account/sign_in_methods/sso_identity.h"
#include "app/account/snapshot/account_snapshot_state.h"
#include "app/account/store/device_limit_resolution.h"
#include "app/account/store/same_content.h"
#include "app/account/telegram/telegram_auth_challenge.h"
#include "app/api/facades/repositories.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/session/api_client.h"
#include "app/billing/purchases/purchase_guard.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/core/errors.h"
#include "engine/core/singleton.h"

namespace zelvo {

class Clock;
class PreferenceStore;

template <class T>
using AccountField = Observable<T, SameContent>;
template <class T>
using AccountFieldView = ObservableView<T, SameContent>;

// A gRPC error that ends the session: status 16 or 7 whose message (trimmed, lower-cased) is a revoked
// or missing device, a missing user, or a refresh token the server refuses.
bool isSessionEndingError(const GrpcError& error);
// An answer with `success` false that ends the session: the code (or the message's code) of a revoked
// or missing device or a missing user, or a refused refresh token in the message.
bool isSessionEndingResponse(const std::string& errorCode, const std::string& message);

class AppLocalizations;
// The session error of a launch whose stored session could not be read.
QString storedSessionUnreadableText(const AppLocalizations& texts);

// What the store does beyond its own fields. An empty function does nothing.
struct AccountStoreHooks {
    // Forgets the billing state of the account (the payments store).
    std::function<void()> resetPayments;
    // Analytics: the signed-in user's id, and the sign-out.
    std::function<void(const std::string& userId)> setAnalyticsUserId;
    std::function<void()> logLogout;
    std::function<void()> clearAnalyticsUserId;
    // Push notifications: registering this device, and unregistering it at sign-out. The sign-out
    // starts the unregistering and deletes the session's tokens at once, without waiting for it.
    std::function<QCoro::Task<>()> initializePush;
    std::function<QCoro::Task<>()> unregisterPush;
    // Refreshes the balance account after a purchase.
    std::function<QCoro::Task<>()> refreshBilling;
    // Analytics: a completed sign-in, with its auth method label.
    std::function<void(const std::string& authMethod)> logLogin;
    // A proof of identity from Apple or Google (app/account/sign_in_methods); fails on any problem,
    // the user's cancellation included. An empty function fails as unavailable.
    std::function<QCoro::Task<AppleIdentity>()> requestAppleIdentity;
    std::function<QCoro::Task<GoogleIdentity>()> requestGoogleIdentity;
};

struct AccountStoreDependencies {
    ApiClient& api;
    XrayConnectionService& xray;
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<Clock> clock;
    AccountStoreHooks hooks;
};

class AccountStore : public Singleton<AccountStore> {
public:
    static std::unique_ptr<AccountStore> createDefault(AppContext& context);

    explicit AccountStore(AccountStoreDependencies dependencies);

    // ---- observable fields -----------------------------------------------------------------------
    AccountFieldView<AuthGateStatus> status() const { return status_.view(); }
    AccountFieldView<std::vector<SubscriptionPlan>> subscriptions() const { return subscriptions_.view(); }
    AccountFieldView<std::vector<SubscriptionPlan>> latestSubscriptions() const { return latestSubscriptions_.view(); }
    AccountFieldView<std::optional<std::string>> subscriptionId() const { return subscriptionId_.view(); }
    AccountFieldView<std::optional<std::int64_t>> subscriptionExpiresAtUnix() const {
        return subscriptionExpiresAtUnix_.view();
    }
    AccountFieldView<std::optional<usermanager::GetMeResponse>> profile() const { return profile_.view(); }
    AccountFieldView<std::optional<usermanager::GetReferralInfoResponse>> referralInfo() const {
        return referralInfo_.view();
    }
    AccountFieldView<std::optional<usermanager::DeviceLimitState>> deviceLimitState() const {
        return deviceLimitState_.view();
    }
    AccountFieldView<std::optional<DeviceLimitResolution>> pendingDeviceLimit() const {
        return pendingDeviceLimit_.view();
    }
    AccountFieldView<std::optional<bool>> channelRewardClaimed() const { return channelRewardClaimed_.view(); }
    AccountFieldView<std::optional<bool>> autoRenew() const { return autoRenew_.view(); }
    AccountFieldView<std::optional<bool>> cardBound() const { return cardBound_.view(); }
    AccountFieldView<TrafficPlanState> trafficPlan() const { return trafficPlan_.view(); }
    AccountFieldView<std::vector<ServerMap>> serverCatalogue() const { return serverCatalogue_.view(); }
    // Every refresh clears it; nothing sets a text.
    AccountFieldView<std::optional<std::string>> networkError() const { return networkError_.view(); }

    // Written by the sign-in flows, the device-limit step and the account loaders.
    void setDeviceLimitState(std::optional<usermanager::DeviceLimitState> state) {
        deviceLimitState_.set(std::move(state));
    }
    void setPendingDeviceLimit(std::optional<DeviceLimitResolution> pending) {
        pendingDeviceLimit_.set(std::move(pending));
    }
    void setReferralInfo(std::optional<usermanager::GetReferralInfoResponse> info) {
        referralInfo_.set(std::move(info));
    }
    void setChannelRewardClaimed(std::optional<bool> claimed) { channelRewardClaimed_.set(claimed); }
    // Publishes the flag as known here; the server is not asked (setAutoRenew below asks it).
    void publishAutoRenew(std::optional<bool> enabled) { autoRenew_.set(enabled); }
    void setCardBound(std::optional<bool> bound) { cardBound_.set(bound); }

    // ---- session fields --------------------------------------------------------------------------
    const std::optional<std::string>& identityLabel() const { return identityLabel_; }
    void setIdentityLabel(std::optional<std::string> label) { identityLabel_ = std::move(label); }
    const std::optional<std::string>& authMethod() const { return authMethod_; }
    void setAuthMethod(std::optional<std::string> method) { authMethod_ = std::move(method); }
    // The error text the sign-in screen shows.
    const std::optional<QString>& sessionErrorText() const { return sessionErrorText_; }
    void setSessionErrorText(std::optional<QString> text) { sessionErrorText_ = std::move(text); }
    bool ssoCancelled() const { return ssoCancelled_; }
    void setSsoCancelled(bool cancelled) { ssoCancelled_ = cancelled; }

    // Raised by every sign-out, session restore and sign-in.
    std::uint64_t generation() const { return generation_; }
    // For session restore and sign-in: a new generation, so that refreshes still running drop their
    // results. Returns it.
    std::uint64_t raiseGeneration() { return ++generation_; }

    SubscriptionsRepository& subscriptionsRepository() { return subscriptionsRepository_; }
    AuthIdentityStore& authIdentityStore() { return authIdentityStore_; }
    TrafficSettingsRepository& trafficSettingsRepository() { return trafficSettingsRepository_; }
    TrafficPackagesRepository& trafficPackagesRepository() { return trafficPackagesRepository_; }
    AppSnapshotRepository& appSnapshotRepository() { return appSnapshotRepository_; }

    // The self-info source of the refreshes and the purchases.
    QCoro::Task<usermanager::GetSelfInfoResponse> fetchSelfInfo();
    // The balance refresh the purchases run after they succeed.
    QCoro::Task<> refreshBilling();

    // ---- operations ------------------------------------------------------------------------------
    // At launch: a new generation, status `loading`, the stored identity and sign-in method, the stored
    // tokens; without an access token the account is reset and signed out, else a full refresh runs.
    // When the stored tokens cannot be read it signs out too, with storedSessionUnreadableText as the
    // session error. Superseded by a newer sign-in or restore, it leaves the status alone.
    QCoro::Task<> restoreSession();
    QCoro::Task<> refreshSession();
    QCoro::Task<> refreshInBackground();
    // The app snapshot applied, the not-applied result when the account moved on or the session ended,
    // or none when the self-info is to be asked instead. A failed call reaches the caller.
    QCoro::Task<std::optional<SelfInfoRefreshResult>> refreshFromAppSnapshot(std::uint64_t generation);
    // The self-info with the full profile fetched for it (GetMe), applied unless the account moved on.
    QCoro::Task<SelfInfoRefreshResult> applySelfInfo(std::uint64_t generation, usermanager::GetSelfInfoResponse selfInfo);
    // The purchasable plans; on a failed call the plans held now, with nothing written.
    QCoro::Task<std::vector<SubscriptionPlan>> loadSubscriptions();
    // The plans offered for purchase; emptied when the call fails or says `success` false.
    QCoro::Task<> loadSubscriptionsForPurchase(std::uint64_t generation);
    // Signs out (and gives true) when the answer says this device was revoked or is not found.
    QCoro::Task<bool> endSessionIfDeviceRevoked(std::string errorCode, std::string message);
    // ---- sign-in ---------------------------------------------------------------------------------
    // Each gives true when the account ends `authorized` or `noSubscription`. Labels and identities:
    // app/account/auth/authenticate_request.h.
    QCoro::Task<bool> signInWithEmailCode(std::string code, std::string email);
    QCoro::Task<bool> registerWithEmailCode(std::string code, std::string email);
    QCoro::Task<bool> signInWithLoginPassword(std::string login, std::string password);
    QCoro::Task<bool> registerWithLoginPassword(std::optional<std::string> code, std::optional<std::string> email,
                                                std::string login, std::string password);
    QCoro::Task<bool> signInWithRecoveryPhrase(std::string phrase);
    QCoro::Task<bool> registerWithRecoveryPhrase(std::string phrase);
    // Asks the backend to mail a one-time code to `email` (a public call). A refusal (`success` false)
    // fails with an Error carrying its text, which is also kept as the session error; a failed call
    // keeps its text as the session error and is rethrown.
    QCoro::Task<> requestEmailCode(std::string email);

    // Apple and Google: the provider's proof of identity, then the sign-in with it. A cancelled dialog
    // gives false with `ssoCancelled` set and the status untouched; another failure of the provider
    // leaves its text as the session error, the status untouched.
    QCoro::Task<bool> signInWithApple();
    QCoro::Task<bool> registerWithApple();
    QCoro::Task<bool> signInWithGoogle();
    QCoro::Task<bool> registerWithGoogle();
    QCoro::Task<std::optional<AppleIdentity>> obtainAppleIdentity();
    QCoro::Task<std::optional<GoogleIdentity>> obtainGoogleIdentity();

    // Telegram: the challenge calls (public, 10 s). Create and poll fail with TelegramChallengeError
    // (the localised text) when the answer says `success` false or lacks the id (or secret).
    QCoro::Task<TelegramAuthChallenge> createTelegramChallenge();
    QCoro::Task<TelegramAuthChallenge> pollTelegramChallenge(TelegramAuthChallenge challenge);
    // The challenge as the cancellation left it; a failed call reaches the caller.
    QCoro::Task<TelegramAuthChallenge> cancelTelegramChallenge(TelegramAuthChallenge challenge);
    // A sign-in like the others: a new generation, the payments reset, `loading`; the answer applied
    // (and its tokens stored) only while no newer sign-in, restore or sign-out began. The registration
    // entry does exactly the same.
    QCoro::Task<bool> exchangeTelegramChallenge(TelegramAuthChallenge challenge);
    QCoro::Task<bool> registerWithTelegramChallenge(TelegramAuthChallenge challenge);

    // A new generation, the payments reset, `loading`; then the request, and the answer applied unless
    // a newer sign-in, restore or sign-out began meanwhile (then nothing is stored or changed).
    QCoro::Task<bool> authenticate(std::string authMethod, std::string identity, usermanager::AuthenticateRequest request);
    // A sign-in answer of the current generation: on success the session is stored, the labels kept and
    // persisted, the account refreshed and the login reported; a refusal becomes the device-limit step
    // or a session error text, and `unauthenticated`.
    QCoro::Task<bool> applyAuthenticateResponse(std::string authMethod, std::string identity,
                                                usermanager::AuthenticateResponse response);
    // The same for a re-authentication: no login event, and a refusal puts `statusToRestore` back.
    QCoro::Task<bool> applyResumedSession(std::string authMethod, std::string identity, AuthGateStatus statusToRestore,
                                          usermanager::AuthenticateResponse response);
    // Takes a device-limit refusal (code "device_limit_exceeded", a non-blank ticket and a state) as the
    // pending resolution and its error text; false, changing nothing, for any other answer.
    bool handleDeviceLimitError(const std::string& authMethod, const std::string& identity,
                                AuthGateStatus statusToRestore, bool reauthentication,
                                const usermanager::AuthenticateResponse& response);
    // Removes the chosen device for the pending resolution and applies the answer like the refused
    // attempt's. A failed call leaves the status and the resolution as they were.
    QCoro::Task<bool> resolveDeviceLimit(std::string removeDeviceId);

    // ---- re-authentication -----------------------------------------------------------------------
    // Proves once more that the signed-in user owns the account, without signing out first: the gate
    // status stays as it is while the request runs, and a refusal puts it back. Each gives true when
    // the account ends `authorized` or `noSubscription`; a success replaces the tokens and the labels
    // like a sign-in. The answer must name the user signed in now: an answer for another account is
    // dropped before anything is stored, the session stays, and the session error says why.
    // Always the sign-in labels, never the registration ones; no feature check.
    QCoro::Task<bool> reauthenticate(std::string authMethod, std::string identity,
                                     usermanager::AuthenticateRequest request);
    QCoro::Task<bool> reauthenticateWithEmailCode(std::string code, std::string email);
    QCoro::Task<bool> reauthenticateWithLoginPassword(std::string login, std::string password);
    QCoro::Task<bool> reauthenticateWithRecoveryPhrase(std::string phrase);
    QCoro::Task<bool> reauthenticateWithGoogle();
    QCoro::Task<bool> reauthenticateWithApple();
    // The exchange of a confirmed challenge; the identity is its Telegram user name, "Telegram" only
    // when the challenge carries none.
    QCoro::Task<bool> reauthenticateWithTelegram(TelegramAuthChallenge challenge);

    // ---- purchases from the balance and the channel bonus ------------------------------------------
    // Each purchase: with no session, a sign-out and the local answer "unauthorized" (nothing sent);
    // else the purchase under its idempotency key (see PurchaseGuard: a purchase of the same item asked
    // for again while it runs joins it; a retry after an unknown outcome carries the same key). A
    // refusal for lack of money, also as a gRPC error, is an answer with `insufficientFunds` and the
    // code "insufficient_funds"; status 16 that survives the refresh, or a session-ending error, signs
    // out and reaches the caller; any other failure reaches the caller. After a success the account
    // takes the purchase, then the balance and the account are refreshed; an answer that arrives after
    // a sign-out or another sign-in is given to the caller but changes nothing.
    QCoro::Task<usermanager::PurchaseSubscriptionWithBalanceResponse> purchaseSubscriptionWithBalance(std::string planId);
    // `creditedBytes`: what the package credits, as the caller works it out, for an answer that does not
    // say.
    QCoro::Task<PurchaseTrafficPackageWithBalanceResponse> purchaseTrafficPackageWithBalance(std::int64_t creditedBytes,
                                                                                            std::string packageId);
    // The one-time bonus for subscribing to the news channel. A bonus granted, or one the server says
    // was already claimed (answered as `success` true, `claimed` false), marks it claimed and refreshes
    // the session, the bonus status and (without waiting) the referral information. Any other answer is
    // given as received; a failed call reaches the caller and ends no session.
    QCoro::Task<usermanager::ClaimChannelSubscriptionRewardResponse> claimChannelSubscriptionReward();
    // The balance refresh with every failure ignored.
    QCoro::Task<> refreshBillingAccountQuietly();
    // The app snapshot, else the self-info applied unless the account moved on; failures only clear the
    // network error.
    QCoro::Task<> refreshAfterPurchase();

    // ---- loaders (account_store_loaders.cpp) -------------------------------------------------------
    // Each asks the server for one value of the account and publishes it. None ever fails or touches
    // the status: a failed call or a refusal (`success` false) keeps the value held, and an answer that
    // arrives after a sign-out or another sign-in (a moved generation) changes nothing.
    // The bonus flag; gives the flag held afterwards.
    QCoro::Task<std::optional<bool>> loadChannelRewardStatus();
    // The referral information; gives what is held afterwards.
    QCoro::Task<std::optional<usermanager::GetReferralInfoResponse>> loadReferralInfo();
    // Auto-renewal and whether a card is bound; gives the answer, none on a failure or refusal.
    QCoro::Task<std::optional<usermanager::GetAutoRenewStatusResponse>> loadAutoRenewStatus();
    // The traffic plan's auto top-up flag (the rest of the plan stays); gives the answer, none on a
    // failure or refusal.
    QCoro::Task<std::optional<usermanager::GetTrafficAutoTopUpStatusResponse>> loadTrafficAutoTopUpStatus();
    // The device seats, taken only from an answer that carries them; gives the state held afterwards.
    QCoro::Task<std::optional<usermanager::DeviceLimitState>> loadDevices();

    // ---- devices and extra seats (account_store_devices.cpp) ----------------------------------------
    // Each answer's device state is published only for the account that asked (not after a sign-out
    // or another sign-in); a failed call reaches the caller.
    // Publishes the state of an answer that says `success`.
    QCoro::Task<usermanager::RemoveAccountDeviceResponse> removeDevice(std::string deviceId);
    // Publishes the answer's state whatever `success` says.
    QCoro::Task<usermanager::CancelExtraDeviceSeatResponse> cancelExtraDeviceSeat(std::string seatId);
    // Buys a seat for 31 days from the balance under an idempotency key "extra-device-seat-<ms>" (see
    // PurchaseGuard: asked again while it runs, it joins; a retry after an unknown outcome keeps the
    // key). Publishes the state of an answer that says `success`.
    QCoro::Task<usermanager::PurchaseExtraDeviceSeatResponse> purchaseExtraDeviceSeat();

    // ---- account switches (account_store_switches.cpp) --------------------------------------------
    // Asks the server to turn auto-renewal on or off. An answer with `success` publishes the server's
    // flag (which may differ from the one asked for); a refusal fails with an Error whose message is
    // the payment error text of its code and message, and changes nothing. A failed call reaches the
    // caller; an answer that arrives after a sign-out or another sign-in changes nothing.
    QCoro::Task<> setAutoRenew(bool enabled);
    // The same for the traffic auto top-up: the traffic plan takes the server's flag, the rest of the
    // plan stays.
    QCoro::Task<> setTrafficAutoTopUp(bool enabled);

    // Clears the local state first, then the tokens and the stored identity; never fails.
    QCoro::Task<> logout();
    // The account fields to none or empty; the status, the plan lists, the network error and the
    // session fields stay.
    void resetAccountData();

    bool isSignedOut() const;
    bool hasSession() const { return !isSignedOut(); }
    void clearNetworkError() { networkError_.set(std::nullopt); }

private:
    QCoro::Task<> refreshSessionSteps(std::uint64_t generation);
    QCoro::Task<> refreshSessionFailed(std::uint64_t generation, AuthGateStatus previous, std::exception_ptr failure);
    QCoro::Task<> refreshInBackgroundSteps(std::uint64_t generation);
    // After a background refresh applied an answer: with an active plan the plan list is loaded once;
    // without one the account is offered the plans to buy.
    QCoro::Task<> finishBackgroundRefresh(std::uint64_t generation, bool hasActiveSubscription);
    QCoro::Task<> refreshInBackgroundFailed(std::uint64_t generation, std::exception_ptr failure);
    QCoro::Task<> clearSession();
    // The application of a sign-in answer taken under `generation`; nothing when it has moved.
    QCoro::Task<bool> applyAnswer(std::uint64_t generation, std::string authMethod, std::string identity,
                                  std::optional<AuthGateStatus> statusToRestore,
                                  usermanager::AuthenticateResponse response);
    void authorize();
    void startPushInitialize();
    QCoro::Task<bool> signInWithIdentity(bool apple, std::string authMethod);
    QCoro::Task<usermanager::PurchaseSubscriptionWithBalanceResponse> purchaseSubscriptionSteps(std::string planId,
                                                                                             std::string key);
    QCoro::Task<PurchaseTrafficPackageWithBalanceResponse> purchaseTrafficPackageSteps(std::int64_t creditedBytes,
                                                                                      std::string packageId,
                                                                                      std::string key);
    // A purchase call that failed: the local answer for lack of money, else (after signing out when the
    // session is over) the failure again.
    QCoro::Task<> endSessionIfPurchaseEndedIt(std::exception_ptr failure);

    // The fields the pure apply operations read and write, taken from and published to the observables.
    AccountSnapshotState snapshotState() const;
    void publish(const AccountSnapshotState& state);
    // The analytics user id and the identity to persist that an apply asks for.
    void carryOut(const AccountApplyResult& result);
    std::int64_t nowUnixSeconds() const;

    ApiClient& api_;
    std::shared_ptr<Clock> clock_;
    AccountStoreHooks hooks_;

    AccountField<AuthGateStatus> status_{AuthGateStatus::loading};
    AccountField<std::vector<SubscriptionPlan>> subscriptions_;
    AccountField<std::vector<SubscriptionPlan>> latestSubscriptions_;
    AccountField<std::optional<std::string>> subscriptionId_;
    AccountField<std::optional<std::int64_t>> subscriptionExpiresAtUnix_;
    AccountField<std::optional<usermanager::GetMeResponse>> profile_;
    AccountField<std::optional<usermanager::GetReferralInfoResponse>> referralInfo_;
    AccountField<std::optional<usermanager::DeviceLimitState>> deviceLimitState_;
    AccountField<std::optional<DeviceLimitResolution>> pendingDeviceLimit_;
    AccountField<std::optional<bool>> channelRewardClaimed_;
    AccountField<std::optional<bool>> autoRenew_;
    AccountField<std::optional<bool>> cardBound_;
    AccountField<TrafficPlanState> trafficPlan_{TrafficPlanState::empty()};
    AccountField<std::vector<ServerMap>> serverCatalogue_;
    AccountField<std::optional<std::string>> networkError_;

    SubscriptionsRepository subscriptionsRepository_;
    AuthIdentityStore authIdentityStore_;
    TrafficSettingsRepository trafficSettingsRepository_;
    TrafficPackagesRepository trafficPackagesRepository_;
    AppSnapshotRepository appSnapshotRepository_;

    std::shared_ptr<PreferenceStore> preferences_;
    std::optional<std::string> identityLabel_;
    std::optional<std::string> authMethod_;
    std::optional<QString> sessionErrorText_;
    bool ssoCancelled_ = false;
    std::uint64_t generation_ = 0;
    PurchaseGuard<usermanager::PurchaseSubscriptionWithBalanceResponse> subscriptionPurchases_{"subscription-balance"};
    PurchaseGuard<PurchaseTrafficPackageWithBalanceResponse> packagePurchases_{"traffic-package-balance"};
    PurchaseGuard<usermanager::PurchaseExtraDeviceSeatResponse> seatPurchases_{"extra-device-seat"};
    AliveGuard alive_;
};

}  // namespace zelvo
