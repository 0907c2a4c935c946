/*
 * Runs the account calls of the backend and keeps the session they depend on: access token,
 * refresh token and user id, cached in memory and mirrored in the token store. Sign-in answers go
 * through storeSession, renewals through refreshTokensOnce, and both end in keepTokens. session_
 * is counted up by each stored sign-in and each sign-out; work that has waited compares it with
 * the number it started with and drops its result if they differ. Writes to the store queue up
 * behind lastWrite_, and token reads wait for them. After a wait, the alive token is checked
 * before a member is used.
 */
#include "app/api/session/api_client.h"

#include <array>

#include "app/api/transport/grpc_unary_call.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/secure_store.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using usermanager::UserManager;

constexpr const char* kTag = "ApiClient";
constexpr auto kCallTimeout = 10s;
// For the purchases from the balance, the reward claim and the reports.
constexpr auto kLongCallTimeout = 15s;
// For the two confirmations of Apple purchases.
constexpr auto kStorePurchaseTimeout = 20s;
constexpr auto kPolicyTimeout = 8s;
constexpr auto kSupportInfoTimeout = 8s;
// The sign-in requests send this constant and not DeviceIdentity::deviceName, which holds the same
// text; a change has to be made in both places.
constexpr const char* kClientDeviceName = "Mac";
constexpr const char* kPushProvider = "firebase_cloud_messaging";

}  // namespace

// Decides whether a failed renewal ends the session. The whole message has to match after trimming
// and lower-casing: " User_Not_Found" is terminal, "user_not_found: retry" is not, and the session
// is then kept.
bool isTerminalRefreshError(const GrpcError& error) {
    static const std::array<std::string_view, 6> messages = {
        "account_device_revoked",  "account_device_not_found",      "user_not_found",
        "refresh token is invalid", "refresh token replay detected", "refresh_token is required"};
    const std::string message = toLowerAscii(trim(error.message()));
    for (auto terminal : messages)
        if (message == terminal) return true;
    return false;
}

// The counterpart for a renewal that was answered, but with an error code. The code is trimmed and
// compared with its case kept, so "USER_NOT_FOUND" is not terminal here.
bool isTerminalRefreshErrorCode(const std::string& errorCode) {
    const std::string_view code = trim(errorCode);
    return code == "account_device_revoked" || code == "account_device_not_found" || code == "user_not_found";
}

// The token store and both identity providers are built over one SecureStorage, whose copies share
// the same two underlying stores, so they all see the same keys.
std::unique_ptr<ApiClient> ApiClient::createDefault(AppContext& context) {
    SecureStorage storage(context.secureStore, context.preferences);
    return std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                       ClientIdentityProvider(storage, context.build.distributionChannel),
                                       apiEndpoint(context.settings));
}

// The lambda holds this, so the object must stay where it was built. Through it the metadata reads
// the access token by way of readAccessTokenForCall, and so behind the queued writes.
ApiClient::ApiClient(TokenStore tokens, DeviceIdentityProvider device, ClientIdentityProvider client,
                     GrpcEndpoint endpoint)
    : tokens_(std::move(tokens)),
      device_(std::move(device)),
      client_(std::move(client)),
      endpoint_(std::move(endpoint)),
      metadata_(client_, [this] { return readAccessTokenForCall(); }) {}

// Turns a shutdown during a wait into an exception in the coroutine that wakes up. It looks at the
// token passed in and at no member, so it can be asked when the object is gone.
void ApiClient::ensureAlive(const AliveGuard::Token& alive) {
    if (!alive) throw StateError("the API client was shut down during a call");
}

// ---- session -----------------------------------------------------------------------------------

QCoro::Task<> ApiClient::afterPendingWrites() {
    // Nothing has been written since the start, so the store can be read at once.
    if (!lastWrite_) co_return;
    // A copy, because a later write replaces lastWrite_ during the wait. That later write is not
    // waited for.
    const SharedFuture<void> last = *lastWrite_;
    auto waiting = settle(last.wait());
    co_await std::move(waiting);  // a failed write is its caller's failure, not this reader's
}

// Gives the call metadata the stored access token. It waits for queued writes first: read in the
// middle of a sign-in or sign-out, the store could still give the token of the session before.
QCoro::Task<std::optional<std::string>> ApiClient::readAccessTokenForCall() {
    const auto alive = alive_.token();
    auto waiting = afterPendingWrites();
    co_await std::move(waiting);
    ensureAlive(alive);
    auto reading = tokens_.readAccessToken();
    co_return co_await std::move(reading);
}

