// AccountStore: sign-in, re-authentication answers and the device-limit step.
//
// Tokens are stored here, after the generation check, never by the API call itself: the answer of a
// sign-in that a newer sign-in, restore or sign-out superseded leaves the secure store alone, and so
// does the answer of a re-authentication that names another user than the one signed in.
#include "app/account/auth/authenticate_request.h"
#include "app/account/store/account_match.h"
#include "app/account/store/account_store.h"
#include "app/account/store/profile_label.h"
#include "app/api/errors/error_texts.h"
#include "engine/async/outcome.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Each sign-in form becomes one request that authenticate sends under a newly raised generation.
// The answer then goes to applyAnswer, where fresh sign-ins, resumed sessions and resolved device
// limits meet: it either records a refusal or stores the session, the label and the method, and
// lets refreshSession settle the status the result is read from. A refusal over the device limit
// is parked in pendingDeviceLimit_, and resolveDeviceLimit later finishes that same attempt. A
// sign-in step that finds its generation outdated after a wait returns false and leaves status and
// error text to whoever raised it.
constexpr const char* kTag = "AccountStore";
constexpr const char* kDeviceLimitExceeded = "device_limit_exceeded";

// The success flag alone is not enough: an answer that claims success with an empty access token
// takes the refusal path in applyAnswer, so it is not stored as a session.
bool isSignedInAnswer(const usermanager::AuthenticateResponse& response) {
    return response.success() && !response.access_token().empty();
}

// An account without a subscription is still signed in, so a sign-in that ends in noSubscription
// returns true and is logged as a login.
bool isSignedInStatus(AuthGateStatus status) {
    return status == AuthGateStatus::authorized || status == AuthGateStatus::noSubscription;
}

// Lets the identity store receive "no value" in place of an empty label or method.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

// ---- the form methods ----------------------------------------------------------------------------

QCoro::Task<bool> AccountStore::signInWithEmailCode(std::string code, std::string email) {
    // The email is copied into the request because it is moved away on the next line as the
    // identity. The method is no coroutine itself: it returns the task of authenticate, which owns
    // its arguments by value, so nothing refers to locals of this call.
    auto request = buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_EMAIL_CODE, .email = email, .code = code});
    return authenticate(authMethodLabel::emailOtp, std::move(email), std::move(request));
}

// Sends the same request as signInWithEmailCode. Only the label differs, and it is what gets saved
// as the method and passed to the login hook.
QCoro::Task<bool> AccountStore::registerWithEmailCode(std::string code, std::string email) {
    auto request = buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_EMAIL_CODE, .email = email, .code = code});
    return authenticate(authMethodLabel::registerEmailOtp, std::move(email), std::move(request));
}

QCoro::Task<bool> AccountStore::signInWithLoginPassword(std::string login, std::string password) {
    auto request = buildAuthenticateRequest(
        {.method = usermanager::AUTH_METHOD_LOGIN_PASSWORD, .login = login, .password = std::move(password)});
    return authenticate(authMethodLabel::loginPassword, std::move(login), std::move(request));
}

QCoro::Task<bool> AccountStore::registerWithLoginPassword(std::optional<std::string> code,
                                                          std::optional<std::string> email, std::string login,
                                                          std::string password) {
    // Code and email may be absent here. The account is identified by the login even when an email
    // is given.
    auto request = buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_LOGIN_PASSWORD,
                                             .email = std::move(email),
                                             .code = std::move(code),
                                             .login = login,
                                             .password = std::move(password)});
    return authenticate(authMethodLabel::registerLoginPassword, std::move(login), std::move(request));
}

// The phrase goes into the request and nowhere else. The identity is a constant, so the phrase
// cannot end up in the saved label.
QCoro::Task<bool> AccountStore::signInWithRecoveryPhrase(std::string phrase) {
    auto request = buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_SEED_PHRASE, .seedPhrase = std::move(phrase)});
    return authenticate(authMethodLabel::seedPhrase, kRecoveryPhraseIdentity, std::move(request));
}

QCoro::Task<bool> AccountStore::registerWithRecoveryPhrase(std::string phrase) {
    auto request = buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_SEED_PHRASE, .seedPhrase = std::move(phrase)});
    return authenticate(authMethodLabel::registerSeedPhrase, kRecoveryPhraseIdentity, std::move(request));
}

// Reports failure by throwing, unlike the sign-in methods, which return false; callers have to
// catch. It leaves the gate status and the generation alone.
QCoro::Task<> AccountStore::requestEmailCode(std::string email) {
    const auto alive = alive_.token();
    sessionErrorText_.reset();
    auto requesting = api_.requestEmailCode(std::move(email));
    auto outcome = co_await settle(std::move(requesting));
    if (!outcome.ok()) {
        // Only a gRPC failure gets an error text here; any other kind reaches the caller through
        // the rethrow alone.
        if (alive && errorAs<GrpcError>(outcome.error())) sessionErrorText_ = signInErrorTextFor(outcome.error());
        outcome.rethrow();
    }
    const usermanager::RequestEmailCodeResponse& answer = outcome.value();
    if (answer.success()) co_return;
    const QString text = signInErrorMessage(answer.error_code(), answer.message());
    // The text is built before the alive check because the exception needs it even when the store
    // is gone; only the member write depends on the store.
    if (alive) sessionErrorText_ = text;
    throw Error(text.toStdString());
}

