// The backend session and the facade of the user-manager service.
//
// ApiClient keeps the access token, the refresh token and the user id (cached here, stored through
// TokenStore) and runs every backend call by one of three shapes:
//   authorized: callWithReauth — the bearer token and the identity headers; an unauthenticated reply
//               (status 16) leads to one shared token refresh and one repeat with the new token;
//   public:     callWithPolicyGuard around the identity headers only; no refresh, no repeat;
//   plain:      the deadline and the named headers only; no guard.
// Authorized and public calls hand every answer and failure to the policy guard, which awaits the
// client-version policy hook for a rejection before the caller sees the result.
//
// Every facade opens a connection of its own and shuts it down before its result reaches the caller.
// Tokens are never logged: log lines say what happened to the session, not what it holds.
//
// Sessions have a generation: a stored sign-in (storeSession) and a clearing (clearTokens) each begin a
// new one. Work started under a session that has since ended stores and caches nothing: a refresh that
// answers after a sign-out or another sign-in is dropped, its calls are not repeated, and a load or a
// store under way stops. Writes of the three keys run one at a time in the order they were asked for,
// and reads wait for the writes asked for before them, so a sign-out's deletion always comes last.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QCoro/QCoroTask>

#include "app/api/identity/client_identity_provider.h"
#include "app/api/identity/device_identity.h"
#include "app/api/schema/usermanager_service.grpc.pb.h"
#include "app/api/session/policy_rejection.h"
#include "app/api/session/token_store.h"
#include "app/api/transport/api_connection.h"
#include "app/api/transport/api_request_metadata.h"
#include "engine/async/alive_guard.h"
#include "engine/async/outcome.h"
#include "engine/async/shared_future.h"
#include "engine/core/errors.h"
#include "engine/core/singleton.h"

namespace zelvo {

template <class Service, class Request, class Reply>
using StubMethod = void (AsyncStubOf<Service>::*)(grpc::ClientContext*, const Request*, Reply*,
                                                  std::function<void(grpc::Status)>);

// A refresh answer or failure that ends the session. Messages are compared trimmed and lower-cased,
// codes trimmed only; both for equality.
bool isTerminalRefreshError(const GrpcError& error);
bool isTerminalRefreshErrorCode(const std::string& errorCode);

// What a confirmation of a store purchase sends (the purchase flow builds it).
struct AppleInAppPurchaseData {
    std::string subscriptionId;  // empty for a balance top-up
    std::string productId;
    std::string verificationData;
    std::string purchaseId;
    std::string idempotencyKey;
    std::string source;
};

// The answer of GetSupportInfo said `success` false; the text form carries the server's message.
class SupportInfoError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "SupportInfoException"; }
};

class ApiClient : public Singleton<ApiClient> {
public:
    static std::unique_ptr<ApiClient> createDefault(AppContext& context);

    ApiClient(TokenStore tokens, DeviceIdentityProvider device, ClientIdentityProvider client, GrpcEndpoint endpoint);

    // ---- session -------------------------------------------------------------------------------
    QCoro::Task<> loadStoredTokens();
    QCoro::Task<> clearTokens();
    // Keeps the tokens of a successful sign-in answer; anything else changes nothing. A refresh token
    // or user id the answer lacks is kept from before, unless the answer names another user.
    QCoro::Task<> storeSession(usermanager::AuthenticateResponse answer);
    // True when new tokens were stored. Callers at the same time share one refresh.
    QCoro::Task<bool> refreshTokensOnce(std::chrono::milliseconds timeout);

    const std::optional<std::string>& cachedAccessToken() const { return metadata_.cachedAccessToken(); }
    const std::optional<std::string>& cachedRefreshToken() const { return refreshToken_; }
    const std::optional<std::string>& cachedUserId() const { return userId_; }
    ApiCallOptions authorizedCallOptions(std::chrono::milliseconds timeout) {
        return metadata_.authorizedCallOptions(timeout);
    }
    ApiCallOptions publicCallOptions(std::chrono::milliseconds timeout) { return metadata_.publicCallOptions(timeout); }
    const GrpcEndpoint& endpoint() const { return endpoint_; }

    // ---- call shapes ---------------------------------------------------------------------------
    template <class Reply>
    using CallWithOptions = std::function<QCoro::Task<Reply>(ApiCallOptions)>;

    // The authorized wrapper: one refresh and one repeat after status 16 (see the .cpp for the rules).
    template <class Reply>
    QCoro::Task<Reply> callWithReauth(std::chrono::milliseconds timeout, CallWithOptions<Reply> call);

    // Awaits the call, hands the answer or failure to the policy guard, then gives the call's own
    // result. Failures inside the guard are ignored.
    template <class Reply>
    static QCoro::Task<Reply> callWithPolicyGuard(std::function<QCoro::Task<Reply>()> call);