QCoro::Task<> ApiClient::loadStoredTokens() {
    // Fills in those of the three cached values that are unset and leaves the others alone. An
    // empty string counts as set: it says that there is no such value and keeps later loads from
    // asking the store.
    const auto alive = alive_.token();
    // A sign-in stored or a sign-out while this waits has set the cached values itself: what this load
    // reads belongs to the session before, and is dropped.
    const std::uint64_t session = session_;
    auto waiting = afterPendingWrites();
    co_await std::move(waiting);
    ensureAlive(alive);
    if (session_ != session) co_return;
    // Read from the store in this load: the access token, and whether the store had one.
    std::optional<bool> storedAccess;
    if (!metadata_.cachedAccessToken()) {
        auto reading = tokens_.readAccessToken();
        auto token = co_await std::move(reading);
        ensureAlive(alive);
        if (session_ != session) co_return;
        // A token that cannot go into the authorization header (a byte outside printable ASCII: a
        // control character, a line break, anything not ASCII) would fail every call before it is sent,
        // with no renewal: it is no session. What it held is never logged.
        if (token && !token->empty() && !isSendableMetadataValue(*token)) {
            Log::warning(kTag, "The stored access token cannot be sent (a byte outside printable ASCII); "
                               "the stored session is removed");
            // Empty strings rather than none, so that later loads of this session do not fetch the
            // rejected token again.
            metadata_.setCachedAccessToken(std::string());
            if (!refreshToken_) refreshToken_ = std::string();
            if (!userId_) userId_ = std::string();
            // Empty SessionKeys ask for deletion. The session number makes the deletion lapse if a
            // new session starts before its turn, so that it cannot remove the tokens of a newer
            // sign-in.
            auto clearing = writeSessionKeys(session, SessionKeys{});
            co_await std::move(clearing);
            ensureAlive(alive);
            co_return;
        }
        storedAccess = token && !token->empty();
        // Asked again, because another load or a renewal of the same session may have set the
        // token during the read; the value that is already there stands.
        if (!metadata_.cachedAccessToken()) metadata_.setCachedAccessToken(std::move(token));
    }
    // If the access token was cached beforehand, storedAccess is unset and not false. The test for
    // a left-over refresh token then does not apply, and a running session keeps its token.
    if (!refreshToken_) {
        auto reading = tokens_.readRefreshToken();
        auto token = co_await std::move(reading);
        ensureAlive(alive);
        if (session_ != session) co_return;
        // A refresh token without its access token is what a sign-out cut short leaves behind (it
        // deletes the refresh token first; an older build deleted it last): that session has ended.
        if (storedAccess == false && token && !token->empty()) {
            // Set before the deletion is awaited, so that nothing running meanwhile tries to renew
            // with the left-over token.
            refreshToken_ = std::string();
            auto clearing = writeSessionKeys(session, SessionKeys{});
            const bool cleared = co_await std::move(clearing);
            ensureAlive(alive);
            if (cleared) Log::info(kTag, "Removed a refresh token left without its session");
            if (session_ != session) co_return;
        }
        // After the branch above refreshToken_ holds the empty string, so the token just removed
        // is not put back.
        if (!refreshToken_) refreshToken_ = std::move(token);
    }
    if (!userId_) {
        auto reading = tokens_.readUserId();
        auto userId = co_await std::move(reading);
        ensureAlive(alive);
        if (session_ != session) co_return;
        // As with the tokens, a user id set during the read is kept.
        if (!userId_) userId_ = std::move(userId);
    }
}

// A new session without tokens: the cached values go, then the store's keys (the refresh token first);
// it is logged once the store has confirmed.
QCoro::Task<> ApiClient::clearTokens() {
    // Counted up before the first wait: a load, store or renewal of the old session that wakes
    // later finds another number and drops its result.
    ++session_;
    metadata_.setCachedAccessToken(std::nullopt);
    refreshToken_.reset();
    userId_.reset();
    // No session number is given, so this deletion runs even if a sign-in has begun since. That
    // sign-in's own write comes later in the queue and is not undone by it.
    auto clearing = writeSessionKeys(std::nullopt, SessionKeys{});
    const bool cleared = co_await std::move(clearing);
    // Only once the store has confirmed the deletions.
    if (cleared) Log::info(kTag, "Session tokens cleared");
}

// Queues one write of the session keys and tells whether it ran to its end for its session. The
// queue is a chain of futures: each write leaves its own in lastWrite_ and waits for the one it
// found there. With A, B and C started in this order, B waits for A and C waits for B.
QCoro::Task<bool> ApiClient::writeSessionKeys(std::optional<std::uint64_t> session, SessionKeys keys) {
    Completer<void> done;
    // Exchanged before the first wait, so that two writes started close together cannot pick the
    // same predecessor and run side by side.
    std::optional<SharedFuture<void>> before = std::exchange(lastWrite_, done.future());
    // Settled, because an exception here would skip setValue below and leave the later writes and
    // reads waiting for this one.
    auto writing = settle(writeSessionKeysInTurn(std::move(before), session, std::move(keys)));
    auto outcome = co_await std::move(writing);
    done.setValue();  // the next write may start, whatever became of this one
    // A failure goes on to the caller now that the queue has been released.
    co_return std::move(outcome).value();
}

// Carries out one queued write in two steps. True means that both steps were done and the session
// was still the same afterwards. False means that the write lapsed, through a shutdown or a change
// of session, possibly with the first step already in the store.
QCoro::Task<bool> ApiClient::writeSessionKeysInTurn(std::optional<SharedFuture<void>> before,
                                                    std::optional<std::uint64_t> session, SessionKeys keys) {
    const auto alive = alive_.token();
    if (before) {
        auto waiting = settle(before->wait());
        co_await std::move(waiting);
    }
    // Evaluated anew at each use. alive is asked first, since session_ may be read only while the
    // object exists; without a session number the shutdown alone counts.
    const auto current = [&] { return alive && (!session || session_ == *session); };
    // A write queued for session 4 stops here, before it touches the store, if session_ has become
    // 5 while it waited.
    if (!current()) co_return false;
    // A sign-out deletes the refresh token first: cut short, it leaves no way to renew the session.
    // A sign-in writes the access token first, so a refresh token is never stored without it.
    const bool clearing = !keys.accessToken && !keys.userId && !keys.refreshToken;
    // Deletion means that all three values are unset. A single unset value, such as a missing
    // refresh token, takes the path below and is saved as none.
    if (clearing) {
        auto deletingRefresh = tokens_.saveRefreshToken(std::nullopt);
        co_await std::move(deletingRefresh);
        if (!current()) co_return false;
        auto deletingAccess = tokens_.saveAccessTokenAndUserId(std::nullopt, std::nullopt);
        co_await std::move(deletingAccess);
        co_return current();
    }
    auto savingAccess = tokens_.saveAccessTokenAndUserId(std::move(keys.accessToken), std::move(keys.userId));
    co_await std::move(savingAccess);
    // If the session ended during the first step, its refresh token is not stored any more.
    if (!current()) co_return false;
    auto savingRefresh = tokens_.saveRefreshToken(std::move(keys.refreshToken));
    co_await std::move(savingRefresh);
    // Asked once more, because the session may have ended during the last step; callers treat
    // false as an ended session.
    co_return current();
}