// ---- sign-in -------------------------------------------------------------------------------------

QCoro::Task<bool> AccountStore::authenticate(std::string authMethod, std::string identity,
                                             usermanager::AuthenticateRequest request) {
    // Taken before the first wait. Once a co_await returns, the store may have been destroyed, so
    // the token has to be tested before any member is touched.
    const auto alive = alive_.token();
    // Raising the number is what makes older work stale: if it was 4, this sign-in runs as 5, and
    // an answer still waiting under 4 finds a mismatch and is dropped.
    const std::uint64_t generation = ++generation_;
    if (hooks_.resetPayments) hooks_.resetPayments();
    status_.set(AuthGateStatus::loading);
    sessionErrorText_.reset();
    ssoCancelled_ = false;

    auto sending = api_.sendAuthenticate(std::move(request));
    auto outcome = co_await settle(std::move(sending));
    // The token is tested first because generation_ is itself a member of the store. A superseded
    // sign-in does not reset the loading status, since the newer operation owns it now.
    if (!alive || generation_ != generation) co_return false;
    if (!outcome.ok()) {
        Log::failure(kTag, "Sign-in call failed", outcome.error());
        sessionErrorText_ = signInErrorTextFor(outcome.error());
        status_.set(AuthGateStatus::unauthenticated);
        co_return false;
    }
    // The empty status marks a fresh sign-in: a refusal ends in unauthenticated, no comparison
    // with a signed-in user takes place, and a success is logged.
    auto applying = applyAnswer(generation, std::move(authMethod), std::move(identity), std::nullopt,
                                std::move(outcome).value());
    co_return co_await std::move(applying);
}

QCoro::Task<bool> AccountStore::applyAuthenticateResponse(std::string authMethod, std::string identity,
                                                          usermanager::AuthenticateResponse response) {
    // Applies an answer obtained elsewhere under the current generation without raising it. A
    // sign-in that starts while the answer is being stored still supersedes it.
    return applyAnswer(generation_, std::move(authMethod), std::move(identity), std::nullopt, std::move(response));
}

QCoro::Task<bool> AccountStore::applyResumedSession(std::string authMethod, std::string identity,
                                                    AuthGateStatus statusToRestore,
                                                    usermanager::AuthenticateResponse response) {
    // Passing a status turns this into a re-authentication: the answer must match the signed-in
    // user, a refusal puts that status back, and no login is logged.
    return applyAnswer(generation_, std::move(authMethod), std::move(identity), statusToRestore, std::move(response));
}

QCoro::Task<bool> AccountStore::applyAnswer(std::uint64_t generation, std::string authMethod, std::string identity,
                                            std::optional<AuthGateStatus> statusToRestore,
                                            usermanager::AuthenticateResponse response) {
    const auto alive = alive_.token();
    if (generation_ != generation) co_return false;
    const bool resumed = statusToRestore.has_value();

    if (!isSignedInAnswer(response)) {
        const AuthGateStatus restore = statusToRestore.value_or(AuthGateStatus::unauthenticated);
        // When the refusal is a device limit, the handler has already set the error text and
        // parked the attempt, so the general text is for the other refusals.
        if (!handleDeviceLimitError(authMethod, identity, restore, resumed, response))
            sessionErrorText_ = signInErrorMessage(response.error_code(), response.message());
        status_.set(restore);
        co_return false;
    }

    // A re-authentication must name the user signed in now. Anything else (another account's
    // credentials, an answer without a user) is dropped before it is stored: the session, its tokens
    // and the labels stay those of the signed-in account.
    if (resumed) {
        // The loaded tokens are not used directly, and a failed read is only logged: the
        // comparison below still runs on the cached user id and the profile.
        auto loading = api_.loadStoredTokens();
        auto loaded = co_await settle(std::move(loading));
        if (!alive || generation_ != generation) co_return false;
        if (!loaded.ok()) Log::failure(kTag, "Failed to read the stored session", loaded.error());
        const AccountMatch match = matchAccount(signedInUserId(api_.cachedUserId(), profile_.value()), response);
        if (match != AccountMatch::same) {
            Log::warning(kTag, match == AccountMatch::another
                                   ? "Re-authentication answered for another account; its session is dropped"
                                   : "Re-authentication answer names no user; its session is dropped");
            // Ends a parked device-limit step as well, so a later resolveDeviceLimit finds nothing
            // pending and returns false at once.
            pendingDeviceLimit_.set(std::nullopt);
            sessionErrorText_ = accountMismatchText(match);
            status_.set(*statusToRestore);
            co_return false;
        }
    }

    // Storing comes before the label, the method and the pending device limit change, so a failed
    // store leaves all three as they were.
    auto storing = api_.storeSession(response);
    auto stored = co_await settle(std::move(storing));
    if (!alive || generation_ != generation) co_return false;
    if (!stored.ok()) {
        Log::failure(kTag, "Failed to store the signed-in session", stored.error());
        sessionErrorText_ = signInErrorTextFor(stored.error());
        status_.set(statusToRestore.value_or(AuthGateStatus::unauthenticated));
        co_return false;
    }

    pendingDeviceLimit_.set(std::nullopt);
    if (response.has_device_limit_state()) deviceLimitState_.set(response.device_limit_state());
    std::string label = profileLabelFromAuthResponse(identity, response);
    identityLabel_ = label;
    authMethod_ = authMethod;
    // The members are set already, so a failed save is logged and the sign-in goes on; only the
    // saved copy of label and method is missing.
    auto persisted = capture([&] {
        authIdentityStore_.saveIdentity(nonEmpty(label));
        authIdentityStore_.saveAuthMethod(nonEmpty(authMethod));
    });
    if (!persisted.ok()) Log::failure(kTag, "Failed to save the sign-in identity", persisted.error());

    // A stored session is not yet a successful sign-in. No success status is set in this method;
    // the result is read from what the refresh leaves in status_, so true needs authorized or
    // noSubscription.
    auto refreshing = refreshSession();
    co_await std::move(refreshing);
    if (!alive) co_return false;
    const bool signedIn = isSignedInStatus(status_.value());
    if (signedIn && !resumed && hooks_.logLogin) hooks_.logLogin(authMethod);
    co_return signedIn;
}

