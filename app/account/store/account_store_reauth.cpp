// AccountStore: re-authentication of the signed-in user, by every sign-in method.
//
// Unlike a sign-in, a re-authentication leaves the gate status and the generation as they are while
// its request runs, so the signed-in screens stay. Its answer goes through applyAnswer with the status
// to put back, where it must name the signed-in user before anything of it is stored.
#include "app/account/auth/authenticate_request.h"
#include "app/account/store/account_store.h"
#include "app/api/errors/error_texts.h"
#include "engine/async/outcome.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {

// The email, login and phrase forms build a request and pass it to reauthenticate, which sends it
// and gives the answer to applyAnswer. Google and Apple first obtain an identity and then take the
// same path, while Telegram exchanges its challenge and calls applyAnswer directly. The status
// read at the start travels along and is put back on failure. The result is true only if the
// session was stored and the refresh after it ends in a signed-in status.
constexpr const char* kTag = "AccountStore";

}  // namespace

QCoro::Task<bool> AccountStore::reauthenticate(std::string authMethod, std::string identity,
                                               usermanager::AuthenticateRequest request) {
    const auto alive = alive_.token();
    // Read but not raised: a sign-in that starts meanwhile raises it and so makes this answer
    // stale, while work already running for the same account stays valid.
    const std::uint64_t generation = generation_;
    const AuthGateStatus statusToRestore = status_.value();
    sessionErrorText_.reset();
    ssoCancelled_ = false;

    auto sending = api_.sendAuthenticate(std::move(request));
    auto outcome = co_await settle(std::move(sending));
    // A sign-out or a newer sign-in meanwhile owns the status and the error text.
    if (!alive || generation_ != generation) co_return false;
    if (!outcome.ok()) {
        Log::failure(kTag, "Re-authentication call failed", outcome.error());
        sessionErrorText_ = signInErrorTextFor(outcome.error());
        // The status is not changed by this method, but a refresh may have moved it during the
        // wait without a new generation.
        status_.set(statusToRestore);
        co_return false;
    }
    // The filled-in status is what makes applyAnswer compare the user of the answer with the
    // signed-in one.
    auto applying = applyAnswer(generation, std::move(authMethod), std::move(identity), statusToRestore,
                                std::move(outcome).value());
    co_return co_await std::move(applying);
}

QCoro::Task<bool> AccountStore::reauthenticateWithEmailCode(std::string code, std::string email) {
    auto request = buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_EMAIL_CODE, .email = email, .code = code});
    // Uses the same label as a plain sign-in, so a successful re-authentication saves the method
    // under that name.
    return reauthenticate(authMethodLabel::emailOtp, std::move(email), std::move(request));
}

QCoro::Task<bool> AccountStore::reauthenticateWithLoginPassword(std::string login, std::string password) {
    auto request = buildAuthenticateRequest(
        {.method = usermanager::AUTH_METHOD_LOGIN_PASSWORD, .login = login, .password = std::move(password)});
    return reauthenticate(authMethodLabel::loginPassword, std::move(login), std::move(request));
}

QCoro::Task<bool> AccountStore::reauthenticateWithRecoveryPhrase(std::string phrase) {
    auto request = buildAuthenticateRequest({.method = usermanager::AUTH_METHOD_SEED_PHRASE, .seedPhrase = std::move(phrase)});
    // The constant stands in for an identity here too, so the phrase stays out of the label.
    return reauthenticate(authMethodLabel::seedPhrase, kRecoveryPhraseIdentity, std::move(request));
}

QCoro::Task<bool> AccountStore::reauthenticateWithGoogle() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto obtaining = obtainGoogleIdentity();
    const std::optional<GoogleIdentity> identity = co_await std::move(obtaining);
    // The generation has to be compared here, because reauthenticate reads it afresh. A sign-out
    // while the identity was being obtained would otherwise go unnoticed. Without an identity no
    // request is sent.
    if (!identity || !alive || generation_ != generation) co_return false;
    auto running = reauthenticate(authMethodLabel::googleSso, googleIdentityLabel(*identity),
                                  buildGoogleAuthenticateRequest(*identity));
    co_return co_await std::move(running);
}

QCoro::Task<bool> AccountStore::reauthenticateWithApple() {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    auto obtaining = obtainAppleIdentity();
    const std::optional<AppleIdentity> identity = co_await std::move(obtaining);
    // As with Google, a change of account during this wait stops the attempt before reauthenticate
    // can take the new generation for its own.
    if (!identity || !alive || generation_ != generation) co_return false;
    auto running = reauthenticate(authMethodLabel::appleSso, appleIdentityLabel(*identity),
                                  buildAppleAuthenticateRequest(*identity));
    co_return co_await std::move(running);
}

QCoro::Task<bool> AccountStore::reauthenticateWithTelegram(TelegramAuthChallenge challenge) {
    const auto alive = alive_.token();
    const std::uint64_t generation = generation_;
    // Repeats the preparation of reauthenticate, because the exchange is a different API call and
    // cannot go through that method.
    const AuthGateStatus statusToRestore = status_.value();
    sessionErrorText_.reset();

    auto sending = api_.sendExchangeTelegramAuthChallenge(challenge.challengeId, challenge.challengeSecret);
    auto outcome = co_await settle(std::move(sending));
    if (!alive || generation_ != generation) co_return false;
    if (!outcome.ok()) {
        Log::failure(kTag, "Telegram re-authentication exchange failed", outcome.error());
        // Telegram failures have their own mapping to texts, separate from signInErrorTextFor. A
        // refusal inside an answer that did arrive is worded by applyAnswer.
        sessionErrorText_ = telegramErrorText(outcome.error());
        status_.set(statusToRestore);
        co_return false;
    }
    // An empty Telegram user name stays empty; "Telegram" only when the challenge never said.
    std::string identity = challenge.telegramUsername.value_or("Telegram");
    // From here on the exchange is treated like the other methods, including the user comparison
    // and a possible device-limit step.
    auto applying = applyAnswer(generation, authMethodLabel::telegram, std::move(identity), statusToRestore,
                                std::move(outcome).value());
    co_return co_await std::move(applying);
}

}  // namespace zelvo