// Takes over the tokens of a sign-in or renewal, first in memory and then in the store. An empty
// refresh token or user id in the answer leaves the present one in place: a renewal that brings
// just a new access token goes on with the old refresh token. Gives false if the session is no
// longer the current one.
QCoro::Task<bool> ApiClient::keepTokens(std::uint64_t session, std::string accessToken, std::string refreshToken,
                                        std::string userId) {
    if (session_ != session) co_return false;
    // There is no wait between the check above and these assignments, so the cached values all
    // belong to the session that was checked.
    metadata_.setCachedAccessToken(std::move(accessToken));
    if (!refreshToken.empty()) refreshToken_ = std::move(refreshToken);
    if (!userId.empty()) userId_ = std::move(userId);
    // The merged values are written, not those of the answer, so a refresh token that was kept is
    // stored again beside the new access token.
    auto saving = writeSessionKeys(session, SessionKeys{metadata_.cachedAccessToken(), userId_, refreshToken_});
    co_return co_await std::move(saving);
}

// Makes a successful sign-in answer the current session. An answer without success or without an
// access token changes nothing, and the session before it goes on.
QCoro::Task<> ApiClient::storeSession(usermanager::AuthenticateResponse answer) {
    if (!answer.success() || answer.access_token().empty()) co_return;
    const auto alive = alive_.token();
    // A new session: a refresh, load or store of the one before that is still under way is dropped.
    const std::uint64_t session = ++session_;
    // The former user id has to be known for the comparison below, and after a start it may still
    // be in the store alone.
    auto loading = loadStoredTokens();
    co_await std::move(loading);
    ensureAlive(alive);
    if (session_ != session) co_return;  // signed out, or signed in again, meanwhile
    // An answer for another account never inherits this account's refresh token.
    if (!answer.user_id().empty() && userId_ != answer.user_id()) {
        // keepTokens would hold on to these if the answer left its refresh token empty. When user
        // A is followed by user B without a refresh token, B has none, and the stored one of A is
        // deleted. A former user id that is unknown counts as another account.
        refreshToken_.reset();
        userId_.reset();
    }
    Log::info(kTag, "Sign-in answered with a session; storing it");
    auto keeping = keepTokens(session, answer.access_token(), answer.refresh_token(), answer.user_id());
    // The result is not needed: false says that the client was shut down or another session has
    // taken over. A failing store throws.
    co_await std::move(keeping);
}

// Joins the renewal under way for the current session or starts one, and gives each caller that
// joined the same result. The timeout is that of the caller who started it; one who joins has no
// say in it.
QCoro::Task<bool> ApiClient::refreshTokensOnce(std::chrono::milliseconds timeout) {
    std::optional<SharedFuture<bool>> refresh;
    // A refresh of an ended session gives false: a call of the current one starts its own.
    if (pendingRefresh_ && pendingRefreshSession_ == session_) refresh = pendingRefresh_;
    if (!refresh) {
        // The id lets a renewal release itself and no other. If one of session 3 is still running
        // when session 4 starts its own, the end of the older one leaves the newer one in place.
        const std::uint64_t id = ++refreshCount_;
        // Id and session are noted before the start, because the coroutine runs at once up to its
        // first real wait and may already compare the id at its end.
        pendingRefreshId_ = id;
        pendingRefreshSession_ = session_;
        auto refreshing = refreshAndRelease(timeout, id);
        refresh.emplace(std::move(refreshing));
        // A refresh that finished without waiting has already released itself.
        if (!refresh->isDone()) pendingRefresh_ = refresh;
    }
    // The local copy is awaited, since pendingRefresh_ is reset as soon as the renewal ends.
    const bool refreshed = co_await *refresh;
    co_return refreshed;
}

// Runs one renewal and takes it out of pendingRefresh_ at its end, whether it succeeded or not. A
// finished one left there would hand its old result to later calls of the same session.
QCoro::Task<bool> ApiClient::refreshAndRelease(std::chrono::milliseconds timeout, std::uint64_t id) {
    const auto alive = alive_.token();
    auto refreshing = refreshTokens(timeout, session_);
    auto outcome = co_await settle(std::move(refreshing));
    // alive comes first, as the other operands are members. Another id means that a newer renewal
    // holds the slot.
    if (alive && pendingRefreshId_ == id) pendingRefresh_.reset();
    co_return std::move(outcome).value();
}