// ---- device limit --------------------------------------------------------------------------------

bool AccountStore::handleDeviceLimitError(const std::string& authMethod, const std::string& identity,
                                          AuthGateStatus statusToRestore, bool reauthentication,
                                          const usermanager::AuthenticateResponse& response) {
    if (response.error_code() != kDeviceLimitExceeded) return false;
    // Without a ticket and a device state the step could not be continued, so the refusal is
    // treated as an ordinary one. A ticket of blanks only trims to empty and counts as missing.
    if (trimmed(response.device_limit_ticket()).empty() || !response.has_device_limit_state()) return false;
    deviceLimitState_.set(response.device_limit_state());
    // Keeps everything needed to finish the attempt later: the ticket as received, untrimmed, and
    // the method, identity and status with which applyAnswer was called.
    pendingDeviceLimit_.set(DeviceLimitResolution{response.device_limit_ticket(), response.device_limit_state(),
                                                  authMethod, identity, statusToRestore, reauthentication});
    sessionErrorText_ = signInErrorMessage(response.error_code(), response.message());
    return true;
}

QCoro::Task<bool> AccountStore::resolveDeviceLimit(std::string removeDeviceId) {
    const auto alive = alive_.token();
    // A copy, because its fields are read after the wait and the pending value may be cleared or
    // replaced meanwhile.
    const std::optional<DeviceLimitResolution> pending = pendingDeviceLimit_.value();
    if (!pending) co_return false;
    // Like a sign-in, the resolution supersedes refreshes and is superseded by a newer sign-in or a
    // sign-out while it waits.
    const std::uint64_t generation = ++generation_;
    sessionErrorText_.reset();

    auto sending = api_.sendResolveDeviceLimit(pending->deviceLimitTicket, std::move(removeDeviceId));
    auto outcome = co_await settle(std::move(sending));
    if (!alive || generation_ != generation) co_return false;
    // A failed call leaves the pending resolution in place, so the user can try again with the
    // same ticket.
    if (!outcome.ok()) {
        Log::failure(kTag, "Device-limit resolution failed", outcome.error());
        sessionErrorText_ = signInErrorTextFor(outcome.error());
        co_return false;
    }
    usermanager::AuthenticateResponse answer = std::move(outcome).value();
    // Taken over before the answer is judged, so the device list is updated even when the answer
    // turns out to be an ordinary refusal.
    if (answer.has_device_limit_state()) deviceLimitState_.set(answer.device_limit_state());
    std::optional<AuthGateStatus> restore;
    // A parked sign-in also carries a status, but passing it on would make applyAnswer demand a
    // match with a signed-in user. It is therefore handed over for re-authentications only.
    if (pending->reauthentication) restore = pending->statusToRestore;
    // If the answer is again a device-limit refusal with a ticket, applyAnswer parks that new
    // ticket and the step can be repeated.
    auto applying = applyAnswer(generation, pending->authMethod, pending->identity, restore, std::move(answer));
    co_return co_await std::move(applying);
}

}  // namespace zelvo