    // One call of a backend service on a connection of its own, shut down before the result is given.
    // `extra` entries go on every attempt.
    template <class Service, class Request, class Reply>
    QCoro::Task<Reply> runAuthorized(StubMethod<Service, Request, Reply> method, Request request,
                                     std::chrono::milliseconds timeout, GrpcMetadata extra = {});
    template <class Service, class Request, class Reply>
    QCoro::Task<Reply> runPublic(StubMethod<Service, Request, Reply> method, Request request,
                                 std::chrono::milliseconds timeout);
    template <class Service, class Request, class Reply>
    QCoro::Task<Reply> runPlain(StubMethod<Service, Request, Reply> method, Request request,
                                std::chrono::milliseconds timeout, GrpcMetadata metadata = {});

    // ---- user-manager facades ------------------------------------------------------------------
    // Public: sign-in and what comes before a session.
    QCoro::Task<usermanager::RequestEmailCodeResponse> requestEmailCode(std::string email);
    // A copy of the request with this device's id, name and platform; the session of a successful
    // answer is stored before the answer is given.
    QCoro::Task<usermanager::AuthenticateResponse> authenticate(usermanager::AuthenticateRequest request);
    QCoro::Task<usermanager::AuthenticateResponse> resolveDeviceLimit(std::string deviceLimitTicket,
                                                                      std::string removeDeviceId);
    // The same two calls without storing anything: for callers that first decide whether the answer
    // is still wanted and then call storeSession themselves.
    QCoro::Task<usermanager::AuthenticateResponse> sendAuthenticate(usermanager::AuthenticateRequest request);
    QCoro::Task<usermanager::AuthenticateResponse> sendResolveDeviceLimit(std::string deviceLimitTicket,
                                                                          std::string removeDeviceId);
    QCoro::Task<usermanager::CreateTelegramAuthChallengeResponse> createTelegramAuthChallenge();
    QCoro::Task<usermanager::GetTelegramAuthChallengeResponse> getTelegramAuthChallenge(std::string challengeId,
                                                                                        std::string challengeSecret);
    QCoro::Task<usermanager::CancelTelegramAuthChallengeResponse> cancelTelegramAuthChallenge(
        std::string challengeId, std::string challengeSecret);
    QCoro::Task<usermanager::AuthenticateResponse> exchangeTelegramAuthChallenge(std::string challengeId,
                                                                                 std::string challengeSecret);
    // The exchange without storing the session: for the account store, which stores it only while the
    // sign-in is still the current one.
    QCoro::Task<usermanager::AuthenticateResponse> sendExchangeTelegramAuthChallenge(std::string challengeId,
                                                                                     std::string challengeSecret);
    // Plain, 8 s, no guard.
    QCoro::Task<usermanager::GetClientVersionPolicyResponse> getClientVersionPolicy(std::string locale);
    // Plain with `x-locale` only, 8 s; `success` false raises SupportInfoError with the answer's message.
    QCoro::Task<usermanager::GetSupportInfoResponse> getSupportInfo(std::string locale);