// Exchanges the refresh token for new tokens. True means that they are cached and stored. False
// means that there was no refresh token, the server gave no tokens, or the session changed
// meanwhile. Failures that are no refusal, such as a lost connection, are thrown and leave the
// tokens untouched.
QCoro::Task<bool> ApiClient::refreshTokens(std::chrono::milliseconds timeout, std::uint64_t session) {
    const auto alive = alive_.token();
    auto loading = loadStoredTokens();
    co_await std::move(loading);
    ensureAlive(alive);
    if (session_ != session) co_return false;
    // Empty counts as none: loadStoredTokens leaves an empty string behind for a session it has
    // removed.
    if (!refreshToken_ || refreshToken_->empty()) {
        Log::info(kTag, "No refresh token stored; the session cannot be renewed");
        co_return false;
    }

    Log::info(kTag, "Renewing the session");
    auto connection = ApiConnection<UserManager>::open(endpoint_);
    // The token is passed as a copy, since a sign-out during the exchange resets refreshToken_.
    // The connection is passed by reference and has to stay in place until the exchange has ended.
    auto exchanging = exchangeRefreshToken(connection, *refreshToken_, timeout);
    // Settled, so that the connection is shut down after a failure as well.
    auto outcome = co_await settle(std::move(exchanging));
    connection.shutdown();
    ensureAlive(alive);
    // Asked before the outcome is read, for refusals too: a refusal of the old session's token
    // must not clear the tokens of a new sign-in.
    if (session_ != session) {
        Log::info(kTag, "Session renewal answered after its session ended; the answer is dropped");
        co_return false;
    }

    if (outcome.ok()) {
        const usermanager::RefreshTokenResponse& answer = outcome.value();
        if (answer.success() && !answer.access_token().empty()) {
            auto keeping = keepTokens(session, answer.access_token(), answer.refresh_token(), answer.user_id());
            // The session can also end while its tokens are being stored. The renewal then counts
            // as not done, although the server granted it.
            const bool kept = co_await std::move(keeping);
            if (!kept) {
                Log::info(kTag, "Session renewal answered after its session ended; the answer is dropped");
                co_return false;
            }
            Log::info(kTag, "Session renewed");
            co_return true;
        }
        // The server answered without usable tokens. The listed codes end the session; after any
        // other code the tokens stay, and a later call can try again.
        if (isTerminalRefreshErrorCode(answer.error_code())) {
            Log::warning(kTag, "Session renewal refused for good (" + trimmed(answer.error_code()) + ")");
            auto clearing = clearTokens();
            co_await std::move(clearing);
        } else {
            Log::warning(kTag, "Session renewal gave no tokens");
        }
        co_return false;
    }
    const auto* grpc = errorAs<GrpcError>(outcome.error());
    // In gRPC, 16 is UNAUTHENTICATED and 3 is INVALID_ARGUMENT: the request was refused. Other
    // codes, such as 14 for an unavailable server, say nothing about the token and go on to the
    // rethrow below.
    if (grpc && (grpc->code() == 16 || grpc->code() == 3)) {
        if (isTerminalRefreshError(*grpc)) {
            Log::warning(kTag, "Session renewal refused for good (status " + std::to_string(grpc->code()) + ")");
            auto clearing = clearTokens();
            co_await std::move(clearing);
        } else {
            Log::warning(kTag, "Session renewal refused (status " + std::to_string(grpc->code()) + ")");
        }
        // False in both cases: the caller learns that there is no new token, and the cleared or
        // kept cache tells the two apart.
        co_return false;
    }
    Log::failure(kTag, "Session renewal failed", outcome.error());
    // Thrown and not turned into false, so that a network failure is not taken for a session that
    // cannot be renewed.
    outcome.rethrow();
    co_return false;
}

// Sends the one RefreshToken call over a connection that the caller opened and shuts down. It
// neither reads nor changes the cached tokens; the answer is judged in refreshTokens.
QCoro::Task<usermanager::RefreshTokenResponse> ApiClient::exchangeRefreshToken(
    ApiConnection<UserManager>& connection, std::string refreshToken, std::chrono::milliseconds timeout) {
    const auto alive = alive_.token();
    auto loadingDevice = device_.load();
    const DeviceIdentity device = co_await std::move(loadingDevice);
    ensureAlive(alive);
    usermanager::RefreshTokenRequest request;
    request.set_refresh_token(std::move(refreshToken));
    // The same stored id that sign-in sends; it is created here if the store has none.
    request.set_client_device_id(device.deviceClientId);
    // Public options and no policy guard: the refresh stands outside the call it renews.
    auto calling = connection.call(&UserManager::Stub::async::RefreshToken, std::move(request),
                                   metadata_.publicCallOptions(timeout));
    co_return co_await std::move(calling);
}

// ---- policy guard ------------------------------------------------------------------------------

QCoro::Task<> ApiClient::checkPolicyRejectionInError(std::exception_ptr failure) {
    // Brings a failed call into the form that handlePolicyRejection takes: the code the failure
    // carries, or an empty one, and as message the gRPC status text or the text form of another
    // exception. The failure is not rethrown here; passing it on stays with the caller.
    const std::string code = PolicyRejection::errorCodeOf(failure).value_or("");
    const auto* grpc = errorAs<GrpcError>(failure);
    const std::string message = grpc ? grpc->message() : describe(failure).textForm;
    auto handling = handlePolicyRejection(code, message);
    co_await std::move(handling);
}

QCoro::Task<> ApiClient::handlePolicyRejection(std::string errorCode, std::string message) {
    // Failures that do not concern the client version end here and have no effect.
    if (!PolicyRejection::isClientVersionRejection(errorCode, message)) co_return;
    PolicyRejectionHook hook = PolicyRejection::hook();  // a copy: the slot may change while it runs
    if (!hook) co_return;
    auto applying = hook(std::move(errorCode), std::move(message));
    // Awaited, so that the hook has finished with the rejection when this check ends; what the
    // hook throws reaches the caller.
    co_await std::move(applying);
}

// ---- public facades ----------------------------------------------------------------------------

QCoro::Task<usermanager::RequestEmailCodeResponse> ApiClient::requestEmailCode(std::string email) {
    usermanager::RequestEmailCodeRequest request;
    request.set_email(std::move(email));
    // The task is handed on without a coroutine of its own. No member is used after the call, so
    // no alive check is needed; the other calls of this form work the same way.
    return runPublic<UserManager>(&UserManager::Stub::async::RequestEmailCode, std::move(request), kCallTimeout);
}

// The sign-in call by itself: it adds the device and returns the answer without storing a session.
// Device fields that the caller has set in the request are overwritten.
QCoro::Task<usermanager::AuthenticateResponse> ApiClient::sendAuthenticate(usermanager::AuthenticateRequest request) {
    const auto alive = alive_.token();
    auto loadingDevice = device_.load();
    const DeviceIdentity device = co_await std::move(loadingDevice);
    ensureAlive(alive);
    request.set_client_device_id(device.deviceClientId);
    request.set_client_device_name(kClientDeviceName);
    request.set_client_platform(device.platform);
    auto calling = runPublic<UserManager>(&UserManager::Stub::async::Authenticate, std::move(request), kCallTimeout);
    auto answer = co_await std::move(calling);
    ensureAlive(alive);
    co_return answer;
}

// Sends the sign-in and stores its session before it returns, so the tokens are in place when the
// caller sees the answer. A refusal is returned as an answer too, and leaves the present session
// as it was.
QCoro::Task<usermanager::AuthenticateResponse> ApiClient::authenticate(usermanager::AuthenticateRequest request) {
    const auto alive = alive_.token();
    auto sending = sendAuthenticate(std::move(request));
    auto answer = co_await std::move(sending);
    ensureAlive(alive);
    // storeSession gets a copy, because the answer is still returned below. If storing fails, the
    // caller gets that failure instead of the answer.
    auto storing = storeSession(answer);
    co_await std::move(storing);
    co_return answer;
}

// Answers with the same type as a sign-in, so the result can go through storeSession. This method
// does not store it; resolveDeviceLimit does.
QCoro::Task<usermanager::AuthenticateResponse> ApiClient::sendResolveDeviceLimit(std::string deviceLimitTicket,
                                                                                 std::string removeDeviceId) {
    const auto alive = alive_.token();
    auto loadingDevice = device_.load();
    const DeviceIdentity device = co_await std::move(loadingDevice);
    ensureAlive(alive);
    usermanager::ResolveDeviceLimitRequest request;
    request.set_device_limit_ticket(std::move(deviceLimitTicket));
    request.set_remove_device_id(std::move(removeDeviceId));
    // Two different ids travel in this request: the one above names the device to remove, this one
    // the installation that is signing in.
    request.set_client_device_id(device.deviceClientId);
    request.set_client_device_name(kClientDeviceName);
    request.set_client_platform(device.platform);
    auto calling = runPublic<UserManager>(&UserManager::Stub::async::ResolveDeviceLimit, std::move(request), kCallTimeout);
    auto answer = co_await std::move(calling);
    ensureAlive(alive);
    co_return answer;
}

// Follows the order of authenticate: send, check that the client is alive, store, return the
// answer.
QCoro::Task<usermanager::AuthenticateResponse> ApiClient::resolveDeviceLimit(std::string deviceLimitTicket,
                                                                             std::string removeDeviceId) {
    const auto alive = alive_.token();
    auto sending = sendResolveDeviceLimit(std::move(deviceLimitTicket), std::move(removeDeviceId));
    auto answer = co_await std::move(sending);
    ensureAlive(alive);
    auto storing = storeSession(answer);
    co_await std::move(storing);
    co_return answer;
}

QCoro::Task<usermanager::CreateTelegramAuthChallengeResponse> ApiClient::createTelegramAuthChallenge() {
    const auto alive = alive_.token();
    auto loadingDevice = device_.load();
    const DeviceIdentity device = co_await std::move(loadingDevice);
    ensureAlive(alive);
    usermanager::CreateTelegramAuthChallengeRequest request;
    // The same stored id as in the sign-in, although the field has another name in this request.
    request.set_device_id(device.deviceClientId);
    // Inviter and referral click are sent empty; this call has no parameters for them.
    request.set_inviter_user_id("");
    request.set_referral_click_id("");
    request.set_device_name(kClientDeviceName);
    request.set_platform(device.platform);
    auto calling = runPublic<UserManager>(&UserManager::Stub::async::CreateTelegramAuthChallenge, std::move(request), kCallTimeout);
    // No check after this wait, as no member is used any more.
    co_return co_await std::move(calling);
}

QCoro::Task<usermanager::GetTelegramAuthChallengeResponse> ApiClient::getTelegramAuthChallenge(
    std::string challengeId, std::string challengeSecret) {
    usermanager::GetTelegramAuthChallengeRequest request;
    request.set_challenge_id(std::move(challengeId));
    request.set_challenge_secret(std::move(challengeSecret));
    // Asks once per call. Repeating the question until the challenge is decided is left to the
    // caller.
    return runPublic<UserManager>(&UserManager::Stub::async::GetTelegramAuthChallenge, std::move(request), kCallTimeout);
}