    // Authorized.
    QCoro::Task<usermanager::LinkTelegramAccountResponse> linkTelegramAccount(std::string challengeId,
                                                                              std::string challengeSecret);
    QCoro::Task<usermanager::RequestAccountEmailLinkCodeResponse> requestAccountEmailLinkCode(std::string email);
    QCoro::Task<usermanager::ConfirmAccountEmailLinkResponse> confirmAccountEmailLink(std::string code,
                                                                                      std::string email);
    QCoro::Task<usermanager::SetAccountLoginPasswordResponse> setAccountLoginPassword(std::string login,
                                                                                      std::string password);
    QCoro::Task<usermanager::GetSelfInfoResponse> getSelfInfo();
    QCoro::Task<usermanager::GetMeResponse> getMe();
    QCoro::Task<usermanager::ListSubscriptionsResponse> listSubscriptions();
    QCoro::Task<usermanager::GetAutoRenewStatusResponse> getAutoRenewStatus();
    QCoro::Task<usermanager::SetAutoRenewResponse> setAutoRenew(bool enabled);
    QCoro::Task<usermanager::GetTrafficAutoTopUpStatusResponse> getTrafficAutoTopUpStatus();
    QCoro::Task<usermanager::SetTrafficAutoTopUpResponse> setTrafficAutoTopUp(bool enabled);
    QCoro::Task<usermanager::PurchaseSubscriptionWithBalanceResponse> purchaseSubscriptionWithBalance(
        std::string idempotencyKey, std::string subscriptionId);
    QCoro::Task<usermanager::ConfirmAppleInAppPurchaseResponse> confirmAppleInAppPurchase(AppleInAppPurchaseData data);
    QCoro::Task<usermanager::ConfirmAppleBalanceTopUpResponse> confirmAppleBalanceTopUp(AppleInAppPurchaseData data);
    QCoro::Task<usermanager::GetReferralInfoResponse> getReferralInfo();
    QCoro::Task<usermanager::GetChannelSubscriptionRewardStatusResponse> getChannelSubscriptionRewardStatus();
    QCoro::Task<usermanager::ClaimChannelSubscriptionRewardResponse> claimChannelSubscriptionReward();
    QCoro::Task<usermanager::RegisterPushDeviceResponse> registerPushDevice(std::string deviceName, std::string locale,
                                                                            std::string stage, std::string timezone,
                                                                            std::string token);
    QCoro::Task<usermanager::UnregisterPushDeviceResponse> unregisterPushDevice(std::string token);
    QCoro::Task<usermanager::ListAccountDevicesResponse> listAccountDevices();
    QCoro::Task<usermanager::RemoveAccountDeviceResponse> removeAccountDevice(std::string deviceId);
    QCoro::Task<usermanager::PurchaseExtraDeviceSeatResponse> purchaseExtraDeviceSeat(std::string idempotencyKey);
    QCoro::Task<usermanager::CancelExtraDeviceSeatResponse> cancelExtraDeviceSeat(std::string seatId);
    QCoro::Task<usermanager::CreateSupportTelegramLinkResponse> createSupportTelegramLink();
    QCoro::Task<usermanager::CreateBugReportResponse> createBugReport(usermanager::CreateBugReportRequest request);
    QCoro::Task<usermanager::GetDiagnosticProbeManifestResponse> getDiagnosticProbeManifest();
    QCoro::Task<usermanager::UploadDiagnosticReportResponse> uploadDiagnosticReport(
        usermanager::UploadDiagnosticReportRequest request);
    QCoro::Task<usermanager::SearchServiceRoutingCatalogResponse> searchServiceRoutingCatalog(std::uint32_t page,
                                                                                              std::string query);

private:
    QCoro::Task<bool> refreshTokens(std::chrono::milliseconds timeout, std::uint64_t session);
    QCoro::Task<bool> refreshAndRelease(std::chrono::milliseconds timeout, std::uint64_t id);
    QCoro::Task<usermanager::RefreshTokenResponse> exchangeRefreshToken(ApiConnection<usermanager::UserManager>& connection,
                                                                        std::string refreshToken,
                                                                        std::chrono::milliseconds timeout);
    // Sets the cached values from a sign-in or refresh answer of `session` and stores them; false (and
    // nothing cached) when that session has ended, false too when it ended before the writes were done.
    QCoro::Task<bool> keepTokens(std::uint64_t session, std::string accessToken, std::string refreshToken,
                                 std::string userId);
    struct SessionKeys {
        std::optional<std::string> accessToken, userId, refreshToken;  // none deletes
    };
    // Writes the three keys after the writes asked for before; for a `session`, only while it lasts.
    QCoro::Task<bool> writeSessionKeys(std::optional<std::uint64_t> session, SessionKeys keys);
    QCoro::Task<bool> writeSessionKeysInTurn(std::optional<SharedFuture<void>> before,
                                             std::optional<std::uint64_t> session, SessionKeys keys);
    // Returns once the writes asked for so far have ended (however they ended).
    QCoro::Task<> afterPendingWrites();
    // The stored access token for an attempt that has none cached.
    QCoro::Task<std::optional<std::string>> readAccessTokenForCall();
    // After a wait: StateError when this client has been destroyed meanwhile.
    static void ensureAlive(const AliveGuard::Token& alive);

    template <class Reply>
    static QCoro::Task<> checkPolicyRejectionInResponse(const Reply& answer);
    static QCoro::Task<> checkPolicyRejectionInError(std::exception_ptr failure);
    static QCoro::Task<> handlePolicyRejection(std::string errorCode, std::string message);

    template <class Request, class Reply>
    using UserManagerMethod = StubMethod<usermanager::UserManager, Request, Reply>;

    TokenStore tokens_;
    DeviceIdentityProvider device_;
    ClientIdentityProvider client_;
    GrpcEndpoint endpoint_;
    ApiRequestMetadata metadata_;  // holds the cached access token
    std::optional<std::string> refreshToken_;
    std::optional<std::string> userId_;
    std::uint64_t session_ = 0;  // the session's generation
    std::optional<SharedFuture<void>> lastWrite_;  // the last write of the session keys asked for
    std::optional<SharedFuture<bool>> pendingRefresh_;
    std::uint64_t pendingRefreshId_ = 0;
    std::uint64_t pendingRefreshSession_ = 0;
    std::uint64_t refreshCount_ = 0;
    AliveGuard alive_;
};

// ---- templates ---------------------------------------------------------------------------------