QCoro::Task<usermanager::CancelTelegramAuthChallengeResponse> ApiClient::cancelTelegramAuthChallenge(
    std::string challengeId, std::string challengeSecret) {
    usermanager::CancelTelegramAuthChallengeRequest request;
    request.set_challenge_id(std::move(challengeId));
    request.set_challenge_secret(std::move(challengeSecret));
    // Neither this call nor the query above changes the session; just the exchange below leads to
    // tokens.
    return runPublic<UserManager>(&UserManager::Stub::async::CancelTelegramAuthChallenge, std::move(request), kCallTimeout);
}

// The exchange by itself, without storing its answer. No device is filled in, unlike in the
// sign-in: it was named when the challenge was created.
QCoro::Task<usermanager::AuthenticateResponse> ApiClient::sendExchangeTelegramAuthChallenge(
    std::string challengeId, std::string challengeSecret) {
    usermanager::ExchangeTelegramAuthChallengeRequest request;
    request.set_challenge_id(std::move(challengeId));
    request.set_challenge_secret(std::move(challengeSecret));
    return runPublic<UserManager>(&UserManager::Stub::async::ExchangeTelegramAuthChallenge, std::move(request),
                                  kCallTimeout);
}

// Ends in storeSession like authenticate, so a sign-in by Telegram drops work of the session
// before it in the same way.
QCoro::Task<usermanager::AuthenticateResponse> ApiClient::exchangeTelegramAuthChallenge(std::string challengeId,
                                                                                        std::string challengeSecret) {
    const auto alive = alive_.token();
    auto calling = sendExchangeTelegramAuthChallenge(std::move(challengeId), std::move(challengeSecret));
    auto answer = co_await std::move(calling);
    ensureAlive(alive);
    auto storing = storeSession(answer);
    co_await std::move(storing);
    co_return answer;
}

// Describes this build in the request itself. The identity is loaded anew, which creates the
// rollout hash if there is none yet; a store failure therefore ends the call before anything is
// sent.
QCoro::Task<usermanager::GetClientVersionPolicyResponse> ApiClient::getClientVersionPolicy(std::string locale) {
    const auto alive = alive_.token();
    auto loadingIdentity = client_.load();
    const ClientIdentity identity = co_await std::move(loadingIdentity);
    ensureAlive(alive);
    usermanager::GetClientVersionPolicyRequest request;
    request.set_app_name(identity.appName);
    request.set_platform(identity.platform);
    request.set_distribution_channel(identity.distributionChannel);
    request.set_version(identity.version);
    request.set_build_number(identity.buildNumber);
    request.set_protocol_version(identity.protocolVersion);
    request.set_xray_config_schema_version(identity.xrayConfigSchemaVersion);
    request.set_locale(std::move(locale));
    request.set_install_rollout_hash(identity.installRolloutHash);
    for (const auto& capability : identity.capabilities) request.add_capabilities(capability);
    auto calling = runPlain<UserManager>(&UserManager::Stub::async::GetClientVersionPolicy, std::move(request), kPolicyTimeout);
    co_return co_await std::move(calling);
}

// Turns a refusal into an exception: success=false throws SupportInfoError with the server's
// message, where the other calls return such an answer as it is.
QCoro::Task<usermanager::GetSupportInfoResponse> ApiClient::getSupportInfo(std::string locale) {
    usermanager::GetSupportInfoRequest request;
    // Copied and not moved, since the locale is needed again for the x-locale metadata below.
    request.set_locale(locale);
    auto calling = runPlain<UserManager>(&UserManager::Stub::async::GetSupportInfo, std::move(request), kSupportInfoTimeout,
                            GrpcMetadata{{"x-locale", locale}});
    auto answer = co_await std::move(calling);
    if (!answer.success()) throw SupportInfoError(answer.message());
    co_return answer;
}

// ---- authorized facades ------------------------------------------------------------------------

QCoro::Task<usermanager::LinkTelegramAccountResponse> ApiClient::linkTelegramAccount(std::string challengeId,
                                                                                     std::string challengeSecret) {
    usermanager::LinkTelegramAccountRequest request;
    request.set_challenge_id(std::move(challengeId));
    request.set_challenge_secret(std::move(challengeSecret));
    // Takes a challenge id and secret like the exchange, but runs in the present session: the
    // answer carries no new one, and nothing is stored.
    return runAuthorized<UserManager>(&UserManager::Stub::async::LinkTelegramAccount, std::move(request), kCallTimeout);
}

QCoro::Task<usermanager::RequestAccountEmailLinkCodeResponse> ApiClient::requestAccountEmailLinkCode(std::string email) {
    usermanager::RequestAccountEmailLinkCodeRequest request;
    request.set_email(std::move(email));
    return runAuthorized<UserManager>(&UserManager::Stub::async::RequestAccountEmailLinkCode, std::move(request), kCallTimeout);
}

// Code and e-mail are both strings, with the code first; swapped arguments would compile and be
// sent.
QCoro::Task<usermanager::ConfirmAccountEmailLinkResponse> ApiClient::confirmAccountEmailLink(std::string code,
                                                                                             std::string email) {
    usermanager::ConfirmAccountEmailLinkRequest request;
    request.set_email(std::move(email));
    request.set_code(std::move(code));
    return runAuthorized<UserManager>(&UserManager::Stub::async::ConfirmAccountEmailLink, std::move(request), kCallTimeout);
}

// Login and password go out exactly as given: they are neither trimmed nor checked nor logged
// here.
QCoro::Task<usermanager::SetAccountLoginPasswordResponse> ApiClient::setAccountLoginPassword(std::string login,
                                                                                             std::string password) {
    usermanager::SetAccountLoginPasswordRequest request;
    request.set_login(std::move(login));
    request.set_password(std::move(password));
    return runAuthorized<UserManager>(&UserManager::Stub::async::SetAccountLoginPassword, std::move(request), kCallTimeout);
}

// The request is empty: no account id is sent, the account is that of the session.
QCoro::Task<usermanager::GetSelfInfoResponse> ApiClient::getSelfInfo() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::GetSelfInfo, usermanager::GetSelfInfoRequest(), kCallTimeout);
}

QCoro::Task<usermanager::GetMeResponse> ApiClient::getMe() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::GetMe, usermanager::GetMeRequest(), kCallTimeout);
}

QCoro::Task<usermanager::ListSubscriptionsResponse> ApiClient::listSubscriptions() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::ListSubscriptions, usermanager::ListSubscriptionsRequest(),
                         kCallTimeout);
}

QCoro::Task<usermanager::GetAutoRenewStatusResponse> ApiClient::getAutoRenewStatus() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::GetAutoRenewStatus, usermanager::GetAutoRenewStatusRequest(),
                         kCallTimeout);
}

// Sends the wanted state and not a switch-over, so repeating the call asks for the same result.
QCoro::Task<usermanager::SetAutoRenewResponse> ApiClient::setAutoRenew(bool enabled) {
    usermanager::SetAutoRenewRequest request;
    request.set_enabled(enabled);
    return runAuthorized<UserManager>(&UserManager::Stub::async::SetAutoRenew, std::move(request), kCallTimeout);
}

QCoro::Task<usermanager::GetTrafficAutoTopUpStatusResponse> ApiClient::getTrafficAutoTopUpStatus() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::GetTrafficAutoTopUpStatus,
                         usermanager::GetTrafficAutoTopUpStatusRequest(), kCallTimeout);
}

QCoro::Task<usermanager::SetTrafficAutoTopUpResponse> ApiClient::setTrafficAutoTopUp(bool enabled) {
    usermanager::SetTrafficAutoTopUpRequest request;
    request.set_enabled(enabled);
    return runAuthorized<UserManager>(&UserManager::Stub::async::SetTrafficAutoTopUp, std::move(request), kCallTimeout);
}

// The key comes from the caller and stands for one purchase: a repeat of the same purchase needs
// the same key, a new purchase a new one.
QCoro::Task<usermanager::PurchaseSubscriptionWithBalanceResponse> ApiClient::purchaseSubscriptionWithBalance(
    std::string idempotencyKey, std::string subscriptionId) {
    usermanager::PurchaseSubscriptionWithBalanceRequest request;
    request.set_subscription_id(std::move(subscriptionId));
    request.set_idempotency_key(std::move(idempotencyKey));
    return runAuthorized<UserManager>(&UserManager::Stub::async::PurchaseSubscriptionWithBalance, std::move(request),
                         kLongCallTimeout);
}

QCoro::Task<usermanager::ConfirmAppleInAppPurchaseResponse> ApiClient::confirmAppleInAppPurchase(
    AppleInAppPurchaseData data) {
    // data is this method's own copy, so its fields can be moved into the request.
    usermanager::ConfirmAppleInAppPurchaseRequest request;
    request.set_subscription_id(std::move(data.subscriptionId));
    request.set_product_id(std::move(data.productId));
    request.set_verification_data(std::move(data.verificationData));
    request.set_purchase_id(std::move(data.purchaseId));
    request.set_idempotency_key(std::move(data.idempotencyKey));
    request.set_source(std::move(data.source));
    return runAuthorized<UserManager>(&UserManager::Stub::async::ConfirmAppleInAppPurchase, std::move(request),
                         kStorePurchaseTimeout);
}

// Takes the same data as the subscription purchase, but data.subscriptionId is not sent: a top-up
// names just the product.
QCoro::Task<usermanager::ConfirmAppleBalanceTopUpResponse> ApiClient::confirmAppleBalanceTopUp(
    AppleInAppPurchaseData data) {
    usermanager::ConfirmAppleBalanceTopUpRequest request;
    request.set_product_id(std::move(data.productId));
    request.set_verification_data(std::move(data.verificationData));
    request.set_purchase_id(std::move(data.purchaseId));
    request.set_idempotency_key(std::move(data.idempotencyKey));
    request.set_source(std::move(data.source));
    return runAuthorized<UserManager>(&UserManager::Stub::async::ConfirmAppleBalanceTopUp, std::move(request),
                         kStorePurchaseTimeout);
}

QCoro::Task<usermanager::GetReferralInfoResponse> ApiClient::getReferralInfo() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::GetReferralInfo, usermanager::GetReferralInfoRequest(),
                         kCallTimeout);
}

QCoro::Task<usermanager::GetChannelSubscriptionRewardStatusResponse> ApiClient::getChannelSubscriptionRewardStatus() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::GetChannelSubscriptionRewardStatus,
                         usermanager::GetChannelSubscriptionRewardStatusRequest(), kCallTimeout);
}

QCoro::Task<usermanager::ClaimChannelSubscriptionRewardResponse> ApiClient::claimChannelSubscriptionReward() {
    // Runs under the longer limit, unlike the status query above.
    return runAuthorized<UserManager>(&UserManager::Stub::async::ClaimChannelSubscriptionReward,
                         usermanager::ClaimChannelSubscriptionRewardRequest(), kLongCallTimeout);
}