template <class Reply>
QCoro::Task<Reply> ApiClient::callWithReauth(std::chrono::milliseconds timeout, CallWithOptions<Reply> call) {
    const auto alive = alive_.token();
    const std::uint64_t session = session_;
    auto loading = loadStoredTokens();
    co_await std::move(loading);
    ensureAlive(alive);

    // Options are built for each attempt, so the repeat carries the token the refresh stored.
    std::function<QCoro::Task<Reply>()> attempt = [this, &call, timeout] {
        return call(metadata_.authorizedCallOptions(timeout));
    };
    auto first = callWithPolicyGuard<Reply>(attempt);
    auto firstOutcome = co_await settle(std::move(first));
    if (firstOutcome.ok()) co_return std::move(firstOutcome).value();
    const auto* firstError = errorAs<GrpcError>(firstOutcome.error());
    if (!firstError || firstError->code() != 16) firstOutcome.rethrow();
    ensureAlive(alive);
    // A call of a session that has ended (signed out, or another sign-in) is neither renewed nor repeated.
    if (session_ != session) firstOutcome.rethrow();

    // A failure of the refresh itself replaces the first failure.
    auto refreshing = refreshTokensOnce(timeout);
    const bool refreshed = co_await std::move(refreshing);
    ensureAlive(alive);
    if (!refreshed || session_ != session) firstOutcome.rethrow();

    auto second = callWithPolicyGuard<Reply>(attempt);
    auto secondOutcome = co_await settle(std::move(second));
    if (secondOutcome.ok()) co_return std::move(secondOutcome).value();
    const auto* secondError = errorAs<GrpcError>(secondOutcome.error());
    if (secondError && isTerminalRefreshError(*secondError) && alive && session_ == session) {
        auto clearing = clearTokens();
        co_await std::move(clearing);
    }
    secondOutcome.rethrow();
    throw StateError("unreachable");  // rethrow() always throws for a failed outcome
}

template <class Reply>
QCoro::Task<Reply> ApiClient::callWithPolicyGuard(std::function<QCoro::Task<Reply>()> call) {
    auto calling = call();
    auto outcome = co_await settle(std::move(calling));
    if (outcome.ok()) {
        auto checking = checkPolicyRejectionInResponse(outcome.value());
        co_await settle(std::move(checking));  // ignored: the answer still reaches the caller
        co_return std::move(outcome).value();
    }
    auto checking = checkPolicyRejectionInError(outcome.error());
    co_await settle(std::move(checking));  // ignored: the caller gets the call's own failure
    outcome.rethrow();
    throw StateError("unreachable");
}

template <class Reply>
QCoro::Task<> ApiClient::checkPolicyRejectionInResponse(const Reply& answer) {
    if constexpr (requires {
                      answer.error_code();
                      answer.message();
                  }) {
        auto handling = handlePolicyRejection(answer.error_code(), answer.message());
        co_await std::move(handling);
    }
}

template <class Service, class Request, class Reply>
QCoro::Task<Reply> ApiClient::runAuthorized(StubMethod<Service, Request, Reply> method, Request request,
                                            std::chrono::milliseconds timeout, GrpcMetadata extra) {
    auto connection = ApiConnection<Service>::open(endpoint_);
    CallWithOptions<Reply> call = [&connection, method, &request, &extra](ApiCallOptions options) {
        for (const auto& [key, value] : extra) setMetadataEntry(options.metadata, key, value);
        return connection.call(method, request, std::move(options));
    };
    auto running = callWithReauth<Reply>(timeout, std::move(call));
    auto outcome = co_await settle(std::move(running));
    connection.shutdown();
    co_return std::move(outcome).value();
}

template <class Service, class Request, class Reply>
QCoro::Task<Reply> ApiClient::runPublic(StubMethod<Service, Request, Reply> method, Request request,
                                        std::chrono::milliseconds timeout) {
    auto connection = ApiConnection<Service>::open(endpoint_);
    std::function<QCoro::Task<Reply>()> call = [this, &connection, method, &request, timeout] {
        return connection.call(method, request, metadata_.publicCallOptions(timeout));
    };
    auto running = callWithPolicyGuard<Reply>(std::move(call));
    auto outcome = co_await settle(std::move(running));
    connection.shutdown();
    co_return std::move(outcome).value();
}

template <class Service, class Request, class Reply>
QCoro::Task<Reply> ApiClient::runPlain(StubMethod<Service, Request, Reply> method, Request request,
                                       std::chrono::milliseconds timeout, GrpcMetadata metadata) {
    auto connection = ApiConnection<Service>::open(endpoint_);
    auto calling = connection.call(method, std::move(request), ApiCallOptions::plain(timeout, std::move(metadata)));
    auto outcome = co_await settle(std::move(calling));
    connection.shutdown();
    co_return std::move(outcome).value();
}

}  // namespace zelvo