// The parameters are strings in alphabetical order of their names, so a mix-up compiles; check
// each argument against its name.
QCoro::Task<usermanager::RegisterPushDeviceResponse> ApiClient::registerPushDevice(std::string deviceName,
                                                                                   std::string locale,
                                                                                   std::string stage,
                                                                                   std::string timezone,
                                                                                   std::string token) {
    usermanager::RegisterPushDeviceRequest request;
    // Both push calls use this constant, so a token is unregistered under the provider it was
    // registered with.
    request.set_provider(kPushProvider);
    request.set_token(std::move(token));
    request.set_platform("macos");
    request.set_stage(std::move(stage));
    request.set_locale(std::move(locale));
    request.set_timezone(std::move(timezone));
    request.set_app_version("");
    request.set_device_name(std::move(deviceName));
    return runAuthorized<UserManager>(&UserManager::Stub::async::RegisterPushDevice, std::move(request), kCallTimeout);
}

QCoro::Task<usermanager::UnregisterPushDeviceResponse> ApiClient::unregisterPushDevice(std::string token) {
    usermanager::UnregisterPushDeviceRequest request;
    request.set_provider(kPushProvider);
    request.set_token(std::move(token));
    // Sent empty: provider and token are what this request names the registration by.
    request.set_device_id("");
    return runAuthorized<UserManager>(&UserManager::Stub::async::UnregisterPushDevice, std::move(request), kCallTimeout);
}

QCoro::Task<usermanager::ListAccountDevicesResponse> ApiClient::listAccountDevices() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::ListAccountDevices, usermanager::ListAccountDevicesRequest(),
                         kCallTimeout);
}

// Tells the server alone. The local tokens are not touched, even if the id is that of this device.
QCoro::Task<usermanager::RemoveAccountDeviceResponse> ApiClient::removeAccountDevice(std::string deviceId) {
    usermanager::RemoveAccountDeviceRequest request;
    request.set_device_id(std::move(deviceId));
    return runAuthorized<UserManager>(&UserManager::Stub::async::RemoveAccountDevice, std::move(request), kCallTimeout);
}

// As with the other purchases, the caller chooses the key and has to keep it for a repeat.
QCoro::Task<usermanager::PurchaseExtraDeviceSeatResponse> ApiClient::purchaseExtraDeviceSeat(std::string idempotencyKey) {
    usermanager::PurchaseExtraDeviceSeatRequest request;
    request.set_idempotency_key(std::move(idempotencyKey));
    return runAuthorized<UserManager>(&UserManager::Stub::async::PurchaseExtraDeviceSeat, std::move(request), kLongCallTimeout);
}

QCoro::Task<usermanager::CancelExtraDeviceSeatResponse> ApiClient::cancelExtraDeviceSeat(std::string seatId) {
    usermanager::CancelExtraDeviceSeatRequest request;
    request.set_seat_id(std::move(seatId));
    return runAuthorized<UserManager>(&UserManager::Stub::async::CancelExtraDeviceSeat, std::move(request), kCallTimeout);
}

QCoro::Task<usermanager::CreateSupportTelegramLinkResponse> ApiClient::createSupportTelegramLink() {
    const auto alive = alive_.token();
    auto loadingDevice = device_.load();
    const DeviceIdentity device = co_await std::move(loadingDevice);
    // The device has to be loaded before the request can be filled, so this is a coroutine; the
    // check comes before runAuthorized uses the client again.
    ensureAlive(alive);
    usermanager::CreateSupportTelegramLinkRequest request;
    request.set_platform(device.platform);
    request.set_device_id(device.deviceClientId);
    auto calling = runAuthorized<UserManager>(&UserManager::Stub::async::CreateSupportTelegramLink, std::move(request), kCallTimeout);
    co_return co_await std::move(calling);
}

// The request goes out as the caller built it; no device or version is added here.
QCoro::Task<usermanager::CreateBugReportResponse> ApiClient::createBugReport(usermanager::CreateBugReportRequest request) {
    return runAuthorized<UserManager>(&UserManager::Stub::async::CreateBugReport, std::move(request), kLongCallTimeout);
}

QCoro::Task<usermanager::GetDiagnosticProbeManifestResponse> ApiClient::getDiagnosticProbeManifest() {
    return runAuthorized<UserManager>(&UserManager::Stub::async::GetDiagnosticProbeManifest,
                         usermanager::GetDiagnosticProbeManifestRequest(), kCallTimeout);
}

QCoro::Task<usermanager::UploadDiagnosticReportResponse> ApiClient::uploadDiagnosticReport(
    usermanager::UploadDiagnosticReportRequest request) {
    return runAuthorized<UserManager>(&UserManager::Stub::async::UploadDiagnosticReport, std::move(request), kLongCallTimeout);
}

// Fetches one page. The page number is passed on unchecked, and walking through the pages is left
// to the caller.
QCoro::Task<usermanager::SearchServiceRoutingCatalogResponse> ApiClient::searchServiceRoutingCatalog(
    std::uint32_t page, std::string query) {
    usermanager::SearchServiceRoutingCatalogRequest request;
    request.set_query(std::move(query));
    request.set_platform("ios");  // the catalogue is searched with its iOS entries on this client too
    request.set_locale("");
    request.set_page(page);
    // A fixed page size: a result of 250 entries takes three pages.
    request.set_page_size(100);
    request.set_min_confidence(0);
    return runAuthorized<UserManager>(&UserManager::Stub::async::SearchServiceRoutingCatalog, std::move(request), kCallTimeout);
}

}  // namespace zelvo
